#include "platform/line_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/line_scan.h"

namespace zemvar {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndMark = 26;  // Ctrl-Z

// Large enough for the longest allowed line several times over, so that a
// line is always whole in the buffer when it is handed out.
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
static_assert(kBufferSize > 4 * kMaxLineLength);

}  // namespace

LineReader::LineReader(FileHandle file, FileName name)
    : file_(std::move(file)), name_(std::move(name)), buffer_(new char[kBufferSize]) {}

LineReader::LineReader(const FileName& name)
    : file_(openForReading(name)), name_(name), buffer_(new char[kBufferSize]) {}

bool LineReader::fill() {
  if (noMoreBytes_) return false;
  if (pos_ == end_) pos_ = end_ = 0;
  // At every refill, so that a break ends even one endless line, and a
  // read that waits (a FIFO that sends nothing).
  checkBreak();
  std::size_t n = readSome(file_, buffer_.get() + end_, kBufferSize - end_, name_);
  if (n == 0) {
    noMoreBytes_ = true;
    return false;
  }
  char* fresh = buffer_.get() + end_;
  if (const auto* mark = static_cast<const char*>(std::memchr(fresh, kEndMark, n))) {
    n = static_cast<std::size_t>(mark - fresh);
    noMoreBytes_ = true;
  }
  end_ += n;
  return n > 0;
}

// Moves the unread bytes to the front of the buffer. When they fill it all,
// runs of NUL bytes are shortened to one: that keeps apart a LF and a CR
// that a NUL separates, and leaves at most about two bytes per character.
void LineReader::makeRoom() {
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ < kBufferSize) return;
  char* begin = buffer_.get();
  char* out = begin;
  bool lastWasNul = false;
  for (char* in = begin; in != begin + end_; ++in) {
    if (*in == 0 && lastWasNul) continue;
    lastWasNul = *in == 0;
    *out++ = *in;
  }
  end_ = static_cast<std::size_t>(out - begin);
  if (end_ == kBufferSize) failTooLong();
}

void LineReader::failTooLong() const {
  failFile("read", name_,
           "line " + std::to_string(lineNumber_ + 1) + " is longer than " +
               std::to_string(kMaxLineLength) + " characters" + lineEndHint());
}

bool LineReader::atEnd() {
  if (pos_ == end_) fill();
  if (skipLineFeed_) {
    skipLineFeed_ = false;
    if (pos_ < end_ && buffer_[pos_] == kLf && ++pos_ == end_) fill();
  }
  return pos_ == end_;
}

std::string_view LineReader::readLine() {
  if (atEnd()) failFile("read", name_, "read past the end of the file");

  // Find the CR that ends the line: the first one that does not directly
  // follow a LF (every LF inside a line is text).
  std::size_t search = pos_;
  std::size_t lineEnd;
  for (;;) {
    const char* base = buffer_.get();
    const char* cr = static_cast<const char*>(std::memchr(base + search, kCr, end_ - search));
    while (cr && cr > base + pos_ && cr[-1] == kLf) {
      search = static_cast<std::size_t>(cr - base) + 1;
      cr = static_cast<const char*>(std::memchr(base + search, kCr, end_ - search));
    }
    if (cr) {
      lineEnd = static_cast<std::size_t>(cr - base);
      break;
    }
    search = end_;
    if (end_ - pos_ > kMaxLineLength &&
        static_cast<std::size_t>(std::count(base + pos_, base + end_, '\0')) <
            end_ - pos_ - kMaxLineLength)
      failTooLong();
    std::size_t before = pos_;
    makeRoom();
    search -= before - pos_;
    search = std::min(search, end_);
    if (!fill() && noMoreBytes_) {
      lineEnd = end_;
      break;
    }
  }

  const char* begin = buffer_.get() + pos_;
  std::size_t rawSize = lineEnd - pos_;
  if (lineEnd < end_) {
    pos_ = lineEnd + 1;
    skipLineFeed_ = true;
  } else {
    pos_ = lineEnd;
  }

  std::string_view line(begin, rawSize);
  if (std::memchr(begin, '\0', rawSize)) {
    line_.assign(begin, rawSize);
    line_.erase(std::remove(line_.begin(), line_.end(), '\0'), line_.end());
    line = line_;
  }
  if (line.size() > kMaxLineLength) failTooLong();
  ++lineNumber_;
  return line;
}

std::uint64_t LineReader::skipLines(std::uint64_t stop, std::string_view prefix) {
  std::uint64_t marked = 0;
  std::string_view first = readLine();
  if (!prefix.empty() && first.starts_with(prefix)) marked = lineNumber_;
  if (lineNumber_ == stop || pos_ == end_) return marked;
  if (skipLineFeed_) {
    skipLineFeed_ = false;
    if (buffer_[pos_] == kLf) ++pos_;
  }
  std::uint64_t wanted = stop > lineNumber_ ? stop - lineNumber_ : UINT64_MAX;
  LineScan scan = scanLines({buffer_.get() + pos_, end_ - pos_}, wanted, prefix);
  if (scan.lines > 0) {
    if (scan.lastMarked > 0) marked = lineNumber_ + scan.lastMarked;
    lineNumber_ += scan.lines;
    pos_ += scan.consumed;
    skipLineFeed_ = true;
  }
  return marked;
}

void LineReader::close() {
  if (int error = file_.close()) failSystem("close", name_, error);
}

std::string LineReader::lineEndHint() const { return zemvar::lineEndHint(file_); }

LineEnds LineReader::lineEnds() const { return countLineEnds(file_, UINT64_MAX); }

}  // namespace zemvar

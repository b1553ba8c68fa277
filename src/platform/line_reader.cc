#include "platform/line_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/end_mark.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/line_scan.h"
#include "platform/system_error.h"

namespace zemvar {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Large enough for the longest allowed line several times over, so that a
// line is always whole in the buffer when it is handed out; and large
// enough that the cost of each read call is small beside the copy it makes.
constexpr std::size_t kBufferSize = kReadBufferSize;
// Bytes are kept at an address that agrees with their offset in the file
// modulo this. The kernel's copy into the buffer slows down several times
// over on some processors when the two fall a few bytes apart (modulo a
// page), which a log whose lines fill each read exactly would otherwise
// meet on every read.
constexpr std::size_t kAlign = 64;
static_assert(kBufferSize - kAlign > 4 * kMaxLineLength);
// How far a line read one at a time has the bytes after it searched for a
// Ctrl-Z, so that a run of short lines costs one search, not one each.
constexpr std::size_t kSearchAhead = std::size_t{16} * 1024;

// The first address from p on that is a multiple of kAlign.
char* aligned(char* p) {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  return p + (kAlign - address % kAlign) % kAlign;
}

// Where in the buffer the byte at the file offset goes.
std::size_t slotFor(std::uint64_t offset) { return offset % kAlign; }

}  // namespace

LineReader::LineReader(FileHandle file, FileName name)
    : file_(std::move(file)),
      name_(std::move(name)),
      storage_(new char[kBufferSize + kAlign]),
      buffer_(aligned(storage_.get())) {}

LineReader::LineReader(const FileName& name)
    : opened_(FileStamp{}),
      file_(openForReading(name, &*opened_)),
      name_(name),
      storage_(new char[kBufferSize + kAlign]),
      buffer_(aligned(storage_.get())) {}

bool LineReader::fill() {
  if (noMoreBytes_) return false;
  if (pos_ == end_) pos_ = end_ = markFree_ = slotFor(readOffset_);
  bufferStart_ = readOffset_ - end_;
  // At every refill, so that a break ends even one endless line, and a
  // read that waits (a FIFO that sends nothing).
  pollBreak();
  std::size_t n = positioned_
                      ? readSomeAt(file_, buffer_ + end_, kBufferSize - end_, readOffset_, name_)
                      : readSome(file_, buffer_ + end_, kBufferSize - end_, name_);
  if (n == 0) {
    noMoreBytes_ = true;
    return false;
  }
  end_ += n;
  readOffset_ += n;
  return true;
}

// The fresh bytes are looked at for a Ctrl-Z only when they are used: by
// the scan of skipLines as it surveys them, or here, up to upTo.
void LineReader::findEndMark(std::size_t upTo) {
  std::size_t from = std::max(markFree_, pos_);
  if (upTo <= from) return;
  if (const auto* mark =
          static_cast<const char*>(std::memchr(buffer_ + from, kEndMark, upTo - from))) {
    end_ = static_cast<std::size_t>(mark - buffer_);
    noMoreBytes_ = true;
  }
  markFree_ = std::min(upTo, end_);
}

// Moves the unread bytes, all searched for a Ctrl-Z, to the front of the
// buffer (within kAlign bytes of it). When they fill it all, runs of NUL
// bytes are shortened to one: that keeps apart a LF and a CR that a NUL
// separates, and leaves at most about two bytes per character.
void LineReader::makeRoom() {
  std::size_t size = end_ - pos_;
  std::size_t to = slotFor(readOffset_ - size);
  if (to + size >= kBufferSize) to = 0;
  if (pos_ != to) {
    std::memmove(buffer_ + to, buffer_ + pos_, size);
    pos_ = to;
    end_ = to + size;
  }
  markFree_ = end_;
  if (end_ < kBufferSize) return;
  char* begin = buffer_;
  char* out = begin;
  bool lastWasNul = false;
  for (char* in = begin; in != begin + end_; ++in) {
    if (*in == 0 && lastWasNul) continue;
    lastWasNul = *in == 0;
    *out++ = *in;
  }
  end_ = markFree_ = static_cast<std::size_t>(out - begin);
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
  if (pos_ < end_ && pos_ >= markFree_ && buffer_[pos_] == kEndMark) {
    end_ = pos_;
    noMoreBytes_ = true;
  }
  return pos_ == end_;
}

// Inlined into its two callers: readLine() takes millions of short lines.
[[gnu::always_inline]] inline std::string_view LineReader::takeLine() {
  if (atEnd()) failFile("read", name_, "read past the end of the file");
  lineStart_ = bufferStart_ + pos_;

  // Find the CR that ends the line: the first one that does not directly
  // follow a LF (every LF inside a line is text).
  std::size_t search = pos_;
  std::size_t lineEnd;
  for (;;) {
    const char* base = buffer_;
    const char* cr = static_cast<const char*>(std::memchr(base + search, kCr, end_ - search));
    while (cr && cr > base + pos_ && cr[-1] == kLf) {
      search = static_cast<std::size_t>(cr - base) + 1;
      cr = static_cast<const char*>(std::memchr(base + search, kCr, end_ - search));
    }
    if (cr) {
      lineEnd = static_cast<std::size_t>(cr - base);
      if (markFree_ < lineEnd) findEndMark(std::min(end_, lineEnd + kSearchAhead));
      lineEnd = std::min(lineEnd, end_);  // a Ctrl-Z before the CR ends the file
      break;
    }
    findEndMark(end_);
    search = end_;
    if (lineTooLong({base + pos_, end_ - pos_})) failTooLong();
    std::size_t before = pos_;
    makeRoom();
    search = search - before + pos_;  // the bytes moved, either way
    search = std::min(search, end_);
    if (!fill() && noMoreBytes_) {
      lineEnd = end_;
      break;
    }
  }

  const char* begin = buffer_ + pos_;
  std::size_t rawSize = lineEnd - pos_;
  if (lineEnd < end_) {
    pos_ = lineEnd + 1;
    skipLineFeed_ = true;
  } else {
    pos_ = lineEnd;
  }

  return {begin, rawSize};
}

std::string_view LineReader::readLine() {
  std::string_view line = takeLine();
  if (std::memchr(line.data(), '\0', line.size())) {
    line_.assign(line);
    line_.erase(std::remove(line_.begin(), line_.end(), '\0'), line_.end());
    line = line_;
  }
  if (line.size() > kMaxLineLength) failTooLong();
  ++lineNumber_;
  return line;
}

FoundLine LineReader::skipLines(std::uint64_t stop, std::string_view prefix) {
  // The first line as readLine() takes it, but without a copy of its text.
  FoundLine marked;
  std::string_view first = takeLine();
  if (lineTooLong(first)) failTooLong();
  passedFrom_ = static_cast<std::size_t>(first.data() - buffer_);
  passedStart_ = lineStart_;
  ++lineNumber_;
  if (!prefix.empty() && lineBeginsWith(first, prefix)) marked = {lineNumber_, lineStart_};
  if (lineNumber_ == stop || pos_ == end_) return marked;
  if (skipLineFeed_) {
    skipLineFeed_ = false;
    if (buffer_[pos_] == kLf) ++pos_;
  }
  std::uint64_t wanted = stop > lineNumber_ ? stop - lineNumber_ : UINT64_MAX;
  LineScan scan = scanLines({buffer_ + pos_, end_ - pos_}, wanted, prefix);
  markFree_ = std::max(markFree_, pos_ + scan.checked);
  if (scan.endMark != std::string_view::npos) {
    end_ = markFree_ = pos_ + scan.endMark;
    noMoreBytes_ = true;
  }
  if (scan.lines > 0) {
    if (scan.lastMarked > 0)
      marked = {lineNumber_ + scan.lastMarked, bufferStart_ + pos_ + scan.lastMarkedAt};
    lineNumber_ += scan.lines;
    pos_ += scan.consumed;
    skipLineFeed_ = true;
  }
  return marked;
}

void LineReader::seek(FoundLine line) {
  positioned_ = true;
  readOffset_ = bufferStart_ = lineStart_ = line.offset;
  pos_ = end_ = markFree_ = 0;
  noMoreBytes_ = false;
  skipLineFeed_ = false;
  lineNumber_ = line.number - 1;
}

bool LineReader::lineInBuffer() const {
  if (noMoreBytes_) return true;
  const char* base = buffer_;
  std::size_t start = pos_ < end_ && skipLineFeed_ && base[pos_] == kLf ? pos_ + 1 : pos_;
  for (std::size_t search = start; search < end_;) {
    const auto* cr = static_cast<const char*>(std::memchr(base + search, kCr, end_ - search));
    if (!cr) return false;
    if (cr == base + start || cr[-1] != kLf) return true;
    search = static_cast<std::size_t>(cr - base) + 1;
  }
  return false;
}

void LineReader::close() {
  if (SystemError error = file_.close()) failSystem("close", name_, error);
}

std::string LineReader::lineEndHint() const { return zemvar::lineEndHint(file_); }

LineEnds LineReader::lineEnds() const { return countLineEnds(file_, UINT64_MAX); }

}  // namespace zemvar

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/line_ends.h"

namespace zemvar {

// A line that LineReader::skipLines() looked for: its number, from 1 (0:
// none was found), and the offset in the file of its first byte.
struct FoundLine {
  std::uint64_t number = 0;
  std::uint64_t offset = 0;
};

// The longest line a text file may hold; a longer one is a failure.
inline constexpr std::size_t kMaxLineLength = 32766;

// The most a LineReader reads from its file at once, and so where the
// first edge of its buffer falls in a long file.
inline constexpr std::size_t kReadBufferSize = std::size_t{1} << 20;

// Reads a file as text lines, one at a time, through one fixed buffer:
// - a line ends at CR; a LF directly after that CR belongs to the line end;
// - any other LF is text, and so is a CR directly after such a LF;
// - NUL bytes are dropped from the text;
// - the first Ctrl-Z ends the file, and nothing after it is ever read;
// - a last line without a line end is a line; the end of the file directly
//   after a line end makes no extra empty line.
// The file is read sequentially up to the end it has when the reader gets
// there, so lines that another program is still appending are taken as far
// as they stand.
// Before each read from the file it looks for a break (pollBreak), and a
// read that a break signal cuts short ends as the break.
class LineReader {
 public:
  // Reads the open file, which messages name as `name` says.
  LineReader(FileHandle file, FileName name);
  // Opens the file (see openForReading) and reads it.
  explicit LineReader(const FileName& name);

  // Which file it opened and how long that was then (see stampOf), where
  // it opened the file itself.
  const std::optional<FileStamp>& opened() const { return opened_; }

  // Whether no line remains: no byte is left, or the next one is Ctrl-Z.
  bool atEnd();

  // The next line, without its line end. Valid until the next call of
  // atEnd() or readLine(). Must not be called at the end.
  std::string_view readLine();

  // Passes over lines as readLine() would, without handing them out: the
  // next line, then the whole lines already read from the file, up to line
  // number `stop`. Returns the last line passed that begins with `prefix`
  // (after NUL bytes are dropped; an empty prefix marks none), or number 0.
  // Must not be called at the end. Reads from the file at most as often as
  // for one line, so a caller that loops can look at other things between
  // two reads.
  FoundLine skipLines(std::uint64_t stop, std::string_view prefix);

  // Reads on from the line given instead: its first byte at line.offset,
  // which must be where a line starts, and its number line.number, which
  // lineNumber() and the messages go on from. From then on the reader reads
  // at offsets (see readSomeAt), so that the file is read again from there
  // through the handle it was read through, whatever became of its name.
  void seek(FoundLine line);

  // The lines the last skipLines() passed, as they stand in the buffer: from
  // the first one's start to the end of the last one, its CR and maybe the
  // LF after it, line ends and NUL bytes included (where a line of more NUL
  // bytes than the buffer holds was shortened, its runs of them shortened
  // to one). Valid until the next call of atEnd(), readLine(), skipLines()
  // or seek().
  std::string_view passed() const { return {buffer_ + passedFrom_, pos_ - passedFrom_}; }

  // The offset in the file of a line of passed() that starts at `at`.
  std::uint64_t passedOffset(std::size_t at) const {
    return at == 0 ? passedStart_ : bufferStart_ + passedFrom_ + at;
  }

  // Whether the next atEnd() and readLine() can do without reading from
  // the file: the next line is whole in the buffer, or the end is known.
  bool lineInBuffer() const;

  // Number of lines read so far.
  std::uint64_t lineNumber() const { return lineNumber_; }

  // The offset in the file of the first byte of the line readLine() handed
  // out last, so that a later reading can tell that line from another that
  // has its number.
  std::uint64_t lineOffset() const { return lineStart_; }

  // About where in the file the next line starts: the bytes passed so far
  // (exact but where runs of NUL bytes in a line over the buffer were
  // shortened), for a caller that treats the last part of a file another
  // way.
  std::uint64_t passedBytes() const { return bufferStart_ + pos_; }

  // How many bytes it has read from the file, from its start or from the
  // offset it was sent to: how long the file was as far as it was read.
  std::uint64_t bytesRead() const { return readOffset_; }

  const FileHandle& file() const { return file_; }
  const FileName& name() const { return name_; }

  // Closes the file, reporting a failed close.
  void close();

  // What a failure message about the file adds about its line ends (see
  // lineEndHint in line_ends.h).
  std::string lineEndHint() const;

  // How the lines of the whole file end, read from its start (see
  // countLineEnds); the lines still to be read are not disturbed.
  LineEnds lineEnds() const;

 private:
  // The next line with its NUL bytes, passed over but not yet counted.
  std::string_view takeLine();
  bool fill();
  void findEndMark(std::size_t upTo);
  void makeRoom();
  [[noreturn]] void failTooLong() const;

  std::optional<FileStamp> opened_;
  FileHandle file_;
  FileName name_;
  std::unique_ptr<char[]> storage_;
  char* buffer_ = nullptr;        // storage_, from its first address that is a multiple of 64
  std::uint64_t readOffset_ = 0;  // where in the file the next read starts
  // The file offset of the byte at buffer_ + 0, as of the last read: where
  // makeRoom() shortened runs of NUL bytes, the bytes before end_ (of the
  // line being read) do not keep to it, but those read after them do.
  std::uint64_t bufferStart_ = 0;
  std::uint64_t lineStart_ = 0;    // the file offset of the last line taken
  std::size_t pos_ = 0;            // next unread byte
  std::size_t end_ = 0;            // end of the bytes in the buffer
  std::size_t markFree_ = 0;       // the bytes before it hold no Ctrl-Z
  bool noMoreBytes_ = false;       // the file's end or a Ctrl-Z has been met
  bool skipLineFeed_ = false;      // the last line ended with a CR
  bool positioned_ = false;        // reads at readOffset_, since a seek()
  std::size_t passedFrom_ = 0;     // where in the buffer the lines skipLines passed begin
  std::uint64_t passedStart_ = 0;  // and their file offset
  std::string line_;               // the last line, when NUL bytes were dropped
  std::uint64_t lineNumber_ = 0;
};

}  // namespace zemvar

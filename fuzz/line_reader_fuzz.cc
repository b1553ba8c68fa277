// Fuzzes the text-line reader against the byte-by-byte model of the
// text-line rules that the tests use (tests/platform/reference_lines.h):
// every line, every line number, the end of the file, the limit on line
// length, and skipLines, which the scan pass uses. Some inputs are put after
// a padding of whole lines so that they straddle the edge of the reader's
// buffer.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "check.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/reference_lines.h"

namespace {

using zemvar::fuzz::check;

constexpr std::size_t kBufferEdge = zemvar::kReadBufferSize;

// Whole 100-byte lines, then one shorter line, ending exactly at size; kept
// with its lines, since the same few sizes come back again and again.
struct Padding {
  std::string bytes;
  std::vector<std::string> lines;
};

const Padding& padding(std::size_t size) {
  static std::map<std::size_t, Padding> made;
  Padding& padding = made[size];
  if (padding.bytes.size() != size) {
    while (padding.bytes.size() + 200 <= size) {
      padding.lines.push_back(std::string(98, 'p'));
      padding.bytes += padding.lines.back() + "\r\n";
    }
    if (size > padding.bytes.size()) {
      padding.lines.push_back(std::string(size - padding.bytes.size() - 2, 'q'));
      padding.bytes += padding.lines.back() + "\r\n";
    }
  }
  return padding;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Byte 0: where the input goes (one input in eight after the padding, as
  // those run slowly); byte 1: how lines are taken (each bit in
  // turn: readLine, or skipLines over the next few lines).
  std::size_t before = data[0] < 224 ? 0 : kBufferEdge - 512 + (data[0] - 224u) * 32u;
  const std::uint8_t plan = data[1];
  const Padding& pad = padding(before);
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string file = pad.bytes;
  file.append(input);

  int fd = memfd_create("caller.log", MFD_CLOEXEC);
  if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()) ||
      lseek(fd, 0, SEEK_SET) != 0)
    std::abort();

  // The padding ends with a line end, so the input's lines follow its own.
  zemvar::test::ReferenceLines model = zemvar::test::referenceLines(input, zemvar::kMaxLineLength);
  const std::size_t padded = pad.lines.size();
  const std::size_t count = padded + model.lines.size();
  auto lineAt = [&](std::uint64_t n) -> const std::string& {
    return n < padded ? pad.lines[n] : model.lines[n - padded];
  };
  // Where line n + 1 starts in the file.
  auto startAt = [&](std::uint64_t n) -> std::uint64_t {
    return n < padded ? n * 100 : pad.bytes.size() + model.starts[n - padded];
  };
  zemvar::LineReader reader(zemvar::FileHandle(fd), {"caller log", "CALLER.LOG"});
  try {
    for (unsigned step = 0;; ++step) {
      std::uint64_t number = reader.lineNumber();
      bool atEnd = reader.atEnd();
      check(atEnd == (number == count && !model.tooLong), "reader and model differ: end of file");
      if (atEnd) break;
      if (plan >> (step % 8) & 1) {
        // A few lines, or as far as the buffer goes.
        std::uint64_t stop = number + 1 + ((plan + step) % 4 == 3 ? 1000000 : (plan + step) % 4);
        zemvar::FoundLine found = reader.skipLines(stop, "*****");
        std::uint64_t reached = reader.lineNumber();
        check(reached > number && reached <= stop && reached <= count,
              "reader and model differ: lines skipped");
        std::uint64_t expected = 0;
        for (std::uint64_t n = number + 1; n <= reached; ++n)
          if (lineAt(n - 1).compare(0, 5, "*****") == 0) expected = n;
        check(found.number == expected, "reader and model differ: separator found by skipLines");
        check(expected == 0 || found.offset == startAt(expected - 1),
              "reader and model differ: where the separator found by skipLines starts");
      } else {
        std::string_view line = reader.readLine();
        check(number < count && line == lineAt(number), "reader and model differ: line text");
        check(reader.lineNumber() == number + 1, "reader and model differ: line number");
        check(reader.lineOffset() == startAt(number), "reader and model differ: line offset");
      }
    }
    reader.close();
  } catch (const zemvar::Failure&) {
    check(model.tooLong && reader.lineNumber() == count,
          "reader and model differ: failure only on a line over the limit");
  }
  return 0;
}

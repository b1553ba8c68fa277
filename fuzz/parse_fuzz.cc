// Fuzzes parseCallLine on arbitrary lines, several per input into one
// record as the driver does, then completes the record and renders the
// three outputs, whose shape must not depend on what the lines held: the
// monochrome bulletin 16 lines, the ANSI bulletin 20, the log entry 14,
// each ending CR LF, the framed lines 78 characters wide.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/parse.h"
#include "calllog/record.h"
#include "check.h"
#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/mono_bulletin.h"

namespace {

using zemvar::fuzz::check;

std::vector<std::string_view> crlfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      std::fprintf(stderr, "output does not end with CR LF\n");
      std::abort();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Lines as the reader hands them out: split at CR, which no line holds.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  zemvar::LastCallerRecord record;
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = std::min(input.find('\r', start), input.size());
    // A logoff line that leaves no room for the name ends the run.
    if (zemvar::parseCallLine(input.substr(start, end - start), record)) return 0;
    start = end + 1;
  }

  zemvar::completeForOutput(record);
  const std::size_t date = record.bulletinDate.size();
  std::vector<std::string_view> mono;
  std::string monoText = zemvar::renderMonochromeBulletin(record);
  mono = crlfLines(monoText);
  check(mono.size() == 16, "monochrome bulletin: not 16 lines");
  check(mono[0].size() == 46 + date, "monochrome bulletin: date line");
  for (std::size_t i = 1; i < mono.size(); ++i)
    check(mono[i].size() == 78, "monochrome bulletin: a line not 78 wide");

  std::string ansiText = zemvar::renderAnsiBulletin(record);
  check(crlfLines(ansiText).size() == 20, "ANSI bulletin: not 20 lines");

  std::string entryText = zemvar::renderActivityLogEntry(record);
  std::vector<std::string_view> entry = crlfLines(entryText);
  check(entry.size() == 14, "activity log entry: not 14 lines");
  for (std::size_t i = 0; i < entry.size(); ++i)
    check(entry[i].size() == (i == 1 ? 46 + date : 78), "activity log entry: line width");
  return 0;
}

#include "calllog/extraction.h"

#include <string>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/record_writer.h"

namespace zemvar {
namespace {

// What a line that opens a call begins with.
constexpr std::string_view kSeparator = "*****";
// The work file holds each line between two quotes, and must be read back.
constexpr std::size_t kMaxCallLine = kMaxLineLength - 2;

}  // namespace

bool isSeparatorLine(std::string_view line) { return line.substr(0, 5) == kSeparator; }

void quoteCallLine(const LineReader& log, std::string_view line, std::string& out) {
  if (line.size() > kMaxCallLine)
    failFile("copy the last call of", log.name(),
             "line " + std::to_string(log.lineNumber()) + " has " + std::to_string(line.size()) +
                 " characters, and a line of a call may have at most " +
                 std::to_string(kMaxCallLine));
  out.assign(1, '"').append(line).append(1, '"');
}

void checkOldWorkFile() { checkRemovable(oldWorkFile()); }

void checkNewWorkFile() { checkCreatable(workFile()); }

void failNoCall(const LineReader& log, std::uint64_t lastSeparatorLine, bool nextCall) {
  std::string reason;
  if (nextCall)
    reason = "its last line starting with \"*****\" was line " + std::to_string(lastSeparatorLine) +
             " when it was searched, and the next line, added since, starts another call";
  else if (lastSeparatorLine > 0)
    reason = "its last line starting with \"*****\" is line " + std::to_string(lastSeparatorLine) +
             ", and no line follows it";
  else if (log.lineNumber() == 0)
    reason = "it has no lines";
  else
    reason = "no line starts with \"*****\"";
  failFile("find the last call in", log.name(), reason + log.lineEndHint());
}

void failChangingLog(const FileName& log) {
  failFile("read", log,
           "it was replaced or cut short while it was read, and again after a new search");
}

CallerLogScan findLastSeparator(const FileName& log) {
  LineReader lines(log);
  CallerLogScan scan;
  // A buffer of lines at a time: the scan needs their numbers, not the lines.
  while (!lines.atEnd()) {
    checkBreak();
    FoundLine marked = lines.skipLines(UINT64_MAX, kSeparator);
    if (marked.number != 0) {
      scan.lastSeparatorLine = marked.number;
      scan.separatorOffset = marked.offset;
    }
  }
  scan.log = stampOf(lines.file(), log);
  lines.close();
  return scan;
}

bool sameLogAsScanned(const LineReader& log, const CallerLogScan& scan) {
  FileStamp now = stampOf(log.file(), log.name());
  return now.device == scan.log.device && now.inode == scan.log.inode && now.size >= scan.log.size;
}

bool isScannedSeparator(const LineReader& log, std::string_view line, const CallerLogScan& scan) {
  return isSeparatorLine(line) && log.lineOffset() == scan.separatorOffset;
}

std::optional<std::uint64_t> copyLastCall(const FileName& log, const CallerLogScan& scan) {
  const std::uint64_t lastSeparatorLine = scan.lastSeparatorLine;
  LineReader lines(log);
  if (!sameLogAsScanned(lines, scan)) return std::nullopt;
  if (lastSeparatorLine == 0) {
    while (!lines.atEnd()) {
      checkBreak();
      lines.skipLines(UINT64_MAX, {});
    }
    failNoCall(lines, 0, false);
  }

  while (lines.lineNumber() + 1 < lastSeparatorLine && !lines.atEnd()) {
    checkBreak();
    lines.skipLines(lastSeparatorLine - 1, {});
  }
  checkBreak();
  if (lines.atEnd() || !isScannedSeparator(lines, lines.readLine(), scan)) return std::nullopt;

  // Every entry the name matches ignoring case, so that the new work file is
  // created under its own name.
  while (removeIfPresent(oldWorkFile())) {
  }
  // Lines go out in batches of whole lines, written before every read from
  // the caller log, so that each line is in the file before the program can
  // wait for more.
  RecordWriter work(workFile());
  std::string record;
  std::uint64_t copied = 0;
  bool nextCall = false;
  for (;;) {
    if (!lines.lineInBuffer()) work.flush();
    if (lines.atEnd()) break;
    checkBreak();
    std::string_view line = lines.readLine();
    checkBreak();
    nextCall = isSeparatorLine(line);
    if (nextCall) break;
    quoteCallLine(lines, line, record);
    if (copied == 0) work.create();
    record.append("\r\n");
    work.append(record);
    ++copied;
  }
  if (copied == 0) failNoCall(lines, lastSeparatorLine, nextCall);
  work.close();
  lines.close();
  return copied;
}

}  // namespace zemvar

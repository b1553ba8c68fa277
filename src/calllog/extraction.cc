#include "calllog/extraction.h"

#include <string>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/interrupt.h"

namespace zemvar {
namespace {

constexpr const char* kCallerLog = "caller log";
constexpr const char* kWorkFile = "work file";
constexpr const char* kOldWorkFile = "old work file";
// What a line that opens a call begins with.
constexpr std::string_view kSeparator = "*****";
// The work file holds each line between two quotes, and must be read back.
constexpr std::size_t kMaxCallLine = kMaxLineLength - 2;

}  // namespace

bool isSeparatorLine(std::string_view line) { return line.substr(0, 5) == kSeparator; }

LineReader openCallerLog(std::string_view callerLogPath, std::string_view found) {
  return LineReader(openForReading(callerLogPath, kCallerLog, found), kCallerLog, callerLogPath,
                    found);
}

void quoteCallLine(std::string_view line, std::uint64_t lineNumber, std::string_view callerLogPath,
                   std::string_view found, std::string& out) {
  if (line.size() > kMaxCallLine)
    failFile("copy the last call of", kCallerLog, callerLogPath,
             "line " + std::to_string(lineNumber) + " has " + std::to_string(line.size()) +
                 " characters, and a line of a call may have at most " +
                 std::to_string(kMaxCallLine),
             found);
  out.assign(1, '"').append(line).append(1, '"');
}

void checkOldWorkFile() { checkRemovable(kWorkFileName, kOldWorkFile); }

void checkNewWorkFile() { checkCreatable(kWorkFileName, kWorkFile); }

void failNoCall(const LineReader& log, std::string_view callerLogPath, std::string_view found,
                std::uint64_t lastSeparatorLine) {
  std::string reason;
  if (lastSeparatorLine > 0)
    reason = "its last line starting with \"*****\" is line " + std::to_string(lastSeparatorLine) +
             ", and no line follows it";
  else if (log.lineNumber() == 0)
    reason = "it has no lines";
  else
    reason = "no line starts with \"*****\"";
  failFile("find the last call in", kCallerLog, callerLogPath, reason + log.lineEndHint(), found);
}

CallerLogScan findLastSeparator(std::string_view callerLogPath, std::string_view found) {
  LineReader log = openCallerLog(callerLogPath, found);
  CallerLogScan scan;
  // A buffer of lines at a time: the scan needs their numbers, not the lines.
  while (!log.atEnd()) {
    checkBreak();
    if (std::uint64_t marked = log.skipLines(UINT64_MAX, kSeparator))
      scan.lastSeparatorLine = marked;
  }
  scan.log = stampOf(log.file(), kCallerLog, callerLogPath);
  log.close();
  return scan;
}

bool sameLogAsScanned(const LineReader& log, const CallerLogScan& scan,
                      std::string_view callerLogPath) {
  FileStamp now = stampOf(log.file(), kCallerLog, callerLogPath);
  return now.device == scan.log.device && now.inode == scan.log.inode && now.size >= scan.log.size;
}

std::optional<std::uint64_t> copyLastCall(std::string_view callerLogPath, const CallerLogScan& scan,
                                          std::string_view found) {
  const std::uint64_t lastSeparatorLine = scan.lastSeparatorLine;
  LineReader log = openCallerLog(callerLogPath, found);
  if (!sameLogAsScanned(log, scan, callerLogPath)) return std::nullopt;

  // Every entry the name matches ignoring case, so that the new work file is
  // created under its own name.
  while (removeIfPresent(kWorkFileName, kOldWorkFile)) {
  }
  bool atSeparator = false;
  while (!atSeparator && !log.atEnd()) {
    checkBreak();
    log.skipLines(lastSeparatorLine, {});
    atSeparator = log.lineNumber() == lastSeparatorLine;
  }

  // Each line goes out in one write, so it is whole in the file before the
  // next one is read.
  FileHandle work;
  std::string record;
  std::uint64_t copied = 0;
  while (atSeparator && !log.atEnd()) {
    checkBreak();
    std::string_view line = log.readLine();
    checkBreak();
    quoteCallLine(line, log.lineNumber(), callerLogPath, found, record);
    if (copied == 0) work = createNew(kWorkFileName, kWorkFile);
    record.append("\r\n");
    writeAll(work.fd(), record, kWorkFile, kWorkFileName);
    ++copied;
  }
  if (copied == 0) failNoCall(log, callerLogPath, found, lastSeparatorLine);
  closeFile(work, kWorkFile, kWorkFileName);
  log.close();
  return copied;
}

}  // namespace zemvar

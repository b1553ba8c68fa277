#include "calllog/extraction.h"

#include <string>

#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/line_reader.h"

namespace zemvar {
namespace {

constexpr const char* kCallerLog = "caller log";
constexpr const char* kWorkFile = "work file";
// What a line that opens a call begins with.
constexpr std::string_view kSeparator = "*****";

LineReader openCallerLog(std::string_view path) {
  return LineReader(openForReading(path, kCallerLog), kCallerLog, path);
}

}  // namespace

bool isSeparatorLine(std::string_view line) { return line.substr(0, 5) == kSeparator; }

CallerLogScan findLastSeparator(std::string_view callerLogPath) {
  LineReader log = openCallerLog(callerLogPath);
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

std::optional<std::uint64_t> copyLastCall(std::string_view callerLogPath,
                                          const CallerLogScan& scan) {
  LineReader log = openCallerLog(callerLogPath);
  FileStamp now = stampOf(log.file(), kCallerLog, callerLogPath);
  if (now.device != scan.log.device || now.inode != scan.log.inode || now.size < scan.log.size)
    return std::nullopt;

  // Every entry the name matches ignoring case, so that the new work file is
  // created under its own name.
  while (removeIfPresent(kWorkFileName, "old work file")) {
  }
  bool found = false;
  while (!found && !log.atEnd()) {
    checkBreak();
    log.skipLines(scan.lastSeparatorLine, {});
    found = log.lineNumber() == scan.lastSeparatorLine;
  }

  // Each line goes out in one write, so it is whole in the file before the
  // next one is read.
  FileHandle work;
  std::string record;
  std::uint64_t copied = 0;
  while (found && !log.atEnd()) {
    checkBreak();
    std::string_view line = log.readLine();
    checkBreak();
    if (copied == 0) work = createNew(kWorkFileName, kWorkFile);
    record.assign(1, '"').append(line).append("\"\r\n");
    writeAll(work.fd(), record, kWorkFile, kWorkFileName);
    ++copied;
  }
  if (copied > 0) closeFile(work, kWorkFile, kWorkFileName);
  log.close();
  return copied;
}

}  // namespace zemvar

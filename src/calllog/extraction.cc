#include "calllog/extraction.h"

#include <string>

#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/line_reader.h"
#include "platform/record_writer.h"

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

std::uint64_t findLastSeparator(std::string_view callerLogPath) {
  LineReader log = openCallerLog(callerLogPath);
  std::uint64_t lastSeparatorLine = 0;
  // A buffer of lines at a time: the scan needs their numbers, not the lines.
  while (!log.atEnd()) {
    checkBreak();
    if (std::uint64_t marked = log.skipLines(UINT64_MAX, kSeparator)) lastSeparatorLine = marked;
  }
  log.close();
  return lastSeparatorLine;
}

std::uint64_t copyLastCall(std::string_view callerLogPath, std::uint64_t lastSeparatorLine) {
  // Every entry the name matches ignoring case, so that the new work file is
  // created under its own name.
  while (removeIfPresent(kWorkFileName, "old work file")) {
  }
  LineReader log = openCallerLog(callerLogPath);
  bool found = false;
  while (!found && !log.atEnd()) {
    checkBreak();
    log.skipLines(lastSeparatorLine, {});
    found = log.lineNumber() == lastSeparatorLine;
  }

  // Lines go out in batches of whole lines, written before every read from
  // the caller log, so that each line is in the file before the program can
  // wait for more.
  RecordWriter work(kWorkFile, kWorkFileName);
  std::string record;
  std::uint64_t copied = 0;
  while (found) {
    if (!log.lineInBuffer()) work.flush();
    if (log.atEnd()) break;
    checkBreak();
    std::string_view line = log.readLine();
    checkBreak();
    if (copied == 0) work.create();
    record.assign(1, '"').append(line).append("\"\r\n");
    work.append(record);
    ++copied;
  }
  if (copied > 0) work.close();
  log.close();
  return copied;
}

}  // namespace zemvar

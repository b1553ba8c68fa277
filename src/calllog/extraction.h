#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/line_reader.h"

namespace zemvar {

inline constexpr const char* kWorkFileName = "zemvar.dat";

// Whether a caller-log line opens a call: its first five characters are
// asterisks.
bool isSeparatorLine(std::string_view line);

// In every function here, callerLogPath is the caller log's path as the
// user wrote it, and found, when not empty, the name it was found under and
// is opened by (see foundName).

// What the scan pass found, and the file it found it in.
struct CallerLogScan {
  std::uint64_t lastSeparatorLine = 0;  // from 1; 0 when the log has none
  FileStamp log;                        // as the scan left it
};

// Scan pass: finds the last separator line of the caller log. Reads the log
// once, one line at a time.
CallerLogScan findLastSeparator(std::string_view callerLogPath, std::string_view found = {});

// Copy pass: reads the log again and writes every line after the scan's
// last separator line to the work file, each in double quotes, replacing a
// work file left from an earlier run. Returns the number of lines copied.
// Fails, with no work file left, when no line follows that line or there is
// none. When the log is no longer the file the scan read, or is shorter
// (the BBS rotated or cut it in between), returns nothing and has changed
// nothing.
std::optional<std::uint64_t> copyLastCall(std::string_view callerLogPath, const CallerLogScan& scan,
                                          std::string_view found = {});

// Whether the log opened for the copy pass is still the file the scan read.
bool sameLogAsScanned(const LineReader& log, const CallerLogScan& scan,
                      std::string_view callerLogPath);

// The pieces of the copy pass, for a flow that reads the last call as the
// copy pass does without writing it:
// - the caller log, opened for reading;
LineReader openCallerLog(std::string_view callerLogPath, std::string_view found);
// - the work-file line for caller-log line lineNumber, the line in double
//   quotes, into out; fails, naming that line, when the work file could not
//   be read back with it;
void quoteCallLine(std::string_view line, std::uint64_t lineNumber, std::string_view callerLogPath,
                   std::string_view found, std::string& out);
// - what deleting the old work file and creating the new one would meet
//   (see checkRemovable and checkCreatable);
void checkOldWorkFile();
void checkNewWorkFile();
// - the failure when the log, read to its end, held no line after line
//   lastSeparatorLine (0: no separator line at all).
[[noreturn]] void failNoCall(const LineReader& log, std::string_view callerLogPath,
                             std::string_view found, std::uint64_t lastSeparatorLine);

}  // namespace zemvar

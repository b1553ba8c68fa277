#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line_reader.h"

namespace zemvar {

inline constexpr const char* kWorkFileName = "zemvar.dat";

// Whether a caller-log line opens a call: its first five characters are
// asterisks.
bool isSeparatorLine(std::string_view line);

// In every function here, callerLogPath is the caller log's path as the
// user wrote it, and found, when not empty, the name it was found under and
// is opened by (see foundName).

// Scan pass: the number (from 1) of the last separator line of the caller
// log, or 0 when it has none. Reads the log once, one line at a time.
std::uint64_t findLastSeparator(std::string_view callerLogPath, std::string_view found = {});

// Copy pass: deletes a work file left from an earlier run, reads the log
// again and writes every line after line lastSeparatorLine to the work
// file, each in double quotes. Returns the number of lines copied. Fails,
// with no work file left, when no line follows that line or there is none.
std::uint64_t copyLastCall(std::string_view callerLogPath, std::uint64_t lastSeparatorLine,
                           std::string_view found = {});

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

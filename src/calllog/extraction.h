#pragma once

#include <cstdint>
#include <string_view>

namespace zemvar {

inline constexpr const char* kWorkFileName = "zemvar.dat";

// Whether a caller-log line opens a call: its first five characters are
// asterisks.
bool isSeparatorLine(std::string_view line);

// Scan pass: the number (from 1) of the last separator line of the caller
// log, or 0 when it has none. Reads the log once, one line at a time.
std::uint64_t findLastSeparator(std::string_view callerLogPath);

// Copy pass: deletes a work file left from an earlier run, reads the log
// again and writes every line after line lastSeparatorLine to the work
// file, each in double quotes. Returns the number of lines copied; when it is
// 0, no work file exists afterwards.
std::uint64_t copyLastCall(std::string_view callerLogPath, std::uint64_t lastSeparatorLine);

}  // namespace zemvar

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file.h"

namespace zemvar {

inline constexpr const char* kWorkFileName = "zemvar.dat";

// Whether a caller-log line opens a call: its first five characters are
// asterisks.
bool isSeparatorLine(std::string_view line);

// What the scan pass found, and the file it found it in.
struct CallerLogScan {
  std::uint64_t lastSeparatorLine = 0;  // from 1; 0 when the log has none
  FileStamp log;                        // as the scan left it
};

// Scan pass: finds the last separator line of the caller log. Reads the log
// once, one line at a time.
CallerLogScan findLastSeparator(std::string_view callerLogPath);

// Copy pass: reads the log again and writes every line after the scan's
// last separator line to the work file, each in double quotes, replacing a
// work file left from an earlier run. Returns the number of lines copied;
// when it is 0, no work file exists afterwards. When the log is no longer
// the file the scan read, or is shorter (the BBS rotated or cut it in
// between), returns nothing and has changed nothing.
std::optional<std::uint64_t> copyLastCall(std::string_view callerLogPath,
                                          const CallerLogScan& scan);

}  // namespace zemvar

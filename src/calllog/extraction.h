#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/run_files.h"

namespace zemvar {

// Whether a caller-log line opens a call: its first five characters are
// asterisks.
bool isSeparatorLine(std::string_view line);

// What the scan pass found, and the file it found it in.
struct CallerLogScan {
  std::uint64_t lastSeparatorLine = 0;  // from 1; 0 when the log has none
  std::uint64_t separatorOffset = 0;    // where in the log that line starts
  FileStamp log;                        // as the scan left it
};

// Scan pass: finds the last separator line of the caller log. Reads the log
// once, one line at a time.
CallerLogScan findLastSeparator(const FileName& log);

// Copy pass: reads the log again and writes the lines after the scan's
// last separator line to the work file, each in double quotes, replacing a
// work file left from an earlier run: the lines up to the end of the log,
// or up to the next separator line, which opens a call another node added
// since the scan and is left for that call's own run. Returns the number of
// lines copied. Fails, with no work file left, when no line of the call
// follows that line or there is none. When the log is no longer the file
// the scan read, is shorter, or no longer has that separator line where
// the scan found it (the BBS rotated, cut or rewrote it in between),
// returns nothing and has changed nothing.
std::optional<std::uint64_t> copyLastCall(const FileName& log, const CallerLogScan& scan);

// Whether the log opened for the copy pass is still the file the scan read.
bool sameLogAsScanned(const LineReader& log, const CallerLogScan& scan);

// Whether the line the log read last, line lastSeparatorLine, is the
// separator the scan found: a separator line at the offset where the scan
// found it. A log written anew in the same file (cut and written again, or
// removed and made anew on the inode just freed) rarely has one there.
bool isScannedSeparator(const LineReader& log, std::string_view line, const CallerLogScan& scan);

// The pieces of the copy pass, for a flow that reads the last call, the log
// opened as a LineReader, as the copy pass does without writing it:
// - the work-file line for the line the log read last, the line in double
//   quotes, into out; fails, naming that line, when the work file could not
//   be read back with it;
void quoteCallLine(const LineReader& log, std::string_view line, std::string& out);
// - what deleting the old work file and creating the new one would meet
//   (see checkRemovable and checkCreatable);
void checkOldWorkFile();
void checkNewWorkFile();
// - the failure when the log, read to its end or to the separator line of
//   another call (nextCall), held no line after line lastSeparatorLine (0:
//   no separator line at all);
[[noreturn]] void failNoCall(const LineReader& log, std::uint64_t lastSeparatorLine, bool nextCall);
// - the failure when the log changed between the two passes, and again
//   between the two passes made anew.
[[noreturn]] void failChangingLog(const FileName& log);

}  // namespace zemvar

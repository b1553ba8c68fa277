#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/answer.h"
#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/kept_file.h"
#include "platform/run_files.h"
#include "run/command_line.h"

namespace zemvar {

// What a Y/N line says.
Answer answerOf(std::string_view line);

// The six lines of zemvar.cfg, each exactly as read, and what the two Y/N
// lines say, read once here.
struct RunConfig {
  int lines = 0;                 // how many of the six were read: 6 once it is read whole
  std::uint64_t linesAfter = 0;  // after the sixth, where they were counted
  std::string firstLine;         // not used
  std::string sysopName;
  std::string monoBulletinPath;
  std::string ansiBulletinPath;
  std::string sysopBulletins;
  std::string activityLogSwitch;
  Answer sysopBulletinsAnswer = Answer::neither;  // no: skip the sysop's own calls
  Answer activityLogAnswer = Answer::neither;     // no: no activity-log entry
};

// Reads zemvar.cfg from the working directory into config; fails when it is
// missing or has fewer than six lines, config then holding the lines read.
// A run never reads the lines after the sixth; a check (countRest) counts
// them.
void readRunConfig(RunConfig& config, bool countRest = false);

// The files that bulletin line `line` (3 or 4) must not lead to, each with
// the reason that refusing it gives: the caller log, zemvar.cfg, zemvar.log
// and zemvar.dat. The caller log is the one callerLog names as it is
// opened (its found name) and, once the run has read it, the file it read.
std::vector<KeptFile> keptFiles(int line, const FileName& callerLog,
                                std::optional<FileStamp> callerLogRead = std::nullopt);

// The files that zemvar.log must not be, each with the reason that refusing
// it gives: the caller log and zemvar.cfg, which an entry appended to it
// would change. The caller log as for keptFiles.
std::vector<KeptFile> logKeptFiles(const FileName& callerLog,
                                   std::optional<FileStamp> callerLogRead = std::nullopt);

// Refuses bulletin line `line` (3 or 4), whose path is given, where it names
// a file the run reads or keeps, which the bulletin would overwrite: a kept
// file, found ignoring letter case, through a link, or (for one that does
// not exist yet) as it would be created. Reads and writes nothing.
void refuseBulletinPath(int line, std::string_view path, const FileName& callerLog);

// Refuses, for a run that adds an entry to it, a zemvar.log that is one of
// its kept files, found as refuseBulletinPath finds them.
void refuseActivityLogPath(const FileName& callerLog);

// The options that name the list's files, and the files they name.
inline constexpr std::string_view kMonoListOption = "--recent-mono";
inline constexpr std::string_view kAnsiListOption = "--recent-ansi";

// The files that the list file of `option` (kMonoListOption or
// kAnsiListOption) must not lead to, each with the reason that refusing it
// gives: those of keptFiles, both bulletins, and for the ANSI list the
// monochrome list. The caller log as for keptFiles.
std::vector<KeptFile> listKeptFiles(std::string_view option, const RunConfig& config,
                                    const RecentList& recent, const FileName& callerLog,
                                    std::optional<FileStamp> callerLogRead = std::nullopt);

// Refuses the list file of `option` where it names one of those files,
// found as refuseBulletinPath finds them.
void refuseListPath(std::string_view option, const RunConfig& config, const RecentList& recent,
                    const FileName& callerLog);

}  // namespace zemvar

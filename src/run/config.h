#pragma once

#include <string>
#include <string_view>

#include "platform/file_name.h"

namespace zemvar {

inline constexpr const char* kConfigName = "zemvar.cfg";

inline FileName configFile() { return {"configuration", kConfigName}; }

// The six lines of zemvar.cfg, each exactly as read.
struct RunConfig {
  std::string firstLine;  // not used
  std::string sysopName;
  std::string monoBulletinPath;
  std::string ansiBulletinPath;
  std::string sysopBulletins;     // "N" or "n": skip the sysop's own calls
  std::string activityLogSwitch;  // "N" or "n": no activity-log entry
};

// Reads zemvar.cfg from the working directory; fails when it is missing or
// has fewer than six lines. Lines after the sixth are never read.
RunConfig readRunConfig();

// Refuses a bulletin line (3 or 4) that names a file the run reads or keeps,
// which the bulletin would overwrite: the caller log, zemvar.cfg, zemvar.log
// or zemvar.dat, found ignoring letter case, through a link, or (for one
// that does not exist yet) as it would be created. Reads and writes nothing.
void checkBulletinPaths(const RunConfig& config, std::string_view callerLogPath);

}  // namespace zemvar

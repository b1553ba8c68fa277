#pragma once

#include <string>

namespace zemvar {

inline constexpr const char* kConfigName = "zemvar.cfg";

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

}  // namespace zemvar

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/answer.h"
#include "platform/file.h"
#include "platform/file_name.h"

namespace zemvar {

// What a Y/N line says.
Answer answerOf(std::string_view line);

// The six lines of zemvar.cfg, each exactly as read, and what the two Y/N
// lines say, read once here.
struct RunConfig {
  FileName file;                 // zemvar.cfg, under the name it was found
  EntryLook entry;               // where that name led as it was found (see lookAtEntry)
  int lines = 0;                 // how many of the six were read: 6 once it is read whole
  std::uint64_t linesAfter = 0;  // after the sixth, where they were counted
  std::string seventhLine;       // the first of those, where they were counted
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
// them and keeps the first, by which lines moved down by one show.
void readRunConfig(RunConfig& config, bool countRest = false);

// How the message of a zemvar.cfg too short by a LF alone names the line
// that ends in it: "line 5 ends in LF alone".
std::string endsInLfAlone(int number);

// Line `number` (1 to 6) of zemvar.cfg as read.
std::string_view configLine(const RunConfig& config, int number);

}  // namespace zemvar

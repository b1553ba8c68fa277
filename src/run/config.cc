#include "run/config.h"

#include <string>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/line_reader.h"
#include "platform/run_files.h"

namespace zemvar {

Answer answerOf(std::string_view line) {
  if (line == "Y" || line == "y") return Answer::yes;
  if (line == "N" || line == "n") return Answer::no;
  return Answer::neither;
}

void readRunConfig(RunConfig& config, bool countRest) {
  FileName& name = config.file;
  name = configFile();
  name.found = foundName(name, name.path);
  LineReader file(name);
  for (std::string* line :
       {&config.firstLine, &config.sysopName, &config.monoBulletinPath, &config.ansiBulletinPath,
        &config.sysopBulletins, &config.activityLogSwitch}) {
    if (file.atEnd())
      failFile("read", name,
               "it has " + std::to_string(file.lineNumber()) +
                   " of the 6 lines it needs, each ended by CR LF" + file.lineEndHint());
    *line = file.readLine();
    ++config.lines;
    if (line == &config.sysopBulletins) config.sysopBulletinsAnswer = answerOf(*line);
    if (line == &config.activityLogSwitch) config.activityLogAnswer = answerOf(*line);
  }
  if (countRest) {
    while (!file.atEnd()) file.readLine();
    config.linesAfter = file.lineNumber() - 6;
  }
  file.close();
}

std::string_view configLine(const RunConfig& config, int number) {
  switch (number) {
    case 1:
      return config.firstLine;
    case 2:
      return config.sysopName;
    case 3:
      return config.monoBulletinPath;
    case 4:
      return config.ansiBulletinPath;
    case 5:
      return config.sysopBulletins;
    case 6:
      return config.activityLogSwitch;
    default:
      return {};
  }
}

}  // namespace zemvar

#include "run/config.h"

#include "calllog/extraction.h"
#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/mono_bulletin.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/line_reader.h"

namespace zemvar {

RunConfig readRunConfig() {
  FileName name = configFile();
  name.found = foundName(name, name.path);
  LineReader file(name);
  RunConfig config;
  for (std::string* line :
       {&config.firstLine, &config.sysopName, &config.monoBulletinPath, &config.ansiBulletinPath,
        &config.sysopBulletins, &config.activityLogSwitch}) {
    if (file.atEnd())
      failFile("read", name,
               "it has " + std::to_string(file.lineNumber()) +
                   " of the 6 lines it needs, each ended by CR LF" + file.lineEndHint());
    *line = file.readLine();
  }
  file.close();
  return config;
}

void checkBulletinPaths(const RunConfig& config, std::string_view callerLogPath) {
  struct Own {
    FileName file;
    std::string entry = findEntry(file.path);
  };
  const FileName configuration = configFile();
  const Own own[] = {
      {callerLogFile(callerLogPath)},
      {configuration},
      {activityLogFile()},
      {workFile()},
  };
  struct Line {
    int number;
    FileName bulletin;
  };
  for (const Line& line : {Line{3, monoBulletinFile(config.monoBulletinPath)},
                           Line{4, ansiBulletinFile(config.ansiBulletinPath)}}) {
    std::string entry = findEntry(line.bulletin.path);
    for (const Own& kept : own) {
      if (sameFile(entry, kept.entry))
        failFile("use", line.bulletin,
                 "line " + std::to_string(line.number) + " of " + std::string(configuration.what) +
                     " \"" + configuration.path + "\" names the " + std::string(kept.file.what) +
                     " \"" + kept.file.path + "\"");
    }
  }
}

}  // namespace zemvar

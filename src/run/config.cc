#include "run/config.h"

#include "calllog/extraction.h"
#include "output/activity_log.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/line_reader.h"

namespace zemvar {

RunConfig readRunConfig() {
  constexpr const char* kWhat = "configuration";
  std::string found = foundName(kConfigName, kConfigName);
  LineReader file(openForReading(kConfigName, kWhat, found), kWhat, kConfigName, found);
  RunConfig config;
  for (std::string* line :
       {&config.firstLine, &config.sysopName, &config.monoBulletinPath, &config.ansiBulletinPath,
        &config.sysopBulletins, &config.activityLogSwitch}) {
    if (file.atEnd())
      failFile("read", kWhat, kConfigName,
               "it has " + std::to_string(file.lineNumber()) +
                   " of the 6 lines it needs, each ended by CR LF" + file.lineEndHint(),
               found);
    *line = file.readLine();
  }
  file.close();
  return config;
}

void checkBulletinPaths(const RunConfig& config, std::string_view callerLogPath) {
  struct Own {
    const char* what;
    std::string_view path;
    std::string entry;
  };
  const Own own[] = {
      {"caller log", callerLogPath, findEntry(callerLogPath)},
      {"configuration", kConfigName, findEntry(kConfigName)},
      {"activity log", kActivityLogName, findEntry(kActivityLogName)},
      {"work file", kWorkFileName, findEntry(kWorkFileName)},
  };
  struct Line {
    int number;
    const char* what;
    const std::string& path;
  };
  for (const Line& line : {Line{3, "monochrome bulletin", config.monoBulletinPath},
                           Line{4, "ANSI bulletin", config.ansiBulletinPath}}) {
    std::string entry = findEntry(line.path);
    for (const Own& file : own) {
      if (sameFile(entry, file.entry))
        failFile("use", line.what, line.path,
                 "line " + std::to_string(line.number) + " of configuration \"" + kConfigName +
                     "\" names the " + file.what + " \"" + std::string(file.path) + "\"");
    }
  }
}

}  // namespace zemvar

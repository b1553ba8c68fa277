#include "run/config.h"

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

}  // namespace zemvar

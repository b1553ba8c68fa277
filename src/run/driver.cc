#include "run/driver.h"

#include <string>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/record.h"
#include "calllog/text.h"
#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/mono_bulletin.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "run/config.h"

namespace zemvar {
namespace {

bool isNo(const std::string& line) { return line == "N" || line == "n"; }

bool isSysopCall(const LastCallerRecord& record, const RunConfig& config) {
  return contains(record.callerName.text(), config.sysopName);
}

void parseWorkFile(LastCallerRecord& record) {
  constexpr const char* kWhat = "work file";
  LineReader work(openForReading(kWorkFileName, kWhat), kWhat, kWorkFileName);
  while (!work.atEnd()) parseCallLine(work.readLine(), record);
  work.close();
}

}  // namespace

void runZemvar(std::string_view callerLogPath) {
  RunConfig config = readRunConfig();

  std::uint64_t lastSeparatorLine = findLastSeparator(callerLogPath);
  if (copyLastCall(callerLogPath, lastSeparatorLine) == 0)
    throw Failure("no call found after the last separator line in caller log \"" +
                  std::string(callerLogPath) + "\"");

  LastCallerRecord record;
  parseWorkFile(record);

  if (isSysopCall(record, config) && isNo(config.sysopBulletins)) {
    removeFile(kWorkFileName, "work file");
    return;
  }

  writeMonochromeBulletin(config.monoBulletinPath, record);
  writeAnsiBulletin(config.ansiBulletinPath, record);
  removeFile(kWorkFileName, "work file");

  if (isNo(config.activityLogSwitch)) return;
  appendActivityLogEntry(record);
}

}  // namespace zemvar

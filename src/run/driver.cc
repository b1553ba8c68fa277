#include "run/driver.h"

#include <string>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/record.h"
#include "calllog/text.h"
#include "console/display.h"
#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/mono_bulletin.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/line_reader.h"
#include "run/config.h"

namespace zemvar {

bool isNo(const std::string& line) { return line == "N" || line == "n"; }

bool isSysopCall(const LastCallerRecord& record, const RunConfig& config) {
  return contains(record.callerName.text(), config.sysopName);
}

namespace {

void parseWorkFile(LastCallerRecord& record, ConsolePort& console) {
  constexpr const char* kWhat = "work file";
  LineReader work(openForReading(kWorkFileName, kWhat), kWhat, kWorkFileName);
  while (!work.atEnd()) {
    checkBreak();
    std::string_view line = work.readLine();
    checkBreak();
    parseCallLine(line, record);
    showReading(console);
  }
  work.close();
}

}  // namespace

void runZemvar(std::string_view callerLogPath, std::string_view callerLogName,
               ConsolePort& console) {
  showBanner(console);
  checkBreak();
  RunConfig config = readRunConfig();

  checkBreak();
  std::string found = foundName(callerLogName, callerLogPath);
  std::uint64_t lastSeparatorLine = findLastSeparator(callerLogName, found);
  showSearching(console);
  copyLastCall(callerLogName, lastSeparatorLine, found);

  LastCallerRecord record;
  checkBreak();
  parseWorkFile(record, console);

  if (isSysopCall(record, config) && isNo(config.sysopBulletins)) {
    showSysopSkip(console);
    checkBreak();
    removeFile(kWorkFileName, "work file");
    return;
  }

  showCreating(console);
  checkBreak();
  writeMonochromeBulletin(config.monoBulletinPath, record);
  checkBreak();
  writeAnsiBulletin(config.ansiBulletinPath, record);
  checkBreak();
  removeFile(kWorkFileName, "work file");

  showLogQuestion(console);
  showLogAnswer(console, config.activityLogSwitch);
  if (isNo(config.activityLogSwitch)) return;
  checkBreak();
  appendActivityLogEntry(record);
}

}  // namespace zemvar

#include "run/driver.h"

#include <optional>
#include <string>
#include <vector>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/record.h"
#include "calllog/text.h"
#include "console/display.h"
#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/mono_bulletin.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/kept_file.h"
#include "platform/line_reader.h"
#include "platform/run_lock.h"
#include "run/config.h"

namespace zemvar {

bool isSysopCall(const LastCallerRecord& record, const RunConfig& config) {
  return contains(record.callerName.text(), config.sysopName);
}

namespace {

void parseWorkFile(LastCallerRecord& record, ConsolePort& console) {
  LineReader work(workFile());
  while (!work.atEnd()) {
    checkBreak();
    std::string_view line = work.readLine();
    checkBreak();
    parseCallLine(line, record);
    showReading(console);
  }
  work.close();
}

// Removes the work file when a break stops the run, which leaves each
// bulletin and the log as before or complete and nothing of its own
// behind; after a failure the file stays for the sysop to look at. It goes
// while the run still holds the directory, so that it cannot be another
// run's work file (one may begin while main waits for a key).
class WorkFileRemovedOnBreak {
 public:
  WorkFileRemovedOnBreak() = default;
  WorkFileRemovedOnBreak(const WorkFileRemovedOnBreak&) = delete;
  WorkFileRemovedOnBreak& operator=(const WorkFileRemovedOnBreak&) = delete;
  ~WorkFileRemovedOnBreak() {
    if (pendingBreakSignal != 0) removeQuietly(workFile());
  }
};

}  // namespace

void runZemvar(const CommandLine& command, ConsolePort& console) {
  showBanner(console);
  checkBreak();
  // The nodes of a BBS may end their calls at once: their runs take turns
  // in this directory, each holding the lock until its last write is done.
  // cppcheck-suppress unreadVariable
  DirectoryLock lock = lockWorkingDirectory();
  checkBreak();
  RunConfig config = readRunConfig();
  FileName log = callerLogFile(command.callerLogName);
  log.found = foundName(log, command.callerLogKey);
  checkOutputPaths(config, log);

  checkBreak();
  CallerLogScan scan = findLastSeparator(log);
  showSearching(console);
  WorkFileRemovedOnBreak workFileGuard;
  std::optional<std::uint64_t> copied = copyLastCall(log, scan);
  if (!copied) {
    // The log was rotated, cut short or written anew between the passes,
    // so the line the scan found is no longer the one to copy from: both
    // passes again.
    checkBreak();
    log.found = foundName(log, command.callerLogKey);
    scan = findLastSeparator(log);
    copied = copyLastCall(log, scan);
    if (!copied) failChangingLog(log);
  }

  LastCallerRecord record;
  checkBreak();
  parseWorkFile(record, console);
  completeForOutput(record);

  if (isSysopCall(record, config) && config.sysopBulletinsAnswer == Answer::no) {
    showSysopSkip(console);
    checkBreak();
    removeFile(workFile());
    return;
  }

  showCreating(console);
  checkBreak();
  // Looked at again now that the caller log has been read, and before
  // anything is written: a bulletin or a log that has come to be one of the
  // run's own files, or that is no regular file.
  const std::vector<KeptFile> keptMono = keptFiles(3, log, scan.log);
  const std::vector<KeptFile> keptAnsi = keptFiles(4, log, scan.log);
  checkMonochromeBulletin(config.monoBulletinPath, keptMono);
  checkAnsiBulletin(config.ansiBulletinPath, keptAnsi);
  if (config.activityLogAnswer != Answer::no) checkActivityLog(logKeptFiles(log, scan.log));
  checkBreak();
  writeMonochromeBulletin(config.monoBulletinPath, record, keptMono);
  checkBreak();
  writeAnsiBulletin(config.ansiBulletinPath, record, keptAnsi);
  checkBreak();
  removeFile(workFile());

  showLogQuestion(console);
  showLogAnswer(console, config.activityLogAnswer);
  if (config.activityLogAnswer == Answer::no) return;
  checkBreak();
  appendActivityLogEntry(record);
}

}  // namespace zemvar

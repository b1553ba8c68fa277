#include "run/config.h"

#include <string>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/kept_file.h"
#include "platform/line_reader.h"

namespace zemvar {

Answer answerOf(std::string_view line) {
  if (line == "Y" || line == "y") return Answer::yes;
  if (line == "N" || line == "n") return Answer::no;
  return Answer::neither;
}

void readRunConfig(RunConfig& config, bool countRest) {
  FileName name = configFile();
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

std::vector<KeptFile> keptFiles(int line, const FileName& callerLog,
                                std::optional<FileStamp> callerLogRead) {
  const FileName configuration = configFile();
  auto named = [&](const FileName& own) {
    return "line " + std::to_string(line) + " of " + describeFile(configuration) + " names the " +
           describeFileByName(own);
  };
  auto own = [&](const FileName& file) {
    return KeptFile{findEntry(file.path), std::nullopt, named(file)};
  };
  return {KeptFile{findEntry(callerLog.opened()), callerLogRead, named(callerLog)},
          own(configuration), own(activityLogFile()), own(workFile())};
}

std::vector<KeptFile> listKeptFiles(std::string_view option, const RunConfig& config,
                                    const RecentList& recent, const FileName& callerLog,
                                    std::optional<FileStamp> callerLogRead) {
  // The option does not say where the program's own files are, as line 3
  // of zemvar.cfg does by naming zemvar.cfg: each says it of itself.
  auto named = [&](const FileName& file) {
    return std::string(option) + " names the " + describeFile(file);
  };
  auto own = [&](const FileName& file) {
    return KeptFile{findEntry(file.path), std::nullopt, named(file)};
  };
  std::vector<KeptFile> kept = {
      KeptFile{findEntry(callerLog.opened()), callerLogRead, named(callerLog)}, own(configFile()),
      own(activityLogFile()), own(workFile())};
  auto add = [&](const FileName& file, std::string_view from) {
    if (!file.path.empty())
      kept.push_back(
          {findEntry(file.path), std::nullopt, named(file) + " (" + std::string(from) + ")"});
  };
  add(monoBulletinFile(config.monoBulletinPath), "line 3 of zemvar.cfg");
  add(ansiBulletinFile(config.ansiBulletinPath), "line 4 of zemvar.cfg");
  if (option == kAnsiListOption) add(monoListFile(recent.monoPath), kMonoListOption);
  return kept;
}

std::vector<KeptFile> logKeptFiles(const FileName& callerLog,
                                   std::optional<FileStamp> callerLogRead) {
  // Said of zemvar.log, whose message names the working directory.
  auto sameAs = [](const FileName& kept) {
    return "it is the same file as the " + describeFileByName(kept);
  };
  const FileName configuration = configFile();
  return {KeptFile{findEntry(callerLog.opened()), callerLogRead, sameAs(callerLog)},
          KeptFile{findEntry(configuration.path), std::nullopt, sameAs(configuration)}};
}

void refuseBulletinPath(int line, std::string_view path, const FileName& callerLog) {
  const FileName bulletin = line == 3 ? monoBulletinFile(path) : ansiBulletinFile(path);
  std::vector<KeptFile> kept = keptFiles(line, callerLog);
  if (const KeptFile* own = keptFileAt(findEntry(bulletin.path), std::nullopt, kept))
    failFile("use", bulletin, own->reason);
}

void refuseListPath(std::string_view option, const RunConfig& config, const RecentList& recent,
                    const FileName& callerLog) {
  const FileName file =
      option == kMonoListOption ? monoListFile(recent.monoPath) : ansiListFile(recent.ansiPath);
  std::vector<KeptFile> kept = listKeptFiles(option, config, recent, callerLog);
  if (const KeptFile* own = keptFileAt(findEntry(file.path), std::nullopt, kept))
    failFile("use", file, own->reason);
}

void refuseActivityLogPath(const FileName& callerLog) {
  const FileName log = activityLogFile();
  const std::vector<KeptFile> kept = logKeptFiles(callerLog);
  if (const KeptFile* own = keptFileAt(findEntry(log.path), std::nullopt, kept))
    failFile("use", log, own->reason);
}

}  // namespace zemvar

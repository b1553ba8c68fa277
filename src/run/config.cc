#include "run/config.h"

#include <string>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/line_reader.h"
#include "platform/run_files.h"

namespace zemvar {

Answer answerOf(std::string_view line) {
  // The whole line has to match: "Yes" or "Y" followed by a blank gives neither.
  if (line == "Y" || line == "y") return Answer::yes;
  if (line == "N" || line == "n") return Answer::no;
  return Answer::neither;
}

namespace {

// What a short zemvar.cfg's message adds for its first line that ends in a
// LF alone, which the reader takes for text: that line and the next are
// read as one, so the file seems a line short. The line numbers are an
// editor's, which are the reader's up to that LF.
std::string lfAloneHint(const RunConfig& config) {
  for (int number = 1; number <= config.lines; ++number) {
    const std::string_view line = configLine(config, number);
    const std::size_t lf = line.find('\n');
    if (lf == std::string_view::npos) continue;
    std::string hint =
        "; " + endsInLfAlone(number) + ", which zemvar reads as text, not as a line end";
    if (lf + 1 < line.size())
      hint += ": it reads lines " + std::to_string(number) + " and " + std::to_string(number + 1) +
              " as one";
    return hint;
  }
  return {};
}

}  // namespace

void readRunConfig(RunConfig& config, bool countRest) {
  FileName& name = config.file;
  name = configFile();
  const NameLookup lookup[] = {{&name, name.path, true, &config.entry}};
  matchNames(lookup);
  LineReader file(name);
  for (std::string* line :
       {&config.firstLine, &config.sysopName, &config.monoBulletinPath, &config.ansiBulletinPath,
        &config.sysopBulletins, &config.activityLogSwitch}) {
    if (file.atEnd()) {
      std::string hint = file.lineEndHint();
      failFile("read", name,
               "it has " + std::to_string(file.lineNumber()) +
                   " of the 6 lines it needs, each ended by CR LF" +
                   (hint.empty() ? lfAloneHint(config) : hint));
    }
    *line = file.readLine();
    ++config.lines;
    if (line == &config.sysopBulletins) config.sysopBulletinsAnswer = answerOf(*line);
    if (line == &config.activityLogSwitch) config.activityLogAnswer = answerOf(*line);
  }
  if (countRest) {
    if (!file.atEnd()) config.seventhLine = file.readLine();
    while (!file.atEnd()) file.readLine();
    config.linesAfter = file.lineNumber() - 6;
  }
  file.close();
}

std::string endsInLfAlone(int number) {
  return "line " + std::to_string(number) + " ends in LF alone";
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

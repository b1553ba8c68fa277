#include "run/check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/recent_calls.h"
#include "calllog/record.h"
#include "calllog/text.h"
#include "output/layout.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/line_ends.h"
#include "platform/run_files.h"
#include "platform/startup.h"
#include "platform/system_error.h"
#include "run/config.h"
#include "run/driver.h"
#include "run/outputs.h"
#include "run/work_file.h"

namespace zemvar {
namespace {

// A file's name as written and, where another name was found, that one.
std::string named(const FileName& file) {
  std::string out = inQuotes(file.path);
  if (!file.found.empty()) out += " (found as " + inQuotes(file.found) + ")";
  return out;
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return grouped(n) + " " + std::string(n == 1 ? one : many);
}

std::string_view trimEnd(std::string_view text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A field from the caller log as the bulletins show it, quoted, with the
// bytes the log has where they differ (a control byte or a display code
// the bulletins show as "?"), so that the sysop sees what the sysop rule
// compares.
std::string asShown(std::string_view text) {
  const std::string shown = printable(text);
  std::string out = inQuotes(trimEnd(shown));
  if (shown != text) out += " (in the log: " + inQuotes(trimEnd(text)) + ")";
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void warn(std::string& report, const std::string& text) { report += "warning: " + text + "\n"; }

// subject names the path, which it holds.
void warnForeignFolder(const std::string& subject, std::string_view path, std::string_view act,
                       std::string& report) {
  const std::string note = foreignFolderNote(path, act);
  if (!note.empty()) warn(report, subject + " " + note);
}

// Whether an error line of the report says this of the file already, so
// that no warning says it again: one problem, one line.
bool told(const RunState& state, const FileName& file, std::string_view words) {
  const std::string name = describeFile(file);
  return std::any_of(state.problems.begin(), state.problems.end(), [&](const Failure& problem) {
    const std::string_view message = problem.what();
    return message.find(name) != std::string_view::npos &&
           message.find(words) != std::string_view::npos;
  });
}

// A line of zemvar.cfg that holds a LF alone, which the reader takes for
// text: the line holds more than it seems to; unless the message of a
// zemvar.cfg too short for it says so.
void warnLfAlone(int number, std::string_view line, const RunState& state, std::string& report) {
  const std::size_t lf = line.find('\n');
  if (lf == std::string_view::npos) return;
  const FileName& file = state.config->file;
  if (told(state, file, endsInLfAlone(number)) || told(state, file, kLfAloneHint)) return;
  const bool last = lf + 1 == line.size();
  warn(report, "line " + std::to_string(number) + " of zemvar.cfg " +
                   (last ? "ends in LF alone" : "holds a LF alone") +
                   ", and zemvar reads lines that end with CR LF: a LF alone is text, so " +
                   (last ? "it is part of the line" : "the lines it seems to end are read as one"));
}

// What is odd in the text of a line of zemvar.cfg, which is used exactly
// as written: a LF alone, a blank at either end.
void warnLine(int number, const std::string& line, std::string_view part, const RunState& state,
              std::string& report) {
  warnLfAlone(number, line, state, report);
  bool start = !line.empty() && isBlank(line.front());
  bool end = !line.empty() && isBlank(line.back());
  if (!start && !end) return;
  warn(report, "line " + std::to_string(number) + " of zemvar.cfg has a blank " +
                   (start && end ? "at both ends"
                    : start      ? "at its start"
                                 : "at its end") +
                   ", and lines are used exactly as written: it is part of the " +
                   std::string(part));
}

// What the folder is to a new file there.
std::string folderWords(const std::string& folder, const FolderAccess& access) {
  switch (access.state) {
    case FolderAccess::State::writable:
      return "is writable by this user";
    case FolderAccess::State::missing:
      return "does not exist";
    case FolderAccess::State::notAFolder:
      return "is not a folder";
    case FolderAccess::State::refused:
      break;
  }
  return "is not writable by this user (" + systemText(access.error) +
         (deniesAccess(access.error) ? ownerNote(folder, "it") : "") + ")";
}

// How a run would write an output, as the look-ahead of the write tells it.
std::string replacementWords(const Replacement& how) {
  if (!how.exists)
    return how.inPlace ? "a run would create it under its own name: " + how.why
                       : "a run would create it";
  std::string words = how.inPlace ? "a run would rewrite it in place: " + how.why
                                  : "a run would replace it with a new file renamed over it";
  if (how.busy)
    words +=
        "; another program holds it open now so that it cannot be, and a run waits for it "
        "to close it, for at most " +
        std::to_string(kHeldFileLimit.count()) + " seconds";
  return words;
}

// How a run would write an output that it can write, as its look found.
std::string writingWords(const Output& output) {
  switch (output.form->writing) {
    case Writing::replaced:
      return replacementWords(output.look ? output.look->how : Replacement{});
    case Writing::appended:
      return "a run would add its entry to it, and create it where it does not exist yet";
  }
  return {};
}

// Where an output goes, and whether and how a run can put it there, as the
// run's refusal and its look before writing found; a path from zemvar.cfg
// is warned about for blanks at its ends, which one typed on the command
// line has on purpose.
void reportOutput(const Output& output, const RunState& state, std::string& report) {
  const bool fromConfig = output.form->naming == Naming::configLine;
  const std::string& path = output.file.path;
  const std::string what(output.file.what);
  FileName file = output.file;
  file.found = foundName(file, path);
  std::string target = replacementTarget(path);
  report += "  " + output.source + ", the " + what + ": " + named(file) + "\n    ";
  if (path.empty()) {
    report += "an empty path\n";
    warn(report, output.where + " is empty: a run cannot write the " + what);
    return;
  }
  // The entry the name matches, which is a link where replacing it writes
  // elsewhere; its folder is found ignoring letter case as a file is,
  // whether or not the bulletin is there yet.
  const std::string entry = resolvePath(path);
  const bool link = target != entry;
  if (link) report += "a symbolic link to " + inQuotes(target) + ", which ";
  if (isDirectory(target))
    report += "is a folder";
  else
    report += entryExists(target) ? "exists" : "does not exist yet";
  std::string folder = folderOf(target);
  const FolderAccess access = folderAccess(folder);
  FileName folderName = {"folder", link ? folder : folderOf(path)};
  if (folderName.path != folder) folderName.found = folder;
  report += "; its folder " + named(folderName) + " " + folderWords(folder, access) + "\n";
  for (const std::string& followed : followedLinks(path)) report += "    " + followed + "\n";
  // What the run found before it writes, so that what the report says a
  // run does is what the run then does.
  const std::optional<Failure>& failure =
      output.refusal || !output.look ? output.refusal : output.look->failure;
  if (failure)
    report += "    a run cannot write it: " + std::string(failure->what()) + "\n";
  else
    report += "    " + writingWords(output) + "\n";
  if (fromConfig) warnLine(output.form->line, path, "path", state, report);
  warnForeignFolder("the path " + inQuotes(path) + (fromConfig ? " on " : " of ") + output.where,
                    path, "writes", report);
  // An output that one before it names too is written over that one: the
  // two bulletin lines may name one file.
  for (const Output& before : state.outputs) {
    if (before.form >= output.form) break;
    if (before.refusal || output.refusal || before.file.path.empty()) continue;
    if (!sameFile(findEntry(before.file.path), findEntry(path))) continue;
    const bool bothLines = fromConfig && before.form->naming == Naming::configLine;
    std::string text = bothLines ? before.source + " and " + output.source + " of zemvar.cfg"
                                 : before.where + " and " + output.where;
    text.append(" name one file: a run writes the ")
        .append(before.file.what)
        .append(" there, then the ")
        .append(what)
        .append(" over it, so that the file holds the ")
        .append(what)
        .append(" alone");
    warn(report, text);
  }
  // A run meets the refusal, and what the look found unless it skips the
  // call: then the report lists it among the errors, and no warning
  // repeats it.
  if (!failure || output.refusal || !state.skipped) return;
  if (access.state != FolderAccess::State::writable)
    warn(report, "the folder " + inQuotes(folder) + " of the " + what + " (" + output.where + ") " +
                     folderWords(folder, access) + ": a run cannot write the " + what + " there");
  else
    warn(report, "a run cannot write the " + what + " (" + output.where + "): " + failure->what());
}

// The outputs of the form's naming and content, reported.
void reportOutputs(Naming naming, Content content, const RunState& state, std::string& report) {
  for (const Output& output : state.outputs)
    if (output.form->naming == naming && output.form->content == content)
      reportOutput(output, state, report);
}

// A Y/N line of the configuration: what it switches, what a run does for N
// and for anything else, and what it does for a line that is neither.
struct Switch {
  int number;
  std::string_view what;
  std::string_view ifNo;
  std::string_view otherwise;
  std::string_view ifNeither;
};

void reportSwitch(const Switch& line, const std::string& value, Answer answer, bool warnNeither,
                  const RunState& state, std::string& report) {
  const std::string number = std::to_string(line.number);
  report += "  line " + number + ", " + std::string(line.what) + ": " + inQuotes(value) + ": " +
            std::string(answer == Answer::no ? line.ifNo : line.otherwise) + "\n";
  warnLine(line.number, value, "switch", state, report);
  // A switch that holds a LF is neither for that LF, which its warning
  // tells.
  if (answer == Answer::neither && warnNeither && value.find('\n') == std::string::npos)
    warn(report, "line " + number + " of zemvar.cfg is " + inQuotes(value) +
                     ", neither Y nor N: " + std::string(line.ifNeither));
}

// What each line of zemvar.cfg is for, as the report names it.
constexpr std::string_view kLineMeanings[] = {
    "not used",          "the sysop's name",      "the monochrome bulletin",
    "the ANSI bulletin", "the sysop's own calls", "the activity log"};

// Whether the lines look moved down by one, as by a line too many before
// the first: then the switches come a line late, so that lines 6 and 7 are
// Y or N and line 5, which then holds the ANSI bulletin's path, is not.
bool looksMovedDown(const RunConfig& config) {
  return config.lines == 6 && config.linesAfter > 0 &&
         config.sysopBulletinsAnswer == Answer::neither &&
         config.activityLogAnswer != Answer::neither &&
         answerOf(config.seventhLine) != Answer::neither;
}

// The one warning for lines moved down, with what each line holds and
// what it looks like instead.
void warnMovedDown(const RunConfig& config, std::string& report) {
  warn(report, std::string("the lines of zemvar.cfg look moved down by one") +
                   (config.firstLine.empty() ? ", by the empty line 1" : "") +
                   ": lines 6 and 7 are Y or N, as lines 5 and 6 should be, and line 5 is not; a "
                   "run takes each line by its number:");
  for (int number = 2; number <= 7; ++number) {
    const bool read = number <= 6;
    const std::string_view text = read ? configLine(config, number) : config.seventhLine;
    report += "    line " + std::to_string(number) + " " + inQuotes(text) + ": a run " +
              (read ? "takes it for " + std::string(kLineMeanings[number - 1])
                    : std::string("never reads it")) +
              "; it looks like line " + std::to_string(number - 1) + " (" +
              std::string(kLineMeanings[number - 2]) + ")\n";
  }
}

void reportConfig(const RunConfig& config, const RunState& state, std::string& report) {
  // A line 5 that is neither Y nor N, and a seventh line, are then what
  // the one warning tells.
  const bool moved = looksMovedDown(config);
  report += "Configuration " + named(config.file) + ":\n";
  if (config.lines == 0) report += "  not read\n";
  if (config.lines >= 1) {
    report +=
        "  line 1, " + std::string(kLineMeanings[0]) + ": " + inQuotes(config.firstLine) + "\n";
    warnLfAlone(1, config.firstLine, state, report);
  }
  if (config.lines >= 2) {
    report +=
        "  line 2, " + std::string(kLineMeanings[1]) + ": " + inQuotes(config.sysopName) + "\n";
    warnLine(2, config.sysopName, "sysop's name", state, report);
    if (config.sysopName.empty())
      warn(report, "line 2 of zemvar.cfg is empty, so every caller counts as the sysop");
  }
  reportOutputs(Naming::configLine, Content::lastCall, state, report);

  if (config.lines >= 5)
    reportSwitch({5, kLineMeanings[4], "skipped, with no bulletins and no log entry",
                  "handled like any other call",
                  "a run takes it as Y and handles the sysop's own calls like any other"},
                 config.sysopBulletins, config.sysopBulletinsAnswer, !moved, state, report);
  if (config.lines >= 6)
    reportSwitch(
        {6, kLineMeanings[5], "no entry is added to zemvar.log", "an entry is added to zemvar.log",
         "a run adds an entry to zemvar.log, as for Y, but shows neither Yes nor No on "
         "the screen"},
        config.activityLogSwitch, config.activityLogAnswer, true, state, report);
  if (moved)
    warnMovedDown(config, report);
  else if (config.linesAfter > 0)
    warn(report, "zemvar.cfg has " + counted(config.linesAfter, "line", "lines") +
                     " after the sixth, which a run never reads");
  if (config.lines > 0 && config.lines < 6)
    report += (config.lines < 5 ? "  lines " + std::to_string(config.lines + 1) + " to 6"
                                : std::string("  line 6")) +
              ": missing\n";
}

void reportLineEnds(const FileName& log, const LineEnds& ends, const RunState& state,
                    std::string& report) {
  if (!ends.known) {
    report += "  not a regular file: its size and line ends are not looked at\n";
    return;
  }
  report += "  " + counted(ends.bytes, "byte", "bytes") +
            "; line ends: " + std::string(lineEndKind(ends));
  if (lineEndKind(ends) == "mixed")
    report += " (" + grouped(ends.crLf) + " CR LF, " + grouped(ends.crAlone) + " CR alone, " +
              grouped(ends.lfAlone) + " LF alone)";
  report += "\n";
  if (ends.endMarkAt != 0)
    report += "  a Ctrl-Z at byte " + grouped(ends.endMarkAt) +
              " ends the file for zemvar: nothing after it is read\n";
  if (ends.lfAlone > 0 && !told(state, log, kLfAloneHint))
    warn(report, std::string(log.what) + " " + named(log) + ": " +
                     counted(ends.lfAlone, "LF stands without a CR before it",
                             "LFs stand without a CR before them") +
                     ", and zemvar reads lines that end with CR LF: a LF alone is text, so the "
                     "lines it seems to end are read as one");
  if (ends.crAlone > 0)
    warn(report, std::string(log.what) + " " + named(log) + ": " +
                     counted(ends.crAlone, "line ends", "lines end") +
                     " with a CR alone, without the LF of CR LF; zemvar still reads them as "
                     "lines");
}

// What the passes that found and read the last call found of the caller
// log, as far as they got.
void reportCallerLog(const RunState& state, std::string& report) {
  const LogSurvey& survey = state.survey;
  if (!survey.ends) return;
  report += "Caller log " + named(state.log) + ":\n";
  reportLineEnds(state.log, *survey.ends, state, report);
  if (!survey.counted) return;
  report += "  " + counted(survey.lines, "line", "lines") + ", " +
            counted(survey.calls, "call", "calls") + " (lines starting with \"*****\")\n";
  if (!state.callLines) return;
  const CallerLogScan& scan = state.scan;
  const std::uint64_t separator = scan.copied().number;
  const std::string node = std::to_string(scan.node);
  report += (scan.node != 0 ? "Node " + node + "'s last call" : std::string("Last call")) +
            ": lines " + grouped(separator + 1) + " to " + grouped(separator + *state.callLines) +
            ", after the separator on line " + grouped(separator) + "\n";
  // What a run without --node would take instead.
  if (scan.node == 0 || separator == scan.lastSeparatorLine) return;
  report += "  the log's last call, after the separator on line " +
            grouped(scan.lastSeparatorLine) + ", is not node " + node + "'s" +
            (scan.lastLoggedOff ? std::string()
                                : ", and is still in progress: no line of it holds \"" +
                                      std::string(kLogoffPhrase) + "\"") +
            "; a run without --node would publish that call instead\n";
}

// The record as the run completes it for output.
void reportRecord(const LastCallerRecord& shown, std::string& report) {
  constexpr std::size_t kLabelWidth = 22;
  auto field = [&](std::string_view label, const std::string& value) {
    std::string padded = std::string(label) + ":";
    padded.resize(std::max(padded.size(), kLabelWidth), ' ');
    report += "  " + padded + value + "\n";
  };

  const std::string kLogoff = "\"" + std::string(kLogoffPhrase) + "\"";
  struct TextField {
    std::string_view label;
    std::string_view text;
    std::string_view setBy;
  };
  const TextField texts[] = {
      {"caller's name", shown.callerName.text(), kLogoff},
      {"logon time", shown.logonTime.text(),
       "\"at <speed> baud\" or \"at <speed>E baud\" for a speed zemvar knows"},
      {"logoff time", shown.logoffTime.text(), kLogoff},
      {"speed", shown.baudRate.text(), "\"at 0 baud\" or \"at <speed>\" for a speed zemvar knows"},
      {"node", shown.nodeNumber.text(), "\"baud on Node 1\" to \"baud on Node 8\""},
      {"terminal mode", shown.terminalMode.text(),
       "\"ASCII graphics mode\", \"ANSI graphics mode\" or \"RIPScrip graphics "
       "mode\""},
  };
  std::string unset;
  std::string warnings;
  for (const TextField& text : texts) {
    bool never = text.text.find_first_not_of('\0') == std::string_view::npos;
    field(text.label, never ? "never set: " + std::to_string(text.text.size()) + " NUL bytes"
                            : asShown(text.text));
    if (&text == &texts[0])
      field("date",
            shown.bulletinDate.empty() ? "never set: left out" : asShown(shown.bulletinDate));
    if (!never) continue;
    unset += (unset.empty() ? "" : ", ") + std::string(text.label);
    warnings += "warning: the last call never sets the " + std::string(text.label) +
                ": no line holds " + std::string(text.setBy) + ", so the bulletins get " +
                std::to_string(text.text.size()) + " NUL bytes there\n";
  }
  if (shown.bulletinDate.empty())
    warnings += "warning: the last call never sets the date: no line holds " + kLogoff +
                ", so the bulletins show no date\n";

  const std::pair<std::string_view, const FixedText<3>*> flags[] = {
      {"new user", &shown.newUser},
      {"dropped carrier", &shown.droppedCarrier},
      {"exceeded time", &shown.exceededTime},
      {"keyboard time-out", &shown.keyboardTimeout},
  };
  for (const auto& [label, flag] : flags) field(label, std::string(trimEnd(flag->text())));

  const CountTexts& countText = shown.countText;
  const struct {
    std::string_view label;
    float count;
    const FixedText<3>& text;
  } counters[] = {
      {"incorrect passwords", shown.incorrectPasswords, countText.incorrectPasswords},
      {"sysop paged", shown.sysopPaged, countText.sysopPaged},
      {"bulletins read", shown.bulletinsRead, countText.bulletinsRead},
      {"uploads", shown.uploads, countText.uploads},
      {"downloads", shown.downloads, countText.downloads},
      {"messages posted", shown.messagesPosted, countText.messagesPosted},
      {"doors entered", shown.doorsEntered, countText.doorsEntered},
      {"door bulletins read", shown.doorBulletinsRead, countText.doorBulletinsRead},
  };
  for (const auto& counter : counters) {
    std::string text(trimEnd(counter.text.text()));
    auto count = static_cast<std::uint64_t>(counter.count);
    if (text != std::to_string(count)) text += " (counted " + grouped(count) + ")";
    field(counter.label, text);
  }
  report += "  never set, written as NUL bytes: " + (unset.empty() ? "none" : unset) + "\n";
  report += warnings;
}

// Whether text has the shape of pattern, in which each 'N' stands for a
// digit.
bool fits(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == 'N' ? text[i] < '0' || text[i] > '9' : text[i] != pattern[i]) return false;
  return true;
}

// A work-file line as the caller log has it.
std::string logLine(std::string_view workLine) {
  return inQuotes(workLine.substr(1, workLine.size() - 2));
}

// The speeds zemvar knows, as a list.
std::string speedList() {
  std::string out;
  for (std::string_view speed : knownSpeeds())
    out += std::string(out.empty() ? "" : ", ") + std::string(speed);
  return out;
}

// Lines of the last call that the fixed-position rules read otherwise than
// they seem to mean, each with what a run makes of it.
void reportDoubts(const RunState& state, const LastCallerRecord& shown, std::string& report) {
  const std::string kLogoffEnd = "a logoff line ends \"NAME " + std::string(kLogoffPhrase) +
                                 " MM-DD-YY HH:MM \" with one character after the time";
  const std::string_view logoffTime = shown.logoffTime.text();
  if (!shown.bulletinDate.empty() && !fits(shown.bulletinDate, "NN-NN-NN"))
    warn(report, "the logoff line gives the date " + asShown(shown.bulletinDate) +
                     ", not one of the form NN-NN-NN: a run takes it from a fixed place at the "
                     "line's end (" +
                     kLogoffEnd + "), and the bulletins show it so");
  if (logoffTime.front() != '\0' && !fits(logoffTime, "NN:NN"))
    warn(report, "the logoff line gives the logoff time " + asShown(logoffTime) +
                     ", not one of the form NN:NN: a run takes it from a fixed place at the "
                     "line's end (" +
                     kLogoffEnd + "), and the bulletins show it so");
  const std::string_view logonTime = shown.logonTime.text();
  if (logonTime.front() != '\0' && !fits(logonTime, "NN:NN"))
    warn(report,
         "the connect line gives the logon time " + asShown(logonTime) +
             ", not one of the form NN:NN: a run takes it from a fixed place before the "
             "line's end (\"HH:MM  at 14400 baud on Node 2\"), and the bulletins show it so");
  const CallLineDoubts& doubts = state.doubts;
  if (!doubts.cutName.empty())
    warn(report,
         "the logoff line " + logLine(doubts.cutName) +
             " is too long for the caller's name to be read whole: a run takes the name "
             "from a fixed number of characters at the line's end, and the bulletins show " +
             asShown(shown.callerName.text()));
  // What a run takes from such a line alone, as far as it gets with it.
  auto alone = [](const std::string& line) {
    LastCallerRecord one;
    (void)parseCallLine(line, one);
    return one;
  };
  if (!doubts.longNode.empty()) {
    const std::string node(alone(doubts.longNode).nodeNumber.text());
    warn(report, "the line " + logLine(doubts.longNode) +
                     " gives a node number of more than one digit, and a run reads one digit "
                     "after \"baud on Node \": " +
                     (node.front() == '\0' ? std::string("it takes no node from the line")
                                           : "it takes node " + asShown(node)));
  }
  if (!doubts.unknownSpeed.empty()) {
    const std::string speed(alone(doubts.unknownSpeed).baudRate.text());
    warn(report, "the line " + logLine(doubts.unknownSpeed) +
                     " gives a speed zemvar does not know (it knows 0, for a call at the console, "
                     "and " +
                     speedList() + "): " +
                     (speed.front() == '\0'
                          ? std::string("a run takes no speed and no logon time from the line")
                          : "a run takes the speed " + asShown(speed) + " from it"));
  }
}

// Whether pattern occurs in text when ASCII letter case is ignored.
bool containsIgnoringCase(std::string_view text, std::string_view pattern) {
  auto lower = [](std::string_view in) {
    std::string out(in.size(), '\0');
    std::transform(in.begin(), in.end(), out.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
  };
  return contains(lower(text), lower(pattern));
}

// A call of the list as the report names it: the line that starts it, and
// its caller and date where the call set them.
std::string callNamed(const LastCallerRecord& call, std::uint64_t separatorLine) {
  std::string out = "line " + grouped(separatorLine);
  std::string_view name = call.callerName.text();
  if (name.front() != '\0') out += ", " + asShown(name);
  if (!call.bulletinDate.empty()) out += ", " + asShown(call.bulletinDate);
  return out;
}

std::string_view leftOutBecause(LeftOut why) {
  switch (why) {
    case LeftOut::inProgress:
      return "the log ends before its logoff line: still in progress, or cut off";
    case LeftOut::cutOff:
      return "the next call begins before its logoff line: cut off";
    case LeftOut::sysop:
      return "the sysop's own call, which line 5 of zemvar.cfg skips";
    case LeftOut::unreadable:
      break;
  }
  return "";
}

// Why a call of the log is unreadable: a run fails so on a line that is too
// long for a call whichever call it is in, and on one that the parse
// refuses where it is in the last call.
std::string failureWords(const CallLineFailure& failure) {
  if (failure.tooLong) return failure.reason;
  return "line " + std::to_string(failure.line) + " fails as it would fail the last call (" +
         unparsableWorkLine(failure.reason).what() + ")";
}

// The recent-callers list that the options of its forms ask for: where
// each form goes, whether a run can write it there, and, once the log has
// been read, which calls it would hold and which it leaves out and why.
void reportRecentList(const RunState& state, std::size_t most, std::string& report) {
  if (std::none_of(state.outputs.begin(), state.outputs.end(), showsTheList)) return;
  report +=
      "Recent-callers list, of the last " + counted(most, "call", "calls") + ", newest first:\n";
  reportOutputs(Naming::option, Content::recentCalls, state, report);
  if (!state.record) return;
  if (state.skipped) {
    report += "  a run skips the sysop's own last call, and writes no list either\n";
    return;
  }
  const RecentCalls& calls = state.recent;
  report += "  would hold " + counted(calls.listed.size(), "call", "calls") +
            (calls.listed.empty() ? ", and say that no call has ended yet"
                                  : ", each named by the line that starts it:") +
            "\n";
  for (std::size_t i = calls.listed.size(); i-- > 0;)
    report += "    " + callNamed(calls.listed[i].record, calls.listed[i].separatorLine) + "\n";
  if (!calls.leftOut.empty()) report += "  leaves out, newest first:\n";
  for (std::size_t i = calls.leftOut.size(); i-- > 0;) {
    const LeftOutCall& call = calls.leftOut[i];
    report += "    " + callNamed(call.record, call.separatorLine) + ": " +
              (call.failure ? failureWords(*call.failure) : std::string(leftOutBecause(call.why))) +
              "\n";
  }
  if (calls.leftOutDropped != 0)
    report += "    and " + counted(calls.leftOutDropped, "call", "calls") +
              " before those, left out too\n";
  if (calls.searchedBefore != 0)
    report += "  the calls from line " + grouped(calls.searchedBefore) +
              " on hold too few that count, so a run looks for more among the calls before "
              "them, from the log's start\n";
}

// The outputs of the last call that options name, beside the bulletins.
void reportOtherOutputs(const RunState& state, std::string& report) {
  if (std::any_of(state.outputs.begin(), state.outputs.end(), [](const Output& output) {
        return output.form->naming == Naming::option && !showsTheList(output);
      }))
    report += "Other outputs of the last call:\n";
  reportOutputs(Naming::option, Content::lastCall, state, report);
}

// What the steps of the check found, as far as they got.
void reportState(const RunState& state, std::string& report) {
  if (!state.config) return;
  const RunConfig& config = *state.config;
  reportConfig(config, state, report);
  reportCallerLog(state, report);
  // Where no file has the name, the run's message says it.
  if (state.log.hint.empty())
    warnForeignFolder("the caller log's name " + inQuotes(state.log.path), state.log.path, "reads",
                      report);
  if (!state.record) return;
  reportRecord(*state.record, report);
  reportDoubts(state, *state.record, report);
  if (config.lines < 5) return;
  report +=
      "  sysop rule: " + inQuotes(config.sysopName) +
      (state.sysopCall ? " occurs in the caller's name" : " does not occur in the caller's name");
  if (state.sysopCall)
    report += state.skipped ? ", and line 5 says N: a run skips this call"
                            : ", but line 5 is not N or n: the call is handled like any other";
  report += "\n";
  if (!state.sysopCall && !config.sysopName.empty() &&
      containsIgnoringCase(state.record->callerName.text(), config.sysopName))
    warn(report, "the sysop's name " + inQuotes(config.sysopName) +
                     " occurs in the caller's name only in another letter case, and the sysop "
                     "rule compares letter case exactly: a run handles the call like any other");
}

// What a run now does, once every step of the check has passed.
std::string outcome(const RunState& state) {
  const bool listAsked = std::any_of(state.outputs.begin(), state.outputs.end(), showsTheList);
  // The logs an option names besides zemvar.log, which get an entry when
  // the bulletins are written, whatever line 6 says.
  std::vector<std::string_view> logs;
  for (const Output& output : state.outputs)
    if (output.form->writing == Writing::appended && output.form->naming == Naming::option)
      logs.push_back(output.form->what);
  std::string others;
  for (const std::string_view log : logs) others += " or the " + std::string(log);
  if (state.skipped)
    return std::string("A run now would write no bulletin") + (listAsked ? ", no list" : "") +
           " and add no entry to zemvar.log" + others + ".\n";
  const bool noEntry = state.config->activityLogAnswer == Answer::no;
  others.clear();
  for (const std::string_view log : logs)
    others += (noEntry ? " but one to the " : " and one to the ") + std::string(log);
  return std::string("A run now would write both bulletins") +
         (listAsked ? " and the recent-callers list," : "") +
         (noEntry ? " and add no entry" : " and add an entry") + " to zemvar.log" + others + ".\n";
}

// Each failure a run would meet, in the order it meets them, and the one
// line that ends the report of a run that would fail.
void reportProblems(const RunState& state, std::string& report) {
  for (const Failure& problem : state.problems)
    report += "error: " + std::string(problem.what()) + "\n";
  // A run writes the work file before it looks at the outputs, which it
  // looks at all before it writes the first.
  report += state.workWrittenFirst
                ? "A run would fail after writing the work file " + inQuotes(workFile().path) +
                      " with the lines of the last call it had copied, which it leaves for the "
                      "sysop to look at, and before writing any bulletin or log entry.\n"
                : std::string("A run would fail before it writes anything.\n");
  const std::size_t count = state.problems.size();
  report += "A run now would fail: " + counted(count, "problem", "problems") + " found (" +
            (count == 1 ? std::string("its message is on standard error")
                        : "a run stops at the first, whose message is on standard error") +
            ").\n";
}

}  // namespace

void checkZemvar(const CommandLine& command, std::string& report) {
  // The run's own steps, with a screen in memory that no one sees. The
  // report is made while the state still holds the lock, so that it never
  // tells of half a run's files.
  ConsolePort screen(kNoHandle);
  RunState state;
  runSteps(command, Mode::check, screen, state);
  if (runsWithAllRights())
    warn(report,
         "this check runs as root, who may write where the BBS's user may not: what it "
         "says of rights holds for root, and a run as that user may fail where it passes");
  reportState(state, report);
  reportRecentList(state, command.recent, report);
  reportOtherOutputs(state, report);
  if (state.problems.empty()) {
    report += outcome(state);
    return;
  }
  reportProblems(state, report);
  fail(state.problems.front());
}

}  // namespace zemvar

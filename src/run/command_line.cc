#include "run/command_line.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/startup.h"

namespace zemvar {
namespace {

// The caller log's name as typed: the words joined with single blanks, the
// leading blanks removed.
std::string callerLogNameOf(std::vector<std::string>::const_iterator word,
                            std::vector<std::string>::const_iterator end) {
  std::string text;
  for (auto first = word; word != end; ++word) {
    if (word != first) text += ' ';
    text += *word;
  }
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// The caller log's hint (CommandLine::callerLogHint) for its name, whose
// first word is at `word`.
std::string callerLogHintOf(std::vector<std::string>::const_iterator word,
                            std::vector<std::string>::const_iterator end, const std::string& name) {
  std::string hint;
  const auto option = std::find_if(std::next(word), end,
                                   [](const std::string& each) { return each.starts_with('-'); });
  if (option != end)
    hint += "; options come before the caller log, so " + inQuotes(*option) +
            " and what follows it are taken as part of its name";
  const std::string note = foreignFolderNote(name, "reads");
  if (!note.empty()) hint += "; its name " + note;
  return hint;
}

// The key the caller log is looked up by: its name with a to z upper-cased.
std::string callerLogKeyOf(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return name;
}

bool isHelp(const std::string& word) {
  return word == "--help" || word == "-h" || (kSlashQuestionMarkAsksForHelp && word == "/?");
}

// The number of --recent, 1 to 99 in decimal digits, or 0 for any other
// text.
std::size_t recentCount(const std::string& text) {
  bool digits = !text.empty() && text.size() <= 2 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? std::stoul(text) : 0;
}

// The number of --node, one digit from 1 to 8, or 0 for any other text.
int nodeNumber(const std::string& text) {
  return text.size() == 1 && text[0] >= '1' && text[0] <= '8' ? text[0] - '0' : 0;
}

// The options besides those of the output forms (kOutputForms), in the
// order the usage and the help show them, before the forms'.
enum class Setting { check, quiet, directory, node, recent };

struct Option {
  Setting setting;
  std::string_view name;        // as the usage shows it
  std::string_view alias = {};  // a short name it also goes by
  std::string_view value = {};  // what it takes, as the usage shows it; empty for a switch
  std::string_view needs = {};  // what that value must be, as a usage error says
  std::string_view help = {};   // what --help says it does
};

constexpr Option kOptions[] = {
    {.setting = Setting::check,
     .name = "--check",
     .help = "reads zemvar.cfg and CALLER-LOG as a run would, writes nothing, and reports on "
             "standard output what it found: each configuration line, the caller log's lines "
             "and line ends, every field of the last call, the calls the list would hold and "
             "leave out, and what a run would do now; lines starting \"warning:\" say what to "
             "fix, and lines starting \"error:\" each problem that would make a run fail"},
    {.setting = Setting::quiet,
     .name = "--quiet",
     .alias = "-q",
     .help = "shows no display and writes nothing on standard output, nor that the run waits "
             "for another; a failure is still one line on standard error; a check still "
             "reports"},
    {.setting = Setting::directory,
     .name = "-C",
     .value = "DIR",
     .needs = "a directory",
     .help = "works in DIR as if started there: zemvar.cfg, zemvar.log and zemvar.dat are "
             "DIR's, a relative path starts there, and messages name DIR as the working "
             "directory; a DIR that cannot be entered fails the run (status 1)"},
    {.setting = Setting::node,
     .name = "--node",
     .value = "N",
     .needs = "a node number, 1 to 8",
     .help = "takes node N's last call (N from 1 to 8) instead of the log's last call, for a "
             "caller log that several nodes share: the last call with a line that holds \"baud "
             "on Node N\" (or, for a call without a connect line, whose separator line holds "
             "\"Node N\"), up to the next separator line"},
    {.setting = Setting::recent,
     .name = "--recent",
     .value = "N",
     .needs = "a number of calls, 1 to 99",
     .help = "sets how many calls the list of the last calls holds, 1 to 99 (10 when not "
             "given)"},
};

// The items in a text: "a", "a and b", "a, b and c" for the conjunction
// "and".
std::string joined(const std::vector<std::string>& items, std::string_view conjunction) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " " + std::string(conjunction) + " " : ", ";
    text += items[i];
  }
  return text;
}

// The options of the forms of the list.
std::vector<std::string> listOptions() {
  std::vector<std::string> options;
  for (const OutputForm& form : kOutputForms)
    if (form.naming == Naming::option && form.content == Content::recentCalls)
      options.emplace_back(form.option);
  return options;
}

// An option and its value, as the usage and the help show them.
std::string withValue(std::string_view name, std::string_view value) {
  return value.empty() ? std::string(name) : std::string(name) + " " + std::string(value);
}

// Whether the command line names a file of the list.
bool namesAList(const CommandLine& line) {
  return std::any_of(line.paths.begin(), line.paths.end(), [](const auto& path) {
    return formOf(path.first).content == Content::recentCalls;
  });
}

// An option as given: one of kOptions or the option of an output form, with
// its name as the usage shows it and the value it takes; neither for an
// option that is not known.
struct Given {
  const Option* option = nullptr;
  const OutputForm* form = nullptr;
  std::string_view name;
  std::string_view value;
};

Given givenOption(std::string_view name) {
  const Option* option =
      std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& each) {
        return each.name == name || (!each.alias.empty() && each.alias == name);
      });
  if (option != std::end(kOptions))
    return {.option = option, .name = option->name, .value = option->value};
  if (const OutputForm* form = formOfOption(name))
    return {.form = form, .name = form->option, .value = form->value};
  return {};
}

// Whether the value is one a path takes. A path that begins with "-" is
// most likely the next option where the path was left out, unless it came
// after "=" (a file of such a name is also reached as "./-name").
bool isPath(const std::string& value, bool afterEquals) {
  return !value.empty() && (afterEquals || !value.starts_with('-'));
}

// Takes the option's value into the command line; returns whether it is
// one the option takes.
bool take(const Given& given, const std::string& value, bool afterEquals, CommandLine& line) {
  if (given.form) {
    if (!isPath(value, afterEquals)) return false;
    line.paths[given.form->kind] = value;
    return true;
  }
  switch (given.option->setting) {
    case Setting::directory:
      line.directory = value;
      return isPath(value, afterEquals);
    case Setting::node:
      line.node = nodeNumber(value);
      return line.node != 0;
    case Setting::recent:
      line.recent = recentCount(value);
      return line.recent != 0;
    case Setting::check:
    case Setting::quiet:
      break;
  }
  return false;
}

CommandLine usage(std::string error) {
  CommandLine line;
  line.usageError = std::move(error);
  return line;
}

CommandLine parse(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.request = Request::run;
  std::set<std::string_view> given;
  // Where the last option took the next argument as its path: which, as
  // it may have been the caller log's name.
  std::string tookPath;
  auto word = arguments.begin();
  const auto end = arguments.end();
  while (word != end && (word->starts_with('-') || isHelp(*word))) {
    const std::string& argument = *word++;
    if (argument == "--") break;
    tookPath.clear();
    if (isHelp(argument) || argument == "--version") {
      if (arguments.size() != 1) return usage(argument + " takes no other argument");
      line.request = isHelp(argument) ? Request::help : Request::version;
      return line;
    }
    // A long option's value may follow its whole name after "=", in the
    // same argument.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    const bool afterEquals = equals != std::string::npos;
    const Given option = givenOption(std::string_view(argument).substr(0, equals));
    if (!option.option && !option.form) return usage("unknown option " + inQuotes(argument));
    const std::string name(option.name);
    if (!given.insert(option.name).second) return usage(name + " is given twice");
    if (option.value.empty()) {
      if (afterEquals)
        return usage(name + " takes no value, not " + inQuotes(argument.substr(equals + 1)));
      if (option.option->setting == Setting::quiet)
        line.quiet = true;
      else
        line.request = Request::check;
      continue;
    }

    std::string needs =
        name + " needs " + std::string(option.form ? "a file's path" : option.option->needs);
    if (!afterEquals && word == end) return usage(needs);
    const std::string value = afterEquals ? argument.substr(equals + 1) : *word++;
    if (!take(option, value, afterEquals, line))
      return usage(needs.append(", not ").append(inQuotes(value)));
    if (option.form && !afterEquals)
      tookPath = "; " + name + " took " + inQuotes(value) + " as its path";
  }

  line.callerLogName = callerLogNameOf(word, end);
  if (line.callerLogName.empty()) return usage("no caller log named" + tookPath);
  if (given.count("--recent") && !namesAList(line))
    return usage("--recent needs " + joined(listOptions(), "or") + ", which name the list's files");
  line.callerLogKey = callerLogKeyOf(line.callerLogName);
  line.callerLogHint = callerLogHintOf(word, end, line.callerLogName);
  return line;
}

// The words of a text, split at its blanks.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

// The words filled into lines of at most `width` columns, the first line
// after `first`, each other after `indent`, each ended by a LF.
std::string filled(const std::vector<std::string>& words, std::string_view first,
                   std::string_view indent, std::size_t width) {
  std::string text(first);
  std::size_t column = first.size();
  bool lineEmpty = true;
  for (const std::string& each : words) {
    if (!lineEmpty && column + 1 + each.size() > width) {
      text.append("\n").append(indent);
      column = indent.size();
      lineEmpty = true;
    }
    if (!lineEmpty) {
      text += ' ';
      ++column;
    }
    text += each;
    column += each.size();
    lineEmpty = false;
  }
  return text + "\n";
}

constexpr std::size_t kHelpWidth = 79;

// A paragraph of the help, filled as the others are, and the empty line
// after it.
std::string paragraph(std::string_view text) {
  return filled(wordsOf(text), "", "", kHelpWidth) + "\n";
}

// An entry of the help's list of options: the option with its value, then
// what it does, filled beside it (below it, for an option too long to
// leave room).
std::string entry(std::string_view option, std::string_view text) {
  constexpr std::size_t kColumn = 22;
  const std::string indent(kColumn, ' ');
  std::string first = "  " + std::string(option) + "  ";
  if (first.size() > kColumn)
    return first + "\n" + filled(wordsOf(text), indent, indent, kHelpWidth);
  first.resize(kColumn, ' ');
  return filled(wordsOf(text), first, indent, kHelpWidth);
}

constexpr std::string_view kWhat =
    "Reads the BBS caller log CALLER-LOG, takes the last call (the lines after the last line "
    "starting with \"*****\"), rewrites the monochrome and ANSI last-caller bulletins named in "
    "zemvar.cfg and adds an entry for the call to zemvar.log. zemvar.cfg, zemvar.log and the "
    "work file zemvar.dat are in the working directory. File names are matched ignoring letter "
    "case.";

constexpr std::string_view kOrder =
    "Options come before CALLER-LOG, in any order, each at most once. A long option's value "
    "follows it as the next argument, or after \"=\" in the same one (--recent=5), where a path "
    "may also begin with \"-\". The first argument that does not begin with \"-\" and all after "
    "it, joined with single blanks, name the caller log.";

constexpr std::string_view kTheList =
    "The list of the last calls holds them newest first. A call counts once it has its logoff "
    "line; the sysop's own calls are left out where line 5 of zemvar.cfg is N.";

constexpr std::string_view kExitStatus =
    "Exit status: 0 done (for --check: a run would succeed), 1 failed or would fail (the reason "
    "is on standard error), 2 wrong usage (the reason and the usage are on standard error, and "
    "nothing is read or written); a run stopped by Ctrl-C, SIGTERM or SIGHUP ends by that "
    "signal (130 in the shell for Ctrl-C).";

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line = parse(arguments);
  if (line.request == Request::usage && !arguments.empty())
    line.usageError += carriageReturnHint(arguments.back());
  return line;
}

std::string usageText() {
  // As wide as it has always been.
  constexpr std::size_t kUsageWidth = 84;
  std::vector<std::string> words;
  std::transform(
      std::begin(kOptions), std::end(kOptions), std::back_inserter(words),
      [](const Option& option) { return "[" + withValue(option.name, option.value) + "]"; });
  for (const OutputForm& form : kOutputForms)
    if (form.naming == Naming::option)
      words.push_back("[" + withValue(form.option, form.value) + "]");
  words.insert(words.end(), {"[--]", "CALLER-LOG"});
  return filled(words, "usage: zemvar ", std::string(14, ' '), kUsageWidth) +
         "       zemvar --help | -h | --version\n";
}

std::string helpText() {
  std::string text = "\n" + paragraph(kWhat) + paragraph(kOrder);
  for (const Option& option : kOptions) {
    std::string help(option.help);
    if (option.setting == Setting::recent) help += "; needs " + joined(listOptions(), "or");
    const std::string names = option.alias.empty()
                                  ? std::string(option.name)
                                  : std::string(option.alias) + ", " + std::string(option.name);
    text += entry(withValue(names, option.value), help);
  }
  for (const OutputForm& form : kOutputForms) {
    if (form.naming != Naming::option) continue;
    const std::string help(form.help);
    text += entry(
        withValue(form.option, form.value),
        form.content == Content::recentCalls
            ? "also writes the list of the last calls to " + std::string(form.value) + ", " + help
            : help);
  }
  text += entry("--", "ends the options, for a caller log whose name begins with \"-\"");
  text += entry("-h, --help", kSlashQuestionMarkAsksForHelp
                                  ? "shows this help (so does /?); stands alone"
                                  : "shows this help (on Windows also /?); stands alone");
  text += entry("--version", "shows the version; stands alone");
  return text + "\n" + paragraph(kTheList) + paragraph(kExitStatus) +
         "The whole reference, with the caller-log lines zemvar reads: man zemvar\n";
}

}  // namespace zemvar

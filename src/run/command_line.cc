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

// What `part` gives of each form of the list, which options name.
template <typename Part>
std::vector<std::string> ofTheList(Part part) {
  std::vector<std::string> parts;
  for (const OutputForm& form : kOutputForms)
    if (form.naming == Naming::option && form.content == Content::recentCalls)
      parts.emplace_back(part(form));
  return parts;
}

std::string_view optionOf(const OutputForm& form) { return form.option; }
std::string_view helpOf(const OutputForm& form) { return form.help; }

// What the usage shows of a form's option: the option and its value.
std::string withValue(const OutputForm& form) {
  return std::string(form.option) + " " + std::string(form.value);
}

// Whether the command line names a file of the list.
bool namesAList(const CommandLine& line) {
  return std::any_of(line.paths.begin(), line.paths.end(), [](const auto& path) {
    return formOf(path.first).content == Content::recentCalls;
  });
}

CommandLine usage(std::string error) {
  CommandLine line;
  line.usageError = std::move(error);
  return line;
}

CommandLine parse(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.request = Request::run;
  std::set<std::string> given;
  auto word = arguments.begin();
  const auto end = arguments.end();
  while (word != end && (word->starts_with('-') || isHelp(*word))) {
    const std::string& option = *word++;
    if (option == "--") break;
    if (isHelp(option) || option == "--version") {
      if (arguments.size() != 1) return usage(option + " takes no other argument");
      line.request = isHelp(option) ? Request::help : Request::version;
      return line;
    }
    const OutputForm* form = formOfOption(option);
    if (option != "--check" && option != "--recent" && option != "--node" && !form)
      return usage("unknown option " + inQuotes(option));
    if (!given.insert(option).second) return usage(option + " is given twice");
    if (option == "--check") {
      line.request = Request::check;
      continue;
    }

    const bool node = option == "--node";
    std::string needs = option + (form   ? " needs a file's path"
                                  : node ? " needs a node number, 1 to 8"
                                         : " needs a number of calls, 1 to 99");
    if (word == end) return usage(needs);
    const std::string& value = *word++;
    std::size_t count = recentCount(value);
    // A path that begins with "-" is most likely the next option where the
    // path was left out; a file of such a name is reached as "./-name".
    bool good = form   ? !value.empty() && !value.starts_with('-')
                : node ? nodeNumber(value) != 0
                       : count != 0;
    if (!good) return usage(needs.append(", not ").append(inQuotes(value)));
    if (form)
      line.paths[form->kind] = value;
    else if (node)
      line.node = nodeNumber(value);
    else
      line.recent = count;
  }

  line.callerLogName = callerLogNameOf(word, end);
  if (line.callerLogName.empty()) return usage("no caller log named");
  if (given.count("--recent") && !namesAList(line))
    return usage("--recent needs " + joined(ofTheList(optionOf), "or") +
                 ", which name the list's files");
  line.callerLogKey = callerLogKeyOf(line.callerLogName);
  return line;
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

// A paragraph of the help, filled as the others are, and the empty line
// after it.
std::string paragraph(std::string_view text) {
  constexpr std::size_t kHelpWidth = 73;
  std::vector<std::string> words;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, blank - at));
    at = blank + 1;
  }
  return filled(words, "", "", kHelpWidth) + "\n";
}

// The number as a word, for the few forms a list has.
std::string numberWord(std::size_t n) {
  constexpr std::string_view kWords[] = {"no", "one", "two", "three", "four", "five", "six"};
  return n < std::size(kWords) ? std::string(kWords[n]) : std::to_string(n);
}

constexpr std::string_view kHelpStart =
    "\n"
    "Reads the BBS caller log CALLER-LOG, takes the last call (the lines after\n"
    "the last line starting with \"*****\"), rewrites the monochrome and ANSI\n"
    "last-caller bulletins named in zemvar.cfg and adds an entry for the call\n"
    "to zemvar.log. zemvar.cfg, zemvar.log and the work file zemvar.dat are\n"
    "in the working directory. File names are matched ignoring letter case.\n"
    "\n"
    "Options come before CALLER-LOG, in any order. The first argument that\n"
    "does not begin with \"-\" and all after it, joined with single blanks,\n"
    "name the caller log; \"--\" ends the options, for a name that begins\n"
    "with \"-\".\n"
    "\n"
    "--check reads zemvar.cfg and CALLER-LOG as a run would, writes nothing,\n"
    "and reports on standard output what it found: each configuration line,\n"
    "the caller log's lines and line ends, every field of the last call, the\n"
    "calls the list would hold and leave out, and what a run would do now;\n"
    "lines starting \"warning:\" say what to fix, and lines starting \"error:\"\n"
    "each problem that would make a run fail.\n"
    "\n";

constexpr std::string_view kHelpEnd =
    "--help and -h (on Windows also /?) show this help, --version the\n"
    "version; each stands alone.\n"
    "\n"
    "Exit status: 0 done (for --check: a run would succeed), 1 failed or\n"
    "would fail (the reason is on standard error), 2 wrong usage (the reason\n"
    "and the usage are on standard error, and nothing is read or written);\n"
    "a run stopped by Ctrl-C, SIGTERM or SIGHUP ends by that signal (130 in\n"
    "the shell for Ctrl-C).\n"
    "\n"
    "The whole reference, with the caller-log lines zemvar reads: man zemvar\n";

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line = parse(arguments);
  if (line.request == Request::usage && !arguments.empty())
    line.usageError += carriageReturnHint(arguments.back());
  return line;
}

std::string usageText() {
  // As wide as it has always been, so that its first line keeps every
  // option of the forms it was written for.
  constexpr std::size_t kUsageWidth = 84;
  std::vector<std::string> words = {"[--check]", "[--node N]", "[--recent N]"};
  for (const OutputForm& form : kOutputForms)
    if (form.naming == Naming::option) words.push_back("[" + withValue(form) + "]");
  words.insert(words.end(), {"[--]", "CALLER-LOG"});
  return filled(words, "usage: zemvar ", std::string(14, ' '), kUsageWidth) +
         "       zemvar --help | -h | --version\n";
}

std::string helpText() {
  std::string text(kHelpStart);
  text += paragraph(
      "--node N, N from 1 to 8, takes node N's last call instead of the log's last call, for a "
      "caller log that several nodes share: the last call with a line that holds \"baud on "
      "Node N\" (or, for a call without a connect line, whose separator line holds \"Node "
      "N\"), up to the next separator line.");
  // The forms of the list share one paragraph, and --recent with them.
  const std::vector<std::string> options = ofTheList(withValue);
  text +=
      paragraph(joined(options, "and") + " also write the list of the last calls, newest first, " +
                joined(ofTheList(helpOf), "and") +
                "; --recent N sets how many calls it holds, 1 to 99 (10 when not given), "
                "and needs one of the " +
                numberWord(options.size()) +
                ". A call counts once it has its logoff line; the sysop's own calls are "
                "left out where line 5 of zemvar.cfg is N.");
  // Each other form's option, a paragraph of its own.
  for (const OutputForm& form : kOutputForms)
    if (form.naming == Naming::option && form.content == Content::lastCall)
      text += paragraph(withValue(form) + " " + std::string(form.help));
  return text.append(kHelpEnd);
}

}  // namespace zemvar

#include "run/command_line.h"

#include <algorithm>
#include <set>
#include <string>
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
    if (option != "--check" && option != "--recent" && option != "--recent-mono" &&
        option != "--recent-ansi")
      return usage("unknown option " + inQuotes(option));
    if (!given.insert(option).second) return usage(option + " is given twice");
    if (option == "--check") {
      line.request = Request::check;
      continue;
    }

    std::string needs = option + (option == "--recent" ? " needs a number of calls, 1 to 99"
                                                       : " needs a file's path");
    if (word == end) return usage(needs);
    const std::string& value = *word++;
    std::size_t count = recentCount(value);
    // A path that begins with "-" is most likely the next option where the
    // path was left out; a file of such a name is reached as "./-name".
    bool good = option == "--recent" ? count != 0 : !value.empty() && !value.starts_with('-');
    if (!good) return usage(needs.append(", not ").append(inQuotes(value)));
    if (option == "--recent")
      line.recent.count = count;
    else
      (option == "--recent-mono" ? line.recent.monoPath : line.recent.ansiPath) = value;
  }

  line.callerLogName = callerLogNameOf(word, end);
  if (line.callerLogName.empty()) return usage("no caller log named");
  if (given.count("--recent") && line.recent.monoPath.empty() && line.recent.ansiPath.empty())
    return usage("--recent needs --recent-mono or --recent-ansi, which name the list's files");
  line.callerLogKey = callerLogKeyOf(line.callerLogName);
  return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line = parse(arguments);
  if (line.request == Request::usage && !arguments.empty())
    line.usageError += carriageReturnHint(arguments.back());
  return line;
}

}  // namespace zemvar

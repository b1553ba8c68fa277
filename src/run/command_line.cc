#include "run/command_line.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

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

CommandLine usage(std::string error) {
  CommandLine line;
  line.usageError = std::move(error);
  return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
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
    if (option != "--check") return usage("unknown option \"" + option + "\"");
    if (!given.insert(option).second) return usage(option + " is given twice");
    line.request = Request::check;
  }

  line.callerLogName = callerLogNameOf(word, end);
  if (line.callerLogName.empty()) return usage("no caller log named");
  line.callerLogKey = callerLogKeyOf(line.callerLogName);
  return line;
}

}  // namespace zemvar

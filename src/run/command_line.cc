#include "run/command_line.h"

#include <algorithm>

namespace zemvar {
namespace {

// The caller log's name as typed: the words joined with single blanks, the
// leading blanks removed.
std::string callerLogNameOf(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (&word != &words.front()) text += ' ';
    text += word;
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

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1) {
    if (arguments[0] == "--help" || arguments[0] == "-h") return {Request::help, {}, {}};
    if (arguments[0] == "--version") return {Request::version, {}, {}};
  }
  Request request = Request::run;
  std::vector<std::string> words = arguments;
  if (!words.empty() && words.front() == "--check") {
    request = Request::check;
    words.erase(words.begin());
  }
  std::string name = callerLogNameOf(words);
  if (name.empty()) return {Request::usage, {}, {}};
  return {request, name, callerLogKeyOf(name)};
}

}  // namespace zemvar

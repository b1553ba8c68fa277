#include "run/command_line.h"

#include <algorithm>

namespace zemvar {

std::string readCallerLogName(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) text += ' ';
    text += argument;
  }
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string readCallerLogPath(const std::vector<std::string>& arguments) {
  std::string text = readCallerLogName(arguments);
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return text;
}

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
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
  std::string path = readCallerLogPath(words);
  if (path.empty()) return {Request::usage, {}, {}};
  return {request, path, readCallerLogName(words)};
}

}  // namespace zemvar

#include "run/command_line.h"

#include <gtest/gtest.h>

namespace zemvar {
namespace {

std::string shown(const std::vector<std::string>& arguments) {
  std::string line = "zemvar";
  for (const std::string& argument : arguments) line += " [" + argument + "]";
  return line;
}

TEST(CommandLine, NameIsTheWholeRestAndItsKeyIsItUpperCased) {
  struct Case {
    std::vector<std::string> arguments;
    std::string name, key;
  } cases[] = {
      {{"   c:\\bbs\\caller.2"}, "c:\\bbs\\caller.2", "C:\\BBS\\CALLER.2"},
      {{"c:\\bbs\\caller.2", "extra"}, "c:\\bbs\\caller.2 extra", "C:\\BBS\\CALLER.2 EXTRA"},
      {{"  c:\\bbs\\caller.2", "extra "}, "c:\\bbs\\caller.2 extra ", "C:\\BBS\\CALLER.2 EXTRA "},
      {{"\t/bbs/x"}, "\t/bbs/x", "\t/BBS/X"},
      {{"", "", "a"}, "a", "A"},
      {{"a", "", "b"}, "a  b", "A  B"},
      {{"\xe4z9-_"}, "\xe4z9-_", "\xe4Z9-_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.request, Request::run);
    EXPECT_EQ(line.callerLogName, c.name);
    EXPECT_EQ(line.callerLogKey, c.key);
  }
}

TEST(CommandLine, OptionsComeBeforeTheCallerLogInAnyOrder) {
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::string name;
  } cases[] = {
      {{"--check", "caller.log"}, Request::check, "caller.log"},
      {{"--check", " a", "b"}, Request::check, "a b"},
      // From the caller log on, every argument is part of its name.
      {{"caller.log", "--check"}, Request::run, "caller.log --check"},
      {{"x", "--chek", "-V"}, Request::run, "x --chek -V"},
      // An argument that begins with a blank is no option.
      {{" --check", "x"}, Request::run, "--check x"},
      {{"--", "-calls.log"}, Request::run, "-calls.log"},
      {{"--check", "--", "--check"}, Request::check, "--check"},
      {{"--", "--"}, Request::run, "--"},
      {{"--help"}, Request::help, ""},
      {{"-h"}, Request::help, ""},
      {{"--version"}, Request::version, ""},
#ifdef _WIN32
      {{"/?"}, Request::help, ""},
#else
      {{"/?"}, Request::run, "/?"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.request, c.request) << line.usageError;
    EXPECT_EQ(line.callerLogName, c.name);
  }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  const std::string noLog = "no caller log named";
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{}, noLog},
      {{"   "}, noLog},
      {{"", " "}, noLog},
      {{"--check"}, noLog},
      {{"--check", "  "}, noLog},
      {{"--"}, noLog},
      {{"--chek", "X"}, "unknown option \"--chek\""},
      {{"-V"}, "unknown option \"-V\""},
      {{"-", "x"}, "unknown option \"-\""},
      {{"--check=X"}, "unknown option \"--check=X\""},
      {{"--help", "foo"}, "--help takes no other argument"},
      {{"--check", "-h"}, "-h takes no other argument"},
      {{"--version", "--check"}, "--version takes no other argument"},
#ifdef _WIN32
      {{"/?", "x"}, "/? takes no other argument"},
#endif
      {{"--check", "--check", "x"}, "--check is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.request, Request::usage);
    EXPECT_EQ(line.usageError, c.error);
  }
}

}  // namespace
}  // namespace zemvar

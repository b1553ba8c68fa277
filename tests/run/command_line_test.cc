#include "run/command_line.h"

#include <gtest/gtest.h>

namespace zemvar {
namespace {

TEST(CommandLine, KeyIsTheWholeTextUpperCased) {
  struct Case {
    std::vector<std::string> arguments;
    std::string key;
  } cases[] = {
      {{"   c:\\bbs\\caller.2"}, "C:\\BBS\\CALLER.2"},
      {{"c:\\bbs\\caller.2", "extra"}, "C:\\BBS\\CALLER.2 EXTRA"},
      {{"/bbs/caller.log "}, "/BBS/CALLER.LOG "},
      {{"\t/bbs/x"}, "\t/BBS/X"},
      {{"", "", "a"}, "A"},
      {{"\xe4z9-_"}, "\xe4Z9-_"},
  };
  for (const auto& c : cases) {
    CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.request, Request::run);
    EXPECT_EQ(line.callerLogKey, c.key);
  }
  // Messages name the log as typed, leading blanks gone.
  EXPECT_EQ(parseCommandLine({"  c:\\bbs\\caller.2", "extra "}).callerLogName,
            "c:\\bbs\\caller.2 extra ");
}

TEST(CommandLine, OnlyAFirstArgumentOfExactlyCheckAsksForTheCheck) {
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::string key, name;
  } cases[] = {
      {{"--check", "caller.log"}, Request::check, "CALLER.LOG", "caller.log"},
      {{"--check", " a", "b"}, Request::check, "A B", "a b"},
      {{"--check", "--check"}, Request::check, "--CHECK", "--check"},
      {{"caller.log", "--check"}, Request::run, "CALLER.LOG --CHECK", "caller.log --check"},
      {{" --check", "x"}, Request::run, "--CHECK X", "--check x"},
      {{"--check"}, Request::usage, "", ""},
      {{"--check", "  "}, Request::usage, "", ""},
  };
  for (const auto& c : cases) {
    CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.request, c.request) << c.name;
    EXPECT_EQ(line.callerLogKey, c.key);
    EXPECT_EQ(line.callerLogName, c.name);
  }
}

TEST(CommandLine, EmptyHelpAndVersion) {
  EXPECT_EQ(parseCommandLine({}).request, Request::usage);
  EXPECT_EQ(parseCommandLine({"   "}).request, Request::usage);
  EXPECT_EQ(parseCommandLine({"", " "}).request, Request::usage);
  EXPECT_EQ(parseCommandLine({"--help"}).request, Request::help);
  EXPECT_EQ(parseCommandLine({"-h"}).request, Request::help);
  EXPECT_EQ(parseCommandLine({"--version"}).request, Request::version);
  EXPECT_EQ(parseCommandLine({"--help", "x"}).request, Request::run);
}

}  // namespace
}  // namespace zemvar

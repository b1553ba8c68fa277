#include "run/command_line.h"

#include <gtest/gtest.h>

namespace zemvar {
namespace {

TEST(CommandLine, PathIsTheWholeTextUpperCased) {
  struct Case {
    std::vector<std::string> arguments;
    std::string path;
  } cases[] = {
      {{"   c:\\bbs\\caller.2"}, "C:\\BBS\\CALLER.2"},
      {{"c:\\bbs\\caller.2", "extra"}, "C:\\BBS\\CALLER.2 EXTRA"},
      {{"/bbs/caller.log "}, "/BBS/CALLER.LOG "},
      {{"\t/bbs/x"}, "\t/BBS/X"},
      {{"", "", "a"}, "A"},
      {{"\xe4z9-_"}, "\xe4Z9-_"},
  };
  for (const auto& c : cases) {
    CommandLine line = readCommandLine(c.arguments);
    EXPECT_EQ(line.request, Request::run);
    EXPECT_EQ(line.callerLogPath, c.path);
  }
}

TEST(CommandLine, EmptyHelpAndVersion) {
  EXPECT_EQ(readCommandLine({}).request, Request::usage);
  EXPECT_EQ(readCommandLine({"   "}).request, Request::usage);
  EXPECT_EQ(readCommandLine({"", " "}).request, Request::usage);
  EXPECT_EQ(readCommandLine({"--help"}).request, Request::help);
  EXPECT_EQ(readCommandLine({"-h"}).request, Request::help);
  EXPECT_EQ(readCommandLine({"--version"}).request, Request::version);
  EXPECT_EQ(readCommandLine({"--help", "x"}).request, Request::run);
}

}  // namespace
}  // namespace zemvar

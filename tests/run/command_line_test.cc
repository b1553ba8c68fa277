/*
 * Checks how an argument list becomes a request, a caller log name with its key, and option
 * values, or else a usage error with its exact text. Most tests are tables: a row's arguments go
 * through parseCommandLine and the CommandLine it returns is compared with the row's expected
 * values. The test of output paths builds its arguments from kOutputForms instead. Rows share no
 * state, so their order is free. They name files and directories that nothing here creates, so
 * parsing must work on the text alone.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run/outputs.h"

namespace zemvar {
namespace {

// Puts brackets round each argument, so that a failed row's trace tells {"a", "", "b"}, shown as
// "zemvar [a] [] [b]", from {"a", "b"}.
std::string shown(const std::vector<std::string>& arguments) {
  std::string line = "zemvar";
  for (const std::string& argument : arguments) line += " [" + argument + "]";
  return line;
}

// The name reads as the arguments joined by one blank each, without the leading blanks but with
// the trailing ones: {"", "", "a"} gives "a", while {"a", "", "b"} keeps both blanks inside. A tab
// is no blank here and stays. The key changes only a to z, so the byte E4 is the same in both.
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

// Options end at the first argument that is not one, or at "--", which is itself dropped and lets
// a name begin with "-". In {"--check", "--", "--check"} the first sets the request and the last
// is the caller log.
TEST(CommandLine, OptionsComeBeforeTheCallerLogInAnyOrder) {
  // The list's size and files; an empty path is a file not named.
  struct List {
    // What the parser must give when --recent is absent, so rows without a list of their own
    // expect 10 and no paths.
    std::size_t count = 10;
    std::string monoPath;
    std::string ansiPath;
  };
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::string name;
    List recent = {};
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
      {{"--recent-mono", "L.BBS", "caller.log"}, Request::run, "caller.log", {10, "L.BBS", ""}},
      {{"--recent-ansi", "my list.ans", "--check", "--recent", "99", "caller.log"},
       Request::check,
       "caller.log",
       {99, "", "my list.ans"}},
      {{"--check", "--recent", "1", "--recent-mono", "m", "--recent-ansi", "a", "--", "-x"},
       Request::check,
       "-x",
       {1, "m", "a"}},
      {{"--recent", "07", "--recent-ansi", "a", "x"}, Request::run, "x", {7, "", "a"}},
      // A long option's value after "=", where a path may begin with "-",
      // and where everything after the first "=" is the value.
      {{"--recent=5", "--recent-mono=my list.bbs", "--check", "x"},
       Request::check,
       "x",
       {5, "my list.bbs", ""}},
      {{"--recent-ansi=-a.ans", "--recent-mono==m", "x"}, Request::run, "x", {10, "=m", "-a.ans"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.request, c.request) << line.usageError;
    EXPECT_EQ(line.callerLogName, c.name);
    // Looks before it reads, since at() throws for a kind that has no entry. An absent path and an
    // empty one therefore compare alike here.
    auto path = [&](OutputKind kind) {
      return line.paths.count(kind) ? line.paths.at(kind) : std::string();
    };
    EXPECT_EQ(line.recent, c.recent.count);
    EXPECT_EQ(path(OutputKind::monoList), c.recent.monoPath);
    EXPECT_EQ(path(OutputKind::ansiList), c.recent.ansiPath);
    // No row above gives --node, and 0, outside the range 1 to 8, is how the parser says so.
    EXPECT_EQ(line.node, 0);
  }
}

// Each output form's option takes its path as the next argument and after
// "=", so that a form added to the table needs no code of its own here.
TEST(CommandLine, EveryOutputOptionTakesItsPathEitherWay) {
  for (const OutputForm& form : kOutputForms) {
    // Forms named in another way have no option to pass on the command line.
    if (form.naming != Naming::option) continue;
    const std::string option(form.option);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{option, "out.x", "caller.log"},
          std::vector<std::string>{option + "=out.x", "caller.log"}}) {
      SCOPED_TRACE(shown(arguments));
      CommandLine line = parseCommandLine(arguments);
      EXPECT_EQ(line.request, Request::run) << line.usageError;
      // The whole map is compared, so a path stored under the wrong kind, or under a second one as
      // well, fails too.
      EXPECT_EQ(line.paths, (std::map<OutputKind, std::string>{{form.kind, "out.x"}}));
      EXPECT_EQ(line.callerLogName, "caller.log");
    }
  }
}

// The node may come before or after other options. In the third row the "--node" behind "--" is
// the caller log's name, so the 5 stands.
TEST(CommandLine, NodeIsOneDigitFromOneToEight) {
  struct Case {
    std::vector<std::string> arguments;
    int node;
  } cases[] = {
      {{"--node", "1", "caller.log"}, 1},
      {{"--check", "--node", "8", "--recent-mono", "m", "x"}, 8},
      {{"--recent-ansi", "a", "--node", "5", "--", "--node"}, 5},
      {{"--node=3", "x"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    CommandLine line = parseCommandLine(c.arguments);
    // The rows mix plain runs with --check, so this asks only that none is refused.
    EXPECT_NE(line.request, Request::usage) << line.usageError;
    EXPECT_EQ(line.node, c.node);
  }
}

// The directory is the argument after -C as it stands, blanks and backslashes kept, and empty
// without the option. Unlike the long options, -C has no form with "=": "-C=bbs" is an unknown
// option.
TEST(CommandLine, DashCNamesTheDirectoryToWorkIn) {
  struct Case {
    std::vector<std::string> arguments;
    std::string directory;
  } cases[] = {
      {{"x"}, ""},
      {{"-C", "/srv/bbs", "x"}, "/srv/bbs"},
      {{"--check", "-C", "C:\\BBS\\ZEMVAR", "--node", "2", "x"}, "C:\\BBS\\ZEMVAR"},
      {{"-C", "my bbs", "--", "-C"}, "my bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    CommandLine line = parseCommandLine(c.arguments);
    EXPECT_NE(line.request, Request::usage) << line.usageError;
    EXPECT_EQ(line.directory, c.directory);
  }
}

// The message for a missing log adds what an option took only if the last option, with at most a
// "--" after it, took the next argument as its path, since that may have been meant as the caller
// log. After "=", or with --check following, noLog stands alone.
TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  const std::string noLog = "no caller log named";
  // A refused value is added to this text, as in ', not "100"'; with nothing after the option the
  // text ends here. A leading zero is allowed: "07" gives 7 in the options test.
  const std::string count = "--recent needs a number of calls, 1 to 99";
  // Stricter than --recent: exactly one digit, so "01" is refused although its number is in range.
  const std::string node = "--node needs a node number, 1 to 8";
  struct Case {
    std::vector<std::string> arguments;
    // The full text, so a change of wording in the parser must be made here as well. Both
    // spellings of an option count together: "--recent=5" followed by "--recent", "6" is given
    // twice.
    std::string error;
  } cases[] = {
      {{}, noLog},
      {{"   "}, noLog},
      {{"", " "}, noLog},
      {{"--check"}, noLog},
      {{"--check", "  "}, noLog},
      {{"--"}, noLog},
      {{"--recent-mono", "caller.log"}, noLog + "; --recent-mono took \"caller.log\" as its path"},
      {{"--json-log=x", "--recent-ansi", "y", "--"},
       noLog + "; --recent-ansi took \"y\" as its path"},
      {{"--recent-mono", "m", "--check"}, noLog},
      {{"--recent-mono=m"}, noLog},
      {{"--chek", "X"}, "unknown option \"--chek\""},
      {{"-V"}, "unknown option \"-V\""},
      {{"-", "x"}, "unknown option \"-\""},
      {{"--check=X"}, "--check takes no value, not \"X\""},
      {{"--check=", "x"}, "--check takes no value, not \"\""},
      // Only the whole name, and only a long option's, takes "=".
      {{"--rec=5", "--recent-mono", "m", "x"}, "unknown option \"--rec=5\""},
      {{"--recent-mon=m", "x"}, "unknown option \"--recent-mon=m\""},
      {{"-h=x"}, "unknown option \"-h=x\""},
      {{"--recent=", "--recent-mono", "m", "x"}, count + ", not \"\""},
      {{"--recent=0", "--recent-mono", "m", "x"}, count + ", not \"0\""},
      {{"--recent-mono=", "x"}, "--recent-mono needs a file's path, not \"\""},
      {{"--node=9", "x"}, node + ", not \"9\""},
      {{"--recent=5", "--recent", "6", "--recent-mono", "m", "x"}, "--recent is given twice"},
      {{"--recent-ansi", "a", "--recent-ansi=b", "x"}, "--recent-ansi is given twice"},
      {{"--help", "foo"}, "--help takes no other argument"},
      {{"--check", "-h"}, "-h takes no other argument"},
      {{"--version", "--check"}, "--version takes no other argument"},
#ifdef _WIN32
      {{"/?", "x"}, "/? takes no other argument"},
#endif
      {{"--check", "--check", "x"}, "--check is given twice"},
      {{"--recent", "5", "--recent", "6", "--recent-mono", "m", "x"}, "--recent is given twice"},
      {{"--recent-mono", "a", "--recent-mono", "b", "x"}, "--recent-mono is given twice"},
      {{"--recent"}, count},
      {{"--recent", "0", "--recent-mono", "m", "x"}, count + ", not \"0\""},
      {{"--recent", "100", "--recent-mono", "m", "x"}, count + ", not \"100\""},
      {{"--recent", "x", "--recent-mono", "m", "x"}, count + ", not \"x\""},
      {{"--recent", "-5", "--recent-mono", "m", "x"}, count + ", not \"-5\""},
      {{"--recent", " 5", "--recent-mono", "m", "x"}, count + ", not \" 5\""},
      {{"--recent", "", "--recent-mono", "m", "x"}, count + ", not \"\""},
      {{"--recent-mono"}, "--recent-mono needs a file's path"},
      {{"--recent-ansi", "", "x"}, "--recent-ansi needs a file's path, not \"\""},
      {{"--recent-ansi", "--check", "x"}, "--recent-ansi needs a file's path, not \"--check\""},
      {{"--recent", "5", "caller.log"},
       "--recent needs --recent-mono, --recent-ansi, --recent-json or --recent-html, which name "
       "the list's files"},
      {{"--node"}, node},
      {{"--node", "", "x"}, node + ", not \"\""},
      {{"--node", "0", "x"}, node + ", not \"0\""},
      {{"--node", "9", "x"}, node + ", not \"9\""},
      {{"--node", "x", "y"}, node + ", not \"x\""},
      {{"--node", "01", "x"}, node + ", not \"01\""},
      {{"--node", " 1", "x"}, node + ", not \" 1\""},
      {{"--node", "1", "--node", "2", "x"}, "--node is given twice"},
      {{"-C"}, "-C needs a directory"},
      {{"-C", "", "x"}, "-C needs a directory, not \"\""},
      {{"-C", "--check", "x"}, "-C needs a directory, not \"--check\""},
      {{"-C=bbs", "x"}, "unknown option \"-C=bbs\""},
      {{"-C", "a", "-C", "b", "x"}, "-C is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    CommandLine line = parseCommandLine(c.arguments);
    // An option recognised earlier does not outlast an error: {"--help", "foo"} must end as usage,
    // not help.
    EXPECT_EQ(line.request, Request::usage);
    EXPECT_EQ(line.usageError, c.error);
  }
}

}  // namespace
}  // namespace zemvar

// Runs "zemvar --check" (the built program) on scratch BBS directories: what
// it reports, what it warns about, that a run then does what it foretold,
// and that it leaves every byte as it was. The failures it foretells are
// checked beside the run's own, in the bad-input table of zemvar_test.cc.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef ZEMVAR_HAVE_LINUX_XATTR
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"
#include "run/bbs_fixture.h"
#include "sample_bbs.h"
#include "system_text.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::Outcome;
using test::readFile;
using test::snapshot;
using test::writeFile;

using test::kSampleCall;

// Fixture for the tests below: bbs is the scratch directory the program runs in, and file() gives
// a path inside it. A test changes the configuration, the caller log or the outputs, takes a
// snapshot, runs the program with --check and compares its report, its exit status and a second
// snapshot. Where a run follows, it uses the same directory, so that the report is held against
// what the run really does. The order matters: the run writes files, so the second snapshot has to
// be taken before it.
class Check : public test::SampleBbs {
 public:
  // The sample BBS with an old monochrome bulletin and an old activity log.
  void freshBbs() override {
    // The base class goes first: the two files below are laid over the directory it prepares.
    SampleBbs::freshBbs();
    // Only the monochrome bulletin is there beforehand; bull/LASTCALL.ANS is not. One report thus
    // shows both wordings, "would replace it" and "would create it". WhatARunGetsThroughWrongly
    // also needs the ANSI bulletin to be absent, since it takes that file's existence after a run
    // as the sign that the call was published.
    writeFile(file("bull/LASTCALL.BBS"), "old mono");
    // Nine bytes, seven letters and blanks and a CR LF: the 9u in the size that
    // ReportsAGoodDirectoryAndChangesNothing expects of the log after a run. Change the two
    // together.
    writeFile(file("zemvar.log"), "old log\r\n");
  }
};

// The warning that begins the report of a check as root.
#ifdef _WIN32
const std::string kRootWarning;
#else
// Empty for an ordinary user, so that an expected report can start with it whoever runs the tests.
// It holds for a program started directly, which has the rights of the test process; a case
// started through a launcher as another user gets no such warning.
const std::string kRootWarning =
    geteuid() != 0 ? ""
                   : "warning: this check runs as root, who may write where the BBS's user may "
                     "not: what it says of rights holds for root, and a run as that user may fail "
                     "where it passes\n";
#endif

// How the report names the caller log found under another letter case: on
// Windows the system finds it, and the name stays as given.
#ifdef _WIN32
const std::string kFoundAsCallerLog;
#else
// The tests that use this give the program "CALLER.LOG", while the file on disk is "caller.log".
// Tests that give the name in lower case see no such note in the report.
const std::string kFoundAsCallerLog = " (found as \"caller.log\")";
#endif

// Compares the complete report as one string, so that a line added, dropped or moved fails the
// test, then runs the program without --check on the same directory and looks for the files the
// last sentence promised.
TEST_F(Check, ReportsAGoodDirectoryAndChangesNothing) {
  // Taken before the program starts and compared after the check, but before the run, which does
  // change the directory.
  auto before = snapshot(bbs);
  Outcome check = test::runProgram(bbs, {"--check", "CALLER.LOG"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(
      check.out,
      kRootWarning +
          "Configuration \"zemvar.cfg\":\n"
          "  line 1, not used: \"ZEMVAR\"\n"
          "  line 2, the sysop's name: \"SYSOP\"\n"
          "  line 3, the monochrome bulletin: \"bull/LASTCALL.BBS\"\n"
          "    exists; its folder \"bull\" is writable by this user\n"
          "    a run would replace it with a new file renamed over it\n"
          "  line 4, the ANSI bulletin: \"bull/LASTCALL.ANS\"\n"
          "    does not exist yet; its folder \"bull\" is writable by this user\n"
          "    a run would create it\n"
          "  line 5, the sysop's own calls: \"N\": skipped, with no bulletins and no log entry\n"
          "  line 6, the activity log: \"Y\": an entry is added to zemvar.log\n"
          "Caller log \"CALLER.LOG\"" +
          kFoundAsCallerLog +
          ":\n"
          "  334 bytes; line ends: CR LF\n"
          "  13 lines, 1 call (lines starting with \"*****\")\n"
          "Last call: lines 4 to 13, after the separator on line 3\n"
          "  caller's name:        \"ADA LOVELACE\"\n"
          "  date:                 \"12-22-26\"\n"
          "  logon time:           \"14:02\"\n"
          "  logoff time:          \"14:35\"\n"
          "  speed:                \"14400\"\n"
          "  node:                 \"2\"\n"
          "  terminal mode:        \"ANSI\"\n"
          "  new user:             Yes\n"
          "  dropped carrier:      Yes\n"
          "  exceeded time:        No\n"
          "  keyboard time-out:    No\n"
          "  incorrect passwords:  0\n"
          "  sysop paged:          0\n"
          "  bulletins read:       1\n"
          "  uploads:              1\n"
          "  downloads:            2\n"
          "  messages posted:      0\n"
          "  doors entered:        0\n"
          "  door bulletins read:  1\n"
          "  never set, written as NUL bytes: none\n"
          "  sysop rule: \"SYSOP\" does not occur in the caller's name\n"
          "A run now would write both bulletins and add an entry to zemvar.log.\n");
  // The bulletin that did not exist must still be missing, and the old bulletin and the old log
  // must still hold their old bytes.
  EXPECT_EQ(snapshot(bbs), before);

  // What it foretold.
  Outcome run = test::runProgram(bbs, {"CALLER.LOG"});
  // The run gets the same argument as the check, without --check; the sizes below show that each
  // bulletin was replaced whole or created.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(file("bull/LASTCALL.BBS")).size(), test::kMonoBulletinBytes);
  EXPECT_EQ(readFile(file("bull/LASTCALL.ANS")).size(), test::kAnsiBulletinBytes);
  // The old nine bytes plus one entry: the entry is added at the end of the log and does not take
  // the place of what was there.
  EXPECT_EQ(readFile(file("zemvar.log")).size(), 9u + test::kLogEntryBytes);
}

// With --node, the check reports the call that node's run takes, and where
// the log's last call is another node's, or one in progress, that a run
// without --node would publish that one; the rest of its report is that of
// the log up to the node's call.
TEST_F(Check, WithANodeReportsItsCallAndWhatARunWithoutWouldTake) {
  const std::string later[] = {
      "***** Node 3 ****\r\nCarrier    22:30  at 2400 baud on Node 3\r\n",
      "***** Node 1 ****\r\nCarrier    22:31  at 2400 baud on Node 1\r\n"
      "GRACE HOPPER logged off at 12-22-26 22:50 \r\n",
  };
  const std::string inProgress =
      ", and is still in progress: no line of it holds \"logged off at\"";
  // In the same order as later[]: said[i] is what the report holds when later[i] ends the log. The
  // two differ only in the remark that the call is still in progress.
  const std::string said[] = {
      "Node 2's last call: lines 4 to 13, after the separator on line 3\n"
      "  the log's last call, after the separator on line 14, is not node 2's" +
          inProgress + "; a run without --node would publish that call instead\n",
      "Node 2's last call: lines 4 to 13, after the separator on line 3\n"
      "  the log's last call, after the separator on line 14, is not node 2's; a run without "
      "--node would publish that call instead\n",
  };
  // The report on the unchanged sample log, without --node, is the model for the expected ones. It
  // has to be made before the loop overwrites caller.log.
  Outcome alone = test::runProgram(bbs, {"--check", "CALLER.LOG"});
  // Has to stop the test: without a good report the searches below find nothing, and
  // std::string::replace throws when it is given npos as its position.
  ASSERT_EQ(alone.status, 0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(later[i]);
    writeFile(file("caller.log"), test::kSampleLog + later[i]);
    auto before = snapshot(bbs);
    Outcome check = test::runProgram(bbs, {"--check", "--node", "2", "CALLER.LOG"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    // Three places of the model report change: the line on the last call, the size of the log and
    // its counts. The rest must stay word for word, which shows that the longer log does not alter
    // the fields of node 2's call.
    std::string expected = alone.out;
    const std::string lastCall = "Last call: lines 4 to 13, after the separator on line 3\n";
    expected.replace(expected.find(lastCall), lastCall.size(), said[i]);
    // The size covers the whole file and not only the part up to node 2's call: 334 + 61 = 395
    // bytes with the first text, 334 + 105 = 439 with the second.
    const std::string size = std::to_string(test::kSampleLog.size() + later[i].size()) + " bytes";
    expected.replace(expected.find("334 bytes"), 9, size);
    // The lines are counted to the end of the file too: 13 + 2 = 15 with the call in progress,
    // which has two lines, and 13 + 3 = 16 with the one that ended. Either way there are 2 calls.
    const std::string counts = std::to_string(13 + (i == 0 ? 2 : 3)) + " lines, 2 calls";
    // 16 is the length of "13 lines, 1 call"; the explanation in brackets after it stays as it is
    // in the model.
    expected.replace(expected.find("13 lines, 1 call"), 16, counts);
    EXPECT_EQ(check.out, expected);
    EXPECT_EQ(snapshot(bbs), before);
  }
}

// A folder whose name the system refuses: the check tells why in the words
// the run's message gives, the system's own.
// The outputs for the web and other programs: each where the options name
// it, and how a run would write it, which the run then does.
TEST_F(Check, ReportsTheOutputsForTheWebAndProgramsAsARunWritesThem) {
  // The JSON log exists but is empty, so the report says that it exists, and what the file holds
  // after the run is that run's entry alone.
  writeFile(file("calls.jsonl"), "");
  // An old page, for the "would replace it" wording, next to LAST.JSON, which is not there yet and
  // gets the "would create it" wording.
  writeFile(file("bull/LAST.HTM"), "old page");
  const auto before = snapshot(bbs);
  const std::vector<std::string> options = {"--recent-json", "LAST.JSON",  "--recent-html",
                                            "bull/LAST.HTM", "--json-log", "calls.jsonl",
                                            "caller.log"};
  // The same options with --check put before them, so that check and run differ in nothing else.
  std::vector<std::string> check = options;
  check.insert(check.begin(), "--check");
  Outcome checked = test::runProgram(bbs, check);
  EXPECT_EQ(checked.status, 0) << checked.err;
  const std::size_t list = checked.out.find("Recent-callers list");
  // The positions found here cut the report into pieces below. They are asserted because substr
  // throws when it is given npos as its start.
  ASSERT_NE(list, std::string::npos) << checked.out;
  const std::size_t calls = checked.out.find("  would hold 1 call", list);
  const std::size_t others = checked.out.find("Other outputs", list);
  ASSERT_NE(calls, std::string::npos) << checked.out;
  ASSERT_NE(others, std::string::npos) << checked.out;
  // The piece from the heading of the list up to the line on the calls it would hold: only the
  // destinations are compared here. ReportsTheRecentList looks at the calls themselves.
  EXPECT_EQ(checked.out.substr(list, calls - list),
            "Recent-callers list, of the last 10 calls, newest first:\n"
            "  --recent-json, the JSON list: \"LAST.JSON\"\n"
            "    does not exist yet; its folder \".\" is writable by this user\n"
            "    a run would create it\n"
            "  --recent-html, the web page: \"bull/LAST.HTM\"\n"
            "    exists; its folder \"bull\" is writable by this user\n"
            "    a run would replace it with a new file renamed over it\n");
  // From this heading to the end of the report, so the closing sentence is compared too. It must
  // name the list and the JSON log besides the bulletins and zemvar.log.
  EXPECT_EQ(checked.out.substr(others),
            "Other outputs of the last call:\n"
            "  --json-log, the JSON log: \"calls.jsonl\"\n"
            "    exists; its folder \".\" is writable by this user\n"
            "    a run would add its entry to it, and create it where it does not exist yet\n"
            "A run now would write both bulletins and the recent-callers list, and add an entry "
            "to zemvar.log and one to the JSON log.\n");
  EXPECT_EQ(snapshot(bbs), before);

  // Without --recent the list is one of the last 10 calls, as the check said, and the title in the
  // JSON file carries that number although the log holds one call.
  Outcome run = test::runProgram(bbs, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(readFile(file("LAST.JSON")).starts_with("{\"title\":\"The Last 10 Callers\","));
  EXPECT_TRUE(readFile(file("bull/LAST.HTM")).starts_with("<!DOCTYPE html>\n"));
  const std::string log = readFile(file("calls.jsonl"));
  EXPECT_TRUE(log.starts_with("{\"callerName\":\"ADA LOVELACE\",")) << log;
  // The first line feed is the last byte, so the file holds exactly one line and that line is
  // ended. For an empty file both sides would be npos and equal; the test for the start of the
  // entry, just above, is what fails then.
  EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
}

// The run goes first here, the other way round from most tests: the system's reason is cut out of
// the run's message and then looked for in the check's report. No wording of the system has to be
// written down in the test, where it would differ between systems.
TEST_F(Check, TellsWhyAFolderCannotBeWrittenInTheRunsWords) {
#ifdef _WIN32
  // Windows does not allow "<" in a file name.
  const std::string folder = "bull/a<b";
#else
  // 300 characters are more than the 255 bytes that common POSIX file systems allow for one name,
  // so the system refuses the name itself and does not merely fail to find the folder.
  const std::string folder = "bull/" + std::string(300, 'a');
#endif
  writeFile(file("zemvar.cfg"),
            "Z\r\nSYSOP\r\n" + folder + "/A.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
  Outcome run = test::runProgram(bbs, {"caller.log"});
  const std::string prefix = "zemvar: cannot create monochrome bulletin \"" + folder + "/A.BBS\": ";
  // Stops the test if the message starts otherwise, for the cut below counts on this prefix being
  // there.
  ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
  // What remains between the prefix and the line feed that ends the message; the 1 taken off is
  // that line feed.
  const std::string reason = run.err.substr(prefix.size(), run.err.size() - prefix.size() - 1);

  Outcome check = test::runProgram(bbs, {"--check", "caller.log"});
  EXPECT_EQ(check.status, 1);
  // Check and run write the same message to standard error. The report on standard output carries
  // the reason a second time, in brackets behind the folder.
  EXPECT_EQ(check.err, run.err);
  EXPECT_NE(check.out.find("\n    does not exist yet; its folder \"" + folder +
                           "\" is not writable by this user (" + reason + ")\n"),
            std::string::npos)
      << check.out;
}

// An output that leads to one of the run's own files, named in another
// letter case: the report says why a run cannot write it in the words the
// run fails with, once, as an error and not again as a warning.
TEST_F(Check, TellsARefusedOutputInTheRunsWordsOnce) {
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> options;
  } cases[] = {
      {"a bulletin", "Z\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nCALLER.LOG\r\nN\r\nY\r\n", {}},
      {"a list", test::sampleConfig(), {"--recent-mono", "Zemvar.Cfg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(file("zemvar.cfg"), c.config);
    std::vector<std::string> arguments = c.options;
    arguments.emplace_back("caller.log");
    Outcome run = test::runProgram(bbs, arguments);
    ASSERT_EQ(run.status, 1);
    // Takes off "zemvar: ", 8 characters, and the line feed at the end, hence 9 from the length.
    // The bare message is then looked for in two places of the report: under the output it
    // concerns and on a line that starts with "error: ".
    const std::string message = run.err.substr(8, run.err.size() - 9);
    arguments.insert(arguments.begin(), "--check");
    Outcome check = test::runProgram(bbs, arguments);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, run.err);
    EXPECT_NE(check.out.find("\n    a run cannot write it: " + message + "\n"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("\nerror: " + message + "\n"), std::string::npos) << check.out;
    // The reason already stands as an error, so a warning that says the same thing must not
    // appear.
    EXPECT_EQ(check.out.find("warning: a run cannot write"), std::string::npos) << check.out;
  }
}

// The list's part of the report: where each form goes, the calls it would
// hold, those it leaves out and why; and a run then writes what it said.
TEST_F(Check, ReportsTheRecentList) {
  // Makes a call of three lines. One that ended has a logoff line whose date takes its last day
  // digit from the first character of the name: "4 BOB" gives 12-24-26. The dates in the report
  // thus tell the calls apart. One that has not ended gets a bulletin line in place of the logoff
  // line.
  auto call = [](const std::string& name, bool ended) {
    return "*****\r\nConnected  14:02  at 2400 baud on Node 1\r\n" +
           (ended ? name + " logged off at 12-2" + name.substr(0, 1) + "-26 14:35 \r\n"
                  : std::string("Read Bulletin 1\r\n"));
  };
  writeFile(file("caller.log"), "BBS started\r\n" + call("1 ADA", true) + call("2 X", false) +
                                    call("3 SYSOP", true) + call("4 BOB", true) +
                                    call("5 CY", true) + kSampleCall);
  std::filesystem::create_directory(file("lists"));
  // One form of the list exists and the other does not, so that both wordings appear, as for the
  // bulletins.
  writeFile(file("lists/LAST.ANS"), "old list");
  auto before = snapshot(bbs);
  Outcome check =
      test::runProgram(bbs, {"--check", "--recent", "4", "--recent-mono", "lists/LAST.BBS",
                             "--recent-ansi", "lists/LAST.ANS", "caller.log"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out.substr(check.out.find("Recent-callers list")),
            "Recent-callers list, of the last 4 calls, newest first:\n"
            "  --recent-mono, the monochrome list: \"lists/LAST.BBS\"\n"
            "    does not exist yet; its folder \"lists\" is writable by this user\n"
            "    a run would create it\n"
            "  --recent-ansi, the ANSI list: \"lists/LAST.ANS\"\n"
            "    exists; its folder \"lists\" is writable by this user\n"
            "    a run would replace it with a new file renamed over it\n"
            "  would hold 4 calls, each named by the line that starts it:\n"
            "    line 17, \"ADA LOVELACE\", \"12-22-26\"\n"
            "    line 14, \"5 CY\", \"12-25-26\"\n"
            "    line 11, \"4 BOB\", \"12-24-26\"\n"
            "    line 2, \"1 ADA\", \"12-21-26\"\n"
            "  leaves out, newest first:\n"
            "    line 8, \"3 SYSOP\", \"12-23-26\": the sysop's own call, which line 5 of "
            "zemvar.cfg skips\n"
            "    line 5: the next call begins before its logoff line: cut off\n"
            "A run now would write both bulletins and the recent-callers list, and add an entry "
            "to zemvar.log.\n");
  EXPECT_EQ(snapshot(bbs), before);

  Outcome run = test::runProgram(bbs, {"--recent", "4", "--recent-mono", "lists/LAST.BBS",
                                       "--recent-ansi", "lists/LAST.ANS", "caller.log"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string list = readFile(file("lists/LAST.BBS"));
  // Carries the place of the last name found into the next search, so the names must stand in the
  // file in this order, newest first. If one is missing, at becomes npos and the names after it
  // fail as well.
  std::size_t at = 0;
  for (const char* name : {"ADA LOVELACE", "5 CY", "4 BOB", "1 ADA"}) {
    at = list.find(std::string("\xBA ") + name + " ", at);
    EXPECT_NE(at, std::string::npos) << name;
  }
  // The check left this file alone, as the snapshot showed; the run has to replace its text.
  EXPECT_NE(readFile(file("lists/LAST.ANS")), "old list");

  // Where the calls a run reads first hold too few that count, it says
  // that it looks further back; and a list it cannot write fails the check
  // as it would fail the run.
  std::string log;
  for (int i = 0; i < 30; ++i) log += call("OLD", true);
  for (int i = 0; i < 25; ++i) log += call("X", false);
  writeFile(file("caller.log"), log);
  // The folder "none" does not exist, so the check fails, yet the report must still tell which
  // call the list would hold.
  check = test::runProgram(
      bbs, {"--check", "--recent", "1", "--recent-mono", "none/LAST.BBS", "caller.log"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "zemvar: cannot create monochrome list \"none/LAST.BBS\": " +
                           test::systemText(test::Fault::noPath) + "\n");
  const std::string report = check.out.substr(check.out.find("Recent-callers list"));
  // The message without "zemvar: " but with its line feed, so that it has to be a complete line of
  // the report.
  EXPECT_NE(report.find("\nerror: " + check.err.substr(std::string("zemvar: ").size())),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  would hold 1 call, each named by the line that starts it:\n"
                        "    line 88, \"OLD\", \"12-2O-26\"\n"
                        "  leaves out, newest first:\n"
                        "    line 163: the log ends before its logoff line: still in progress, "
                        "or cut off\n"
                        "    line 160: the next call begins before its logoff line: cut off\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("    line 106: the next call begins before its logoff line: cut off\n"
                        "    and 5 calls before those, left out too\n"
                        "  the calls from line 106 on hold too few that count, so a run looks "
                        "for more among the calls before them, from the log's start\n"),
            std::string::npos)
      << report;
}

// What follows needs permissions, symbolic links, letter-case matching of
// the program's own and strace: POSIX.
#ifndef _WIN32
// The lines of a report that start with "warning: ", but for the one of a
// check as root, which the table looks at on its own.
std::vector<std::string> warnings(const std::string& report) {
  // Keeps the order of the report, and the lines come without their line feed. Lines that continue
  // a warning are indented and so are not collected: a warning with details below it counts as
  // one.
  std::vector<std::string> found;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("warning: ", 0) == 0 && line.find(" runs as root, ") == std::string::npos)
      found.push_back(line);
  return found;
}

// Directories a run gets through, each with what is odd about it: the check
// says so in warnings (and nothing else warns), and says what the run then
// does.
struct OddityCase {
  // Serves as the name of the case in gtest's output as well.
  const char* name;
  // Runs inside the test, on a directory that freshBbs has already filled, and therefore only
  // makes the change the case is about.
  std::function<void(Check&)> setup;
  // The complete list, in the order of the report. An empty one means that the check must not
  // warn, except about running as root.
  std::vector<std::string> warnings;
  // The last line of the report, either kBoth, kSkip or a sentence of the case's own.
  std::string outcome;
  std::vector<std::string> lines = {};  // other lines the report must hold
  // The command through which both the check and the run are started, such as one that changes to
  // another user; empty to start the program directly.
  std::vector<std::string> launcher = {};
};

// A failed case shows its name, not its bytes.
void PrintTo(const OddityCase& c, std::ostream* out) { *out << c.name; }

const std::string kBoth = "A run now would write both bulletins and add an entry to zemvar.log.";
const std::string kSkip = "A run now would write no bulletin and add no entry to zemvar.log.";

// Builds the table for WarnsAbout. The setups are called after this function has returned, so they
// capture the helper caller by value; a reference to it would dangle by then.
std::vector<OddityCase> oddities() {
  auto caller = [](Check& t, const std::string& log) { writeFile(t.file("caller.log"), log); };
  return {
      {"blank after a bulletin path",
       [=](Check& t) {
         // The blank before the CR LF belongs to the path, so the run creates a file whose name
         // ends in a blank.
         t.config("Z\r\nSYSOP\r\nbull/LASTCALL.BBS \r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
       },
       {"warning: line 3 of zemvar.cfg has a blank at its end, and lines are used exactly as "
        "written: it is part of the path"},
       kBoth,
       {"  line 3, the monochrome bulletin: \"bull/LASTCALL.BBS \""}},
      {"tab before the sysop's name, which the report shows escaped",
       [=](Check& t) {
         t.config("Z\r\n\tSYSOP\x82\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
       },
       {"warning: line 2 of zemvar.cfg has a blank at its start, and lines are used exactly as "
        "written: it is part of the sysop's name"},
       kBoth,
       {"  line 2, the sysop's name: \"\\x09SYSOP\\x82\""}},
      {"a path with a drive letter and backslashes, on a system whose folders are split by /",
       [=](Check& t) {
         // The path holds no "/", so the whole of it is a file name and its folder is ".", which
         // is writable: a warning but no failure.
         t.config(
             "Z\r\nSYSOP\r\nC:\\BBS\\DISPLAY\\LASTCALR.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
       },
       {"warning: the path \"C:\\BBS\\DISPLAY\\LASTCALR.BBS\" on line 3 of zemvar.cfg holds a "
        "drive "
        "letter and a backslash, which this system does not take as a folder: a run writes a file "
        "of that very name in the folder \".\""},
       kBoth,
       {"    does not exist yet; its folder \".\" is writable by this user"}},
      {"lines after the sixth, and a sysop's name in another letter case",
       [=](Check& t) {
         t.config("Z\r\nlovelace\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\nN\r\n\r\n");
       },
       {"warning: zemvar.cfg has 2 lines after the sixth, which a run never reads",
        "warning: the sysop's name \"lovelace\" occurs in the caller's name only in another letter "
        "case, and the sysop rule compares letter case exactly: a run handles the call like any "
        "other"},
       kBoth,
       {"  sysop rule: \"lovelace\" does not occur in the caller's name"}},
      {"switches that are neither Y nor N",
       [=](Check& t) {
         t.config("Z\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nNo\r\nN \r\n");
       },
       {"warning: line 5 of zemvar.cfg is \"No\", neither Y nor N: a run takes it as Y and "
        "handles the sysop's own calls like any other",
        "warning: line 6 of zemvar.cfg has a blank at its end, and lines are used exactly as "
        "written: it is part of the switch",
        "warning: line 6 of zemvar.cfg is \"N \", neither Y nor N: a run adds an entry to "
        "zemvar.log, as for Y, but shows neither Yes nor No on the screen"},
       kBoth},
      // Only the LF is told: it is why the switch is neither Y nor N.
      {"a last line of zemvar.cfg ended by a LF alone",
       [=](Check& t) {
         // The file ends without a CR LF, so the sixth line is the two bytes "Y" and LF, which the
         // report shows as "Y\x0A".
         t.config("Z\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\n");
       },
       {"warning: line 6 of zemvar.cfg ends in LF alone, and zemvar reads lines that end with CR "
        "LF: a LF alone is text, so it is part of the line"},
       kBoth,
       {"  line 6, the activity log: \"Y\\x0A\": an entry is added to zemvar.log"}},
      {"empty sysop name",
       [=](Check& t) { t.config("Z\r\n\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n"); },
       {"warning: line 2 of zemvar.cfg is empty, so every caller counts as the sysop"},
       kSkip,
       {"  sysop rule: \"\" occurs in the caller's name, and line 5 says N: a run skips this "
        "call"}},
      {"a LF alone in the last call",
       [=](Check& t) { caller(t, kSampleCall + "Read Bulletin 2\nRead Bulletin 3\r\n"); },
       {"warning: caller log \"caller.log\": 1 LF stands without a CR before it, and zemvar reads "
        "lines that end with CR LF: a LF alone is text, so the lines it seems to end are read as "
        "one"},
       kBoth,
       {"  321 bytes; line ends: mixed (12 CR LF, 0 CR alone, 1 LF alone)",
        "  bulletins read:       2"}},
      {"lines ended by a CR alone",
       [=](Check& t) {
         std::string log = kSampleCall;
         // Each pass finds the first CR LF left and takes out its LF, at + 1; the loop ends when
         // there is none. The sample call has 11 lines, so its 288 bytes shrink to the 277 of the
         // report.
         for (std::size_t at; (at = log.find("\r\n")) != std::string::npos;) log.erase(at + 1, 1);
         caller(t, log);
       },
       {"warning: caller log \"caller.log\": 11 lines end with a CR alone, without the LF of CR "
        "LF; zemvar still reads them as lines"},
       kBoth,
       {"  277 bytes; line ends: CR alone"}},
      {"a call in another format",
       [=](Check& t) {
         // Close to the wording the rules look for, yet without "logged off at", "baud" or a
         // graphics mode. Six fields stay unset and become NUL bytes. The date stays unset too but
         // is left out instead, and so it has a warning of its own form and is missing from the
         // list of NUL fields.
         caller(t, "*****\r\nCONNECT 33600 on line 2\r\nBOB BLACK off at 12-22-26 14:35\r\n");
       },
       {"warning: the last call never sets the caller's name: no line holds \"logged "
        "off at\", so the bulletins get 31 NUL bytes there",
        "warning: the last call never sets the logon time: no line holds \"at <speed> "
        "baud\" or \"at <speed>E baud\" for a speed zemvar knows, so the bulletins get 5 NUL "
        "bytes there",
        "warning: the last call never sets the logoff time: no line holds \"logged off "
        "at\", so the bulletins get 5 NUL bytes there",
        "warning: the last call never sets the speed: no line holds \"at 0 baud\" or "
        "\"at <speed>\" for a speed zemvar knows, so the bulletins get 5 NUL bytes there",
        "warning: the last call never sets the node: no line holds \"baud on Node 1\" "
        "to \"baud on Node 8\", so the bulletins get 2 NUL bytes there",
        "warning: the last call never sets the terminal mode: no line holds \"ASCII "
        "graphics mode\", \"ANSI graphics mode\" or \"RIPScrip graphics mode\", so the "
        "bulletins get 8 NUL bytes there",
        "warning: the last call never sets the date: no line holds \"logged off at\", "
        "so the bulletins show no date"},
       kBoth,
       {"  caller's name:        never set: 31 NUL bytes",
        "  date:                 never set: left out",
        "  never set, written as NUL bytes: caller's name, logon time, logoff time, speed, node, "
        "terminal mode"}},
      // Lines that the fixed places of the rules read otherwise than they
      // seem to mean.
      {"a logoff line without the character after its time",
       [=](Check& t) {
         // Date and time are read at places counted from the end of the line, with one character
         // expected after the time. Without it both places lie one character too far left: the
         // date becomes " 12-22-2" and the time " 14:3".
         caller(t,
                "*****\r\nConnected  14:02  at 14400 baud on Node 2\r\nANSI graphics mode\r\n"
                "ADA LOVELACE logged off at 12-22-26 14:35\r\n");
       },
       {"warning: the logoff line gives the date \" 12-22-2\", not one of the form NN-NN-NN: a run "
        "takes it from a fixed place at the line's end (a logoff line ends \"NAME logged off at "
        "MM-DD-YY HH:MM \" with one character after the time), and the bulletins show it so",
        "warning: the logoff line gives the logoff time \" 14:3\", not one of the form NN:NN: a "
        "run "
        "takes it from a fixed place at the line's end (a logoff line ends \"NAME logged off at "
        "MM-DD-YY HH:MM \" with one character after the time), and the bulletins show it so"},
       kBoth},
      {"a node number of two digits",
       [=](Check& t) {
         // The second digit of the node makes the line one character longer. The logon time, found
         // by counting back from the end, then starts at the 4 of 14:02, and the node is the one
         // digit after "Node ", a 1.
         caller(t,
                "*****\r\nConnected  14:02  at 14400 baud on Node 12\r\nANSI graphics mode\r\n"
                "ADA LOVELACE logged off at 12-22-26 14:35 \r\n");
       },
       {"warning: the connect line gives the logon time \"4:02\", not one of the form NN:NN: a run "
        "takes it from a fixed place before the line's end (\"HH:MM  at 14400 baud on Node 2\"), "
        "and the bulletins show it so",
        "warning: the line \"Connected  14:02  at 14400 baud on Node 12\" gives a node number of "
        "more than one digit, and a run reads one digit after \"baud on Node \": it takes node "
        "\"1\""},
       kBoth,
       {"  node:                 \"1\""}},
      // A later line that gives the field rightly is the one a run takes.
      {"a node number of two digits, then one of one",
       [=](Check& t) {
         caller(t,
                "*****\r\nConnected  14:02  at 14400 baud on Node 12\r\n"
                "Connected  14:03  at 14400 baud on Node 2\r\nANSI graphics mode\r\n"
                "ADA LOVELACE logged off at 12-22-26 14:35 \r\n");
       },
       {},
       kBoth},
      {"a speed zemvar does not know",
       [=](Check& t) {
         // 33600 does not start with a speed zemvar knows, so neither the speed nor the logon time
         // is taken. Node 2 is still read from the same line, and no warning speaks of the node.
         caller(t,
                "*****\r\nConnected  14:02  at 33600 baud on Node 2\r\nANSI graphics mode\r\n"
                "ADA LOVELACE logged off at 12-22-26 14:35 \r\n");
       },
       {"warning: the last call never sets the logon time: no line holds \"at <speed> baud\" or "
        "\"at <speed>E baud\" for a speed zemvar knows, so the bulletins get 5 NUL bytes there",
        "warning: the last call never sets the speed: no line holds \"at 0 baud\" or \"at "
        "<speed>\" for a speed zemvar knows, so the bulletins get 5 NUL bytes there",
        "warning: the line \"Connected  14:02  at 33600 baud on Node 2\" gives a speed zemvar does "
        "not know (it knows 0, for a call at the console, and 1200, 2400, 4800, 9600, 12000, "
        "14400, 16800, 19200, 21600, 24000, 26400, 28800, 38400, 57600): a run takes no speed and "
        "no logon time from the line"},
       kBoth},
      {"a speed that starts like one zemvar knows",
       [=](Check& t) {
         // The speed needs only "at 9600", which the start of "at 96000" matches; the logon time
         // needs "at 9600 baud", which it does not. So the speed is set, wrongly, and only the
         // logon time is reported as never set.
         caller(t,
                "*****\r\nConnected  14:02  at 96000 baud on Node 2\r\nANSI graphics mode\r\n"
                "ADA LOVELACE logged off at 12-22-26 14:35 \r\n");
       },
       {"warning: the last call never sets the logon time: no line holds \"at <speed> baud\" or "
        "\"at <speed>E baud\" for a speed zemvar knows, so the bulletins get 5 NUL bytes there",
        "warning: the line \"Connected  14:02  at 96000 baud on Node 2\" gives a speed zemvar does "
        "not know (it knows 0, for a call at the console, and 1200, 2400, 4800, 9600, 12000, "
        "14400, 16800, 19200, 21600, 24000, 26400, 28800, 38400, 57600): a run takes the speed "
        "\"9600\" from it"},
       kBoth},
      {"a logoff line too long for the whole name",
       [=](Check& t) {
         // The name is cut at its front because the characters are counted from the end of the
         // line: the C of COUNTESS and what stands before it are lost.
         caller(t,
                "*****\r\nConnected  14:02  at 14400 baud on Node 2\r\nANSI graphics mode\r\n"
                "Node 2: ADA KING, COUNTESS OF LOVELACE, ANALYST logged off at 12-22-26 14:35 "
                "\r\n");
       },
       {"warning: the logoff line \"Node 2: ADA KING, COUNTESS OF LOVELACE, ANALYST logged off at "
        "12-22-26 14:35 \" is too long for the caller's name to be read whole: a run takes the "
        "name "
        "from a fixed number of characters at the line's end, and the bulletins show "
        "\"OUNTESS OF LOVELACE, ANALYST\""},
       kBoth},
      {"missing bulletin folder, but the sysop's call is skipped",
       [=](Check& t) {
         t.config("Z\r\nLOVELACE\r\nnone/A.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
       },
       {"warning: the folder \"none\" of the monochrome bulletin (line 3 of zemvar.cfg) does not "
        "exist: a run cannot write the monochrome bulletin there"},
       kSkip,
       {"    does not exist yet; its folder \"none\" does not exist"}},
      {"bulletin folder this user may not write, but the sysop's call is skipped",
       [=](Check& t) {
         t.config("Z\r\nLOVELACE\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
         // The whole directory is opened to other users, because the launcher may start the
         // program as one of them. Only the folder bull is meant to be in its way.
         std::filesystem::permissions(t.bbs, std::filesystem::perms::all);
         // Takes the write right from the owner as well, for the case where the program runs as
         // the folder's owner.
         std::filesystem::permissions(t.file("bull"), std::filesystem::perms::owner_write,
                                      std::filesystem::perm_options::remove);
       },
       {"warning: the folder \"bull\" of the monochrome bulletin (line 3 of zemvar.cfg) is not "
        "writable by this user (Permission denied" +
            test::ownerNote() + "): a run cannot write the monochrome bulletin there",
        "warning: the folder \"bull\" of the ANSI bulletin (line 4 of zemvar.cfg) is not writable "
        "by this user (Permission denied" +
            test::ownerNote() + "): a run cannot write the ANSI bulletin there"},
       kSkip,
       {},
       test::asAnotherUser()},
      // Bulletins the BBS's user shares through their group, in a folder
      // only it may write: a run rewrites them in place and succeeds.
      {"bulletins this user may write in a folder it may not",
       [](Check& t) {
         namespace fs = std::filesystem;
         fs::permissions(t.bbs, fs::perms::all);
         // The call is published here, so the other user also has to be able to add the entry to
         // this log.
         fs::permissions(t.file("zemvar.log"), fs::perms::all);
         // The ANSI bulletin must exist already: in a folder without write permission it could not
         // be created, only rewritten.
         writeFile(t.file("bull/LASTCALL.ANS"), "old ansi");
         for (const char* bulletin : {"bull/LASTCALL.BBS", "bull/LASTCALL.ANS"}) {
           // Only root may hand the files to group 8, the same number that the launcher of this
           // case is given. The write right added for the group then reaches the program started
           // through it.
           if (geteuid() == 0) {
             ASSERT_EQ(chown(t.file(bulletin).c_str(), 0, 8), 0);
           }
           fs::permissions(t.file(bulletin), fs::perms::group_write, fs::perm_options::add);
         }
         // Comes last, since the ANSI bulletin above still had to be created in this folder. No
         // one keeps a write right on it, which rules out a new file renamed over the old one and
         // leaves the rewrite in place.
         fs::permissions(t.file("bull"),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       {},
       kBoth,
       {"  line 3, the monochrome bulletin: \"bull/LASTCALL.BBS\"",
        "    exists; its folder \"bull\" is not writable by this user (Permission denied" +
            test::ownerNote() + ")",
        "    a run would rewrite it in place: its folder \"bull\" is not writable"},
       test::asAnotherUser("8")},
      {"display codes and control bytes in the fields, shown as the bulletins show them",
       [=](Check& t) {
         // Each "@" and control byte is shown as "?", while the report gives the bytes of the log
         // beside it: "1@:0" and a 07 byte become "1?:0?". The tab at the end of the name is not
         // shown at all. Only the logon time has a fixed form to break, so the name causes no
         // warning.
         caller(t,
                "*****\r\nConnected  1@:0\x07  at 14400 baud on Node 2\r\nANSI graphics mode\r\n"
                "@CLS@ \x1b[2JBOB\t logged off at 12-22-26 14:35 \r\n");
       },
       {"warning: the connect line gives the logon time \"1?:0?\" (in the log: \"1@:0\\x07\"), "
        "not one of the form NN:NN: a run takes it from a fixed place before the line's end "
        "(\"HH:MM  at 14400 baud on Node 2\"), and the bulletins show it so"},
       kBoth,
       {"  caller's name:        \"?CLS? ?[2JBOB\" (in the log: \"@CLS@ \\x1B[2JBOB\\x09\")",
        "  date:                 \"12-22-26\"",
        "  logon time:           \"1?:0?\" (in the log: \"1@:0\\x07\")",
        "  sysop rule: \"SYSOP\" does not occur in the caller's name"}},
      // Allowed, but the file then holds the ANSI bulletin alone.
      {"both bulletin lines name one file, in two letter cases",
       [=](Check& t) {
         // The file does not exist yet, so the check has to recognise that the two names, which
         // differ in letter case, would lead to one file.
         t.config("Z\r\nSYSOP\r\nbull/LASTCALL.ANS\r\nBULL/lastcall.ans\r\nN\r\nY\r\n");
       },
       {"warning: line 3 and line 4 of zemvar.cfg name one file: a run writes the monochrome "
        "bulletin there, then the ANSI bulletin over it, so that the file holds the ANSI bulletin "
        "alone"},
       kBoth},
      // The folder is found as a file is; no link leads there.
      {"a new bulletin in a folder found under another name",
       [=](Check& t) { t.config("Z\r\nSYSOP\r\nBULL/NEW.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n"); },
       {},
       kBoth,
       {"  line 3, the monochrome bulletin: \"BULL/NEW.BBS\"",
        "    does not exist yet; its folder \"BULL\" (found as \"bull\") is writable by this "
        "user"}},
      {"a bulletin that is a symbolic link to one not there yet",
       [=](Check& t) {
         // The target is relative to the link's own folder, so it means bull/LASTCALL.ANS. The run
         // has to write through the link: the test asks afterwards whether that target exists.
         std::filesystem::create_symlink("LASTCALL.ANS", t.file("bull/LINK.ANS"));
         t.config("Z\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nBULL/link.ans\r\nN\r\nY\r\n");
       },
       {},
       kBoth,
       {"  line 4, the ANSI bulletin: \"BULL/link.ans\" (found as \"bull/LINK.ANS\")",
        "    a symbolic link to \"bull/LASTCALL.ANS\", which does not exist yet; its folder "
        "\"bull\" "
        "is writable by this user"}},
      {"bulletin found under another name, counts past three digits, a Ctrl-Z",
       [=](Check& t) {
         t.config("Z\r\nSYSOP\r\nBULL/lastcall.bbs\r\nbull/LASTCALL.ANS\r\nN\r\nn\r\n");
         std::string log = kSampleCall;
         // The sample call reads one bulletin and this adds 1,233, which makes 1,234; the report
         // gives the first three digits, 123, and the true count beside them.
         for (int i = 1; i < 1234; ++i) log += "Read Bulletin 2\r\n";
         // The Ctrl-Z comes after 288 + 1,233 * 17 = 21,249 bytes and so is byte 21,250. If the
         // separator behind it were read, it would start a new last call without any fields.
         caller(t, log + "\x1a" + "*****\r\n");
       },
       {},
       "A run now would write both bulletins and add no entry to zemvar.log.",
       {"  line 3, the monochrome bulletin: \"BULL/lastcall.bbs\" (found as "
        "\"bull/LASTCALL.BBS\")",
        "    exists; its folder \"BULL\" (found as \"bull\") is writable by this user",
        "  a Ctrl-Z at byte 21,250 ends the file for zemvar: nothing after it is read",
        "  bulletins read:       123 (counted 1,234)"}},
  };
}

// Gives each row of oddities() the same freshly filled directory as the tests of Check.
class WarnsAbout : public Check, public ::testing::WithParamInterface<OddityCase> {};

// A line too many before the first moves each line to the next number: the
// check shows which line holds what, in one warning for what would
// otherwise be three (a seventh line, a line 5 neither Y nor N), and the
// run then writes where the moved lines lead.
TEST_F(Check, TellsLinesMovedDownByOne) {
  // Seven lines, the first of them empty. By number, ZEMVAR becomes the sysop's name, SYSOP the
  // path of the monochrome bulletin, bull/LASTCALL.BBS that of the ANSI one, and the N meant for
  // the sysop's calls now governs the activity log.
  config("\r\nZEMVAR\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
  Outcome check = test::runProgram(bbs, {"--check", "caller.log"});
  EXPECT_EQ(check.status, 0) << check.err;
  // One entry although the warning goes on over several lines, because warnings() passes over the
  // indented ones. They are compared next.
  EXPECT_EQ(warnings(check.out),
            std::vector<std::string>{
                "warning: the lines of zemvar.cfg look moved down by one, by the empty line 1: "
                "lines 6 and 7 are Y or N, as lines 5 and 6 should be, and line 5 is not; a run "
                "takes each line by its number:"})
      << check.out;
  EXPECT_NE(check.out.find("\n"
                           "    line 2 \"ZEMVAR\": a run takes it for the sysop's name; it looks "
                           "like line 1 (not used)\n"
                           "    line 3 \"SYSOP\": a run takes it for the monochrome bulletin; it "
                           "looks like line 2 (the sysop's name)\n"
                           "    line 4 \"bull/LASTCALL.BBS\": a run takes it for the ANSI "
                           "bulletin; it looks like line 3 (the monochrome bulletin)\n"
                           "    line 5 \"bull/LASTCALL.ANS\": a run takes it for the sysop's own "
                           "calls; it looks like line 4 (the ANSI bulletin)\n"
                           "    line 6 \"N\": a run takes it for the activity log; it looks like "
                           "line 5 (the sysop's own calls)\n"
                           "    line 7 \"Y\": a run never reads it; it looks like line 6 (the "
                           "activity log)\n"),
            std::string::npos)
      << check.out;
  EXPECT_TRUE(check.out.ends_with(
      "\nA run now would write both bulletins and add no entry to zemvar.log.\n"))
      << check.out;

  Outcome run = test::runProgram(bbs, {"caller.log"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The ill effects foretold: a file called SYSOP in the BBS directory, the ANSI bulletin under
  // the monochrome one's name, and an activity log without a new entry.
  EXPECT_EQ(readFile(file("SYSOP")).size(), test::kMonoBulletinBytes);
  EXPECT_EQ(readFile(file("bull/LASTCALL.BBS")).size(), test::kAnsiBulletinBytes);
  EXPECT_EQ(readFile(file("zemvar.log")), "old log\r\n");
}

// Takes one row through setup, check and run. The exit status must be 0 both times: these are
// directories that a run gets through, in contrast to those on which it fails.
TEST_P(WarnsAbout, WhatARunGetsThroughWrongly) {
  const OddityCase& c = GetParam();
  c.setup(*this);
  // After the setup, so that the changes the case itself makes do not count as changes by the
  // check.
  auto before = snapshot(bbs);

  Outcome check = test::runProgram(bbs, {"--check", "caller.log"}, {.launcher = c.launcher});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
  // A check as root says first that its answers about rights are root's.
  EXPECT_EQ(check.out.starts_with("warning: this check runs as root, "),
            geteuid() == 0 && c.launcher.empty())
      << check.out;
  // Compares the complete lists, so a warning that the case does not name fails it just as a
  // missing one does.
  EXPECT_EQ(warnings(check.out), c.warnings) << check.out;
  // The line feeds on both sides make sure that the outcome is a whole line, the last one; the
  // loop below does the same for the other lines.
  EXPECT_TRUE(check.out.ends_with("\n" + c.outcome + "\n")) << check.out;
  for (const std::string& line : c.lines)
    EXPECT_NE(check.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << check.out;
  EXPECT_EQ(snapshot(bbs), before) << "the check changed the directory";

  // Started through the same launcher as the check, so that both have the same rights and the
  // forecast can be held against the result.
  Outcome run = test::runProgram(bbs, {"caller.log"}, {.launcher = c.launcher});
  EXPECT_EQ(run.status, 0) << run.err;
  // Line 4 names this bulletin wherever the call is not skipped.
  EXPECT_EQ(test::exists(file("bull/LASTCALL.ANS")), c.outcome != kSkip);
}

// Makes one test of each row, named by test::rowName.
INSTANTIATE_TEST_SUITE_P(Check, WarnsAbout, ::testing::ValuesIn(oddities()),
                         test::rowName<OddityCase>);

#ifdef ZEMVAR_HAVE_LINUX_XATTR
// A bulletin with extended attributes is rewritten in place, which reads
// it as well: one this user may write but not read, in a folder it may
// write, is foretold to fail as the run then fails.
TEST_F(Check, ForetellsTheRewriteInPlaceOfABulletinWithAttributes) {
  const std::string mono = file("bull/LASTCALL.BBS");
  const std::string origin = "node 2";
  // Not every file system takes user attributes, and without one the bulletin would not be
  // rewritten in place. ENOTSUP therefore skips the test, while any other error fails it.
  if (setxattr(mono.c_str(), "user.bbs.origin", origin.data(), origin.size(), 0) != 0) {
    if (errno == ENOTSUP) GTEST_SKIP() << "the file system refuses extended attributes";
    FAIL() << "setxattr: " << std::strerror(errno);
  }
  // The directory and its folder are open to everyone, so that the one obstacle left is that the
  // bulletin cannot be read.
  std::filesystem::permissions(bbs, std::filesystem::perms::all);
  std::filesystem::permissions(file("bull"), std::filesystem::perms::all);
  if (geteuid() == 0) {
    // Mode 0200, set next, lets only the owner write. Under root the file is therefore given to
    // the user that the launcher has to change to.
    ASSERT_EQ(chown(mono.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(mono.c_str(), 0200), 0);
  auto before = snapshot(bbs);
  // One text for both: the check must fail with exactly the message of the run, not with one that
  // is merely similar.
  const std::string message =
      "zemvar: cannot rewrite monochrome bulletin \"bull/LASTCALL.BBS\": it has an access list "
      "or extended attributes that a new file would not get, so it is rewritten in place, which "
      "reads it too (to put back what a failed rewrite overwrote), and this user may not read "
      "it\n";

  Outcome check =
      test::runProgram(bbs, {"--check", "caller.log"}, {.launcher = test::asAnotherUser()});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, message);
  Outcome run = test::runProgram(bbs, {"caller.log"}, {.launcher = test::asAnotherUser()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, message);
  chmod(mono.c_str(), 0600);
  auto after = snapshot(bbs);
  after.erase("zemvar.dat");  // kept for the sysop to look at
  EXPECT_TRUE(after == before) << "a file changed";
}
#endif

// The system calls of an strace -f -y log that could change a file: any
// call that makes, removes, renames or changes an entry, an open for
// writing, and a write to a file other than standard output and error. The
// run lock (flock on the directory) changes no file.
std::vector<std::string> changingCalls(const std::string& log) {
  // Compared with the whole name of a call. The set also holds fsync and fdatasync, which change
  // nothing themselves: a call to either is reported too.
  static const std::set<std::string> kChanging = {
      "creat",     "mkdir",     "mkdirat", "rmdir",    "unlink",  "unlinkat",  "rename",
      "renameat",  "renameat2", "link",    "linkat",   "symlink", "symlinkat", "truncate",
      "ftruncate", "chmod",     "fchmod",  "fchmodat", "chown",   "fchown",    "lchown",
      "fchownat",  "utimensat", "mknod",   "mknodat",  "fsync",   "fdatasync"};
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // With -f and -o each line starts with a process number, then blanks, then the call, as in
    // "4711  openat(AT_FDCWD, ...". This finds the start of the name after them.
    std::size_t start = line.find_first_not_of(' ', line.find(' '));
    std::size_t paren = line.find('(', start);
    // Lines that hold no call, such as those on signals, have no bracket and are passed over.
    if (start == std::string::npos || paren == std::string::npos) continue;
    std::string name = line.substr(start, paren - start);
    std::string args = line.substr(paren + 1);
    // O_CREAT counts even together with read-only access, because such an open can make a file.
    bool opensForWriting =
        (name == "open" || name == "openat") &&
        (args.find("O_WRONLY") != std::string::npos || args.find("O_RDWR") != std::string::npos ||
         args.find("O_CREAT") != std::string::npos);
    // strace -y shows a descriptor's file after it: "7</path>". A pipe is
    // no file (a sanitizer runtime writes to one of its own).
    std::size_t file = args.find("</");
    // The "</" must come before the first comma, that is, in the descriptor and not in the data
    // written. So write(7</tmp/a>, "x", 1) counts, write(5<pipe:[9]>, "</b>", 4) does not, and
    // neither does a write to descriptor 1 or 2.
    bool writes = (name == "write" || name == "pwrite64" || name == "writev") &&
                  file != std::string::npos && file < args.find(',') && args.rfind("1<", 0) != 0 &&
                  args.rfind("2<", 0) != 0;
    // Keeps the whole line, so that a failing test shows the call with its arguments.
    if (kChanging.count(name) || opensForWriting || writes) found.push_back(line);
  }
  return found;
}

// A snapshot afterwards cannot see a file made and removed again: the
// system calls show that the check makes none, and writes nothing but its
// report, whether a run would succeed or fail.
TEST_F(Check, MakesNoSystemCallThatChangesAFile) {
  // A trial run on "true": it fails both where strace is not installed and where the system
  // forbids tracing, as some containers do.
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or may not trace here";
  // A file left by an earlier failed run is there too, so the trace also shows whether the check
  // removes or rewrites it.
  writeFile(file("zemvar.dat"), "\"left from a failed run\"\r\n");
  // The first path lets the check pass; the second has a missing folder and makes it fail. Neither
  // way may it touch a file.
  for (const char* mono : {"bull/LASTCALL.BBS", "none/LASTCALL.BBS"}) {
    SCOPED_TRACE(mono);
    writeFile(file("zemvar.cfg"),
              std::string("Z\r\nSYSOP\r\n") + mono + "\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
    // A directory of its own, so that strace's log does not land among the files of the BBS.
    test::TempDir trace;
    std::string log = trace.file("strace");
    // The leak check of a sanitizer build cannot run traced.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // changingCalls() relies on these options of strace: -f follows child processes and puts the
    // process number first, -y adds the file to each descriptor, and -o keeps the trace apart from
    // the program's own output. The two lists are asked for as well, so that their outputs are
    // looked at under the trace.
    Outcome check = test::runProgram(
        bbs,
        {"--check", "--recent-mono", "bull/LAST.BBS", "--recent-ansi", "LAST.ANS", "caller.log"},
        {.environment = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"},
         .launcher = {"strace", "-f", "-y", "-qq", "-o", log}});
    EXPECT_EQ(check.status, std::string(mono).starts_with("none") ? 1 : 0) << check.err;
    std::string calls = readFile(log);
    // Guards the last test: an empty trace would hold no changing call either and would pass
    // without having shown anything.
    ASSERT_NE(calls.find("caller.log"), std::string::npos) << "strace saw no file calls";
    EXPECT_EQ(changingCalls(calls), std::vector<std::string>{});
  }
}
#endif

}  // namespace
}  // namespace zemvar

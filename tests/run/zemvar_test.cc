// Runs the built program in a scratch BBS directory and checks every file it
// leaves and how it ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/messages.h"
#include "program.h"
#include "run/bbs_fixture.h"
#include "sample_bbs.h"
#include "system_text.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::writeFile;

using test::kAnsiBulletinBytes;
using test::kLogEntryBytes;
using test::kMonoBulletinBytes;
using test::Outcome;
using test::sampleConfig;
using test::snapshot;
using test::systemText;
using Fault = test::Fault;

#ifndef _WIN32
// Before the program: a run that hangs is ended after 20 seconds, so that
// the test fails rather than waits.
const std::vector<std::string> kUntilTimeout = {"timeout", "-s", "KILL", "20"};
#endif

class Zemvar : public test::SampleBbs {
 public:
  Outcome run(const std::vector<std::string>& arguments = {"CALLER.LOG"}) {
    return test::runProgram(bbs, arguments);
  }
  std::string mono() { return readFile(file("bull/LASTCALL.BBS")); }
  std::string ansi() { return readFile(file("bull/LASTCALL.ANS")); }
  std::string log() { return readFile(file("zemvar.log")); }

  // The line of a CR LF file, counted from 1.
  static std::string line(const std::string& file, int number) {
    std::size_t start = 0;
    for (int i = 1; i < number; ++i) start = file.find("\r\n", start) + 2;
    return file.substr(start, file.find("\r\n", start) - start);
  }
};

TEST_F(Zemvar, NormalRunWritesBothBulletinsAndOneLogEntry) {
  Outcome outcome = run({"  caller.log"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");

  EXPECT_EQ(mono().size(), kMonoBulletinBytes);
  EXPECT_EQ(line(mono(), 1), std::string(24, ' ') + "Last Caller Info for: 12-22-26");
  EXPECT_EQ(line(mono(), 3),
            "\xBA Last Caller: ADA LOVELACE                     Logon: 14:02   Logoff: 14:35 \xBA");
  EXPECT_EQ(line(mono(), 5),
            "\xBA   Baud Rate: 14400       Mode: ANSI          Node #: 2       New User: Yes \xBA");
  auto b = [](std::size_t n) { return std::string(n, ' '); };
  EXPECT_EQ(line(mono(), 9), "\xBA" + b(5) + "Yes" + b(10) + "No " + b(10) + "No " + b(11) + "0  " +
                                 b(9) + "0  " + b(7) + "1  " + b(6) + "\xBA");
  EXPECT_EQ(line(mono(), 13), "\xBA" + b(9) + "1  " + b(9) + "2  " + b(10) + "0  " + b(11) + "0  " +
                                  b(11) + "1  " + b(11) + "\xBA");

  EXPECT_EQ(ansi().size(), kAnsiBulletinBytes);
  EXPECT_EQ(ansi().substr(0, 8), "\x1b@CLS@\r\n");
  EXPECT_NE(ansi().find("\x1b[1;37mADA LOVELACE                   \x1b[1;30m"), std::string::npos);

  EXPECT_EQ(log().size(), kLogEntryBytes);
  EXPECT_EQ(line(log(), 2), std::string(23, ' ') + "Pellmarrowvantage for: 12-22-26");
  EXPECT_EQ(line(log(), 4),
            "  Last Caller: ADA LOVELACE                     Logon: 14:02   Logoff: 14:35  ");

  auto files = snapshot(bbs);
  EXPECT_EQ(files.size(), 6u) << "only the inputs, the bulletins and the log";
  EXPECT_FALSE(test::exists(file("zemvar.dat")));
}

TEST_F(Zemvar, SecondRunAppendsDirectlyAfterTheFirstEntry) {
  ASSERT_EQ(run().status, 0);
  std::string first = log();
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(log(), first + first);
}

// The ANSI bulletin whole, against golden files: that of the last call of
// the recent-callers list's log (a display code in the name), and that of
// a new user's call cut off before its logoff line, without name, logoff
// time or date, and with a count of two digits.
TEST_F(Zemvar, AnsiBulletinByteForByte) {
  const std::string golden = ZEMVAR_SOURCE_DIR "/tests/run/golden/";
  const struct {
    const char* log;
    const char* bulletin;
  } cases[] = {{"caller.log", "LASTCALL.ANS"}, {"cut-off.log", "CUT-OFF.ANS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    writeFile(file("caller.log"), readFile(golden + c.log));
    Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ansi(), readFile(golden + c.bulletin));
  }
}

// On a caller log that several nodes share, --node N takes node N's last
// call, whatever the other nodes added after it: a call in progress, or one
// ended. The run writes what a run on the log up to that call's end writes,
// and the recent-callers list stays every node's. A log with no call of
// node N fails the run before anything is written.
TEST_F(Zemvar, NodeTakesItsOwnLastCallOnASharedLog) {
  const std::string later[] = {
      "***** Node 3 ****\r\nCarrier    22:30  at 2400 baud on Node 3\r\n",
      "***** Node 1 ****\r\nCarrier    22:31  at 2400 baud on Node 1\r\n"
      "GRACE HOPPER logged off at 12-22-26 22:50 \r\n",
  };
  const std::vector<std::string> list = {"--recent-mono", "L.BBS"};
  for (const std::string& after : later) {
    SCOPED_TRACE(after);
    for (bool listed : {false, true}) {
      std::vector<std::string> options = listed ? list : std::vector<std::string>{};
      options.emplace_back("CALLER.LOG");
      freshBbs();
      Outcome alone = run(options);
      ASSERT_EQ(alone.status, 0) << alone.err;
      auto expected = snapshot(bbs);
      freshBbs();
      writeFile(file("caller.log"), test::kSampleLog + after);
      if (listed) {
        // The list of the whole log, as a run without --node writes it.
        ASSERT_EQ(run(options).status, 0);
        expected["L.BBS"] = readFile(file("L.BBS"));
        freshBbs();
        writeFile(file("caller.log"), test::kSampleLog + after);
      }
      expected["caller.log"] = test::kSampleLog + after;
      options.insert(options.begin(), {"--node", "2"});
      Outcome outcome = run(options);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(snapshot(bbs), expected);
    }
  }

  freshBbs();
  auto before = snapshot(bbs);
  Outcome outcome = run({"--node", "4", "caller.log"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "zemvar: cannot find node 4's last call in caller log \"caller.log\": none of its "
            "calls is node 4's: no line of a call holds \"baud on Node 4\", and no call without "
            "a connect line has \"Node 4\" in its line starting with \"*****\"\n");
  EXPECT_EQ(snapshot(bbs), before);
}

TEST_F(Zemvar, SysopCallAndLogSwitch) {
  struct Case {
    const char* name;
    std::string sysop, sysopBulletins, logSwitch;
    bool bulletins, logEntry;
  } cases[] = {
      {"sysop skipped", "LOVELACE", "N", "Y", false, false},
      {"sysop skipped, n", "ADA", "n", "Y", false, false},
      {"letter case differs", "lovelace", "N", "Y", true, true},
      {"N and a blank is not N", "LOVELACE", "N ", "Y", true, true},
      {"empty sysop name matches every caller", "", "N", "Y", false, false},
      {"blank after the name meets the padding", "LOVELACE ", "N", "Y", false, false},
      {"32 characters never match", std::string(32, 'A'), "N", "Y", true, true},
      {"switch n", "SYSOP", "N", "n", true, false},
      {"switch No still logs", "SYSOP", "N", "No", true, true},
      {"empty switch logs", "SYSOP", "N", "", true, true},
  };
  for (const auto& c : cases) {
    writeFile(file("bull/LASTCALL.BBS"), "old mono");
    writeFile(file("bull/LASTCALL.ANS"), "old ansi");
    writeFile(file("zemvar.log"), "old log\r\n");
    config("x\r\n" + c.sysop + "\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\n" + c.sysopBulletins +
           "\r\n" + c.logSwitch + "\r\n");
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
    EXPECT_EQ(outcome.err, "") << c.name;
    EXPECT_EQ(mono().size(), c.bulletins ? kMonoBulletinBytes : 8u) << c.name;
    EXPECT_EQ(ansi().size(), c.bulletins ? kAnsiBulletinBytes : 8u) << c.name;
    EXPECT_EQ(log().size(), c.logEntry ? 9u + kLogEntryBytes : 9u) << c.name;
    EXPECT_FALSE(test::exists(file("zemvar.dat"))) << c.name;
  }
}

TEST_F(Zemvar, LeftoverWorkFileIsKeptOutOfTheParse) {
  // A run that fails before the copy pass leaves an earlier work file alone.
  const std::string leftover = "\"EVE logged off at 01-01-26 01:01 \"\r\n";
  writeFile(file("zemvar.dat"), leftover);
  std::filesystem::rename(file("caller.log"), file("elsewhere.log"));
  EXPECT_EQ(run().status, 1);
  EXPECT_EQ(readFile(file("zemvar.dat")), leftover);

  // The next run parses only the lines it copied itself.
  std::filesystem::rename(file("elsewhere.log"), file("caller.log"));
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(line(mono(), 3).substr(15, 12), "ADA LOVELACE");
  EXPECT_FALSE(test::exists(file("zemvar.dat")));
}

#ifndef _WIN32
// Every entry of the work file's name goes before the run makes its own:
// old work files in any letter case, and a link in its place that leads
// nowhere.
TEST_F(Zemvar, OldWorkFilesGoInEveryLetterCase) {
  const struct {
    const char* name;
    std::vector<std::string> old;  // made as files, or as a link where it names "->"
  } cases[] = {
      {"another letter case", {"ZEMVAR.DAT"}},
      {"two, neither in the run's own", {"Zemvar.dat", "ZEMVAR.DAT"}},
      {"its own and another", {"zemvar.dat", "zemvar.DAT"}},
      {"a link that leads nowhere", {"->"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : c.old) {
      if (name == "->")
        std::filesystem::create_symlink("nowhere", file("zemvar.dat"));
      else
        writeFile(file(name), "\"EVE logged off at 01-01-26 01:01 \"\r\n");
    }
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(line(mono(), 3).substr(15, 12), "ADA LOVELACE");
    for (const char* name : {"zemvar.dat", "ZEMVAR.DAT", "Zemvar.dat", "zemvar.DAT"})
      EXPECT_EQ(std::filesystem::symlink_status(file(name)).type(),
                std::filesystem::file_type::not_found)
          << name;
  }
}
#endif

// A name typed with control bytes or the BBS's display codes reaches both
// bulletins and the log with them shown as "?", so that it cannot act on
// the terminals that show them nor on the BBS that sends them; the sysop
// rule still compares the name as typed.
TEST_F(Zemvar, CallersControlBytesAndDisplayCodesReachNoOutput) {
  auto count = [](const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
      ++n;
    return n;
  };
  ASSERT_EQ(run().status, 0);
  const std::size_t ansiEscapes = count(ansi(), "\x1b"), ansiCodes = count(ansi(), "@");
  const struct {
    const char* typed;
    const char* shown;
  } names[] = {
      {"\x1b[13;\"DEL *.*\";13pBOB \x07", "?[13;\"DEL *.*\";13pBOB ?"},
      {"@CLS@@PAUSE@@CLS@@PAUSE@", "?CLS??PAUSE??CLS??PAUSE?"},
      {"@HANGUP@ \x1b@BEEP@", "?HANGUP? ??BEEP?"},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name.shown);
    freshBbs();
    std::string call = test::kSampleCall;
    call.replace(call.find("ADA LOVELACE"), 12, name.typed);
    writeFile(file("caller.log"), call);
    Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::string shown = name.shown;
    shown.resize(31, ' ');
    EXPECT_EQ(line(mono(), 3),
              "\xBA Last Caller: " + shown + "  Logon: 14:02   Logoff: 14:35 \xBA");
    EXPECT_NE(ansi().find("\x1b[1;37m" + shown + "\x1b[1;30m"), std::string::npos);
    EXPECT_EQ(line(log(), 4), "  Last Caller: " + shown + "  Logon: 14:02   Logoff: 14:35  ");
    EXPECT_EQ(mono().size(), kMonoBulletinBytes);
    EXPECT_EQ(ansi().size(), kAnsiBulletinBytes);
    EXPECT_EQ(log().size(), kLogEntryBytes);
    // Only the ANSI bulletin's own sequences and display codes.
    EXPECT_EQ(count(mono() + log(), "\x1b") + count(mono() + log(), "@"), 0u);
    EXPECT_EQ(count(ansi(), "\x1b"), ansiEscapes);
    EXPECT_EQ(count(ansi(), "@"), ansiCodes) << "@CLS@ and @PAUSE@ alone";
    EXPECT_EQ(count(mono() + ansi() + log(), "\x07"), 0u);

    writeFile(file("bull/LASTCALL.BBS"), "old mono");
    std::string sysop = name.typed;
    sysop.resize(sysop.size() - 3);
    config("x\r\n" + sysop + "\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(mono(), "old mono") << "the sysop's call, by the name as typed, was not skipped";
  }
}

TEST_F(Zemvar, BothBulletinLinesMayNameOneFile) {
  config("x\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nBULL/lastcall.bbs\r\nN\r\nY\r\n");
  Outcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(mono().size(), kAnsiBulletinBytes) << "the ANSI bulletin, written last, is the file";
  EXPECT_EQ(snapshot(bbs).size(), 5u) << "the inputs, the bulletin and the log";
}

#ifndef _WIN32
// The BBS's bulletins are root:mail 0660 and zemvar runs as a user of group
// mail, who may write them but not give a file to root: each is rewritten
// in place and keeps its owner, group, mode and inode, whether its
// directory lets the user create a temporary file beside it or not. One the
// user may not write is refused and left alone.
TEST_F(Zemvar, RunAsAnotherUserKeepsTheBulletinsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  const std::vector<std::string> asMailUser = test::asAnotherUser("8");
  namespace fs = std::filesystem;
  fs::create_directory(file("locked"));  // root's, 0755
  fs::permissions(bbs, fs::perms::all);
  fs::permissions(file("bull"), fs::perms::all);
  config("x\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nlocked/LASTCALL.ANS\r\nN\r\nY\r\n");
  const std::string bulletins[] = {"bull/LASTCALL.BBS", "locked/LASTCALL.ANS"};
  for (const std::string& name : bulletins) {
    writeFile(file(name), "old");
    ASSERT_EQ(chown(file(name).c_str(), 0, 8), 0);
    ASSERT_EQ(chmod(file(name).c_str(), 0660), 0);
  }
  struct stat old {};
  ASSERT_EQ(stat(file("bull/LASTCALL.BBS").c_str(), &old), 0);

  Outcome outcome = test::runProgram(bbs, {"CALLER.LOG"}, {.launcher = asMailUser});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(mono().size(), kMonoBulletinBytes);
  EXPECT_EQ(readFile(file("locked/LASTCALL.ANS")).size(), kAnsiBulletinBytes);
  for (const std::string& name : bulletins) {
    struct stat st {};
    ASSERT_EQ(stat(file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << name;
    EXPECT_EQ(st.st_gid, 8u) << name;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
  }
  struct stat now {};
  ASSERT_EQ(stat(file("bull/LASTCALL.BBS").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino) << "replaced by renaming, not rewritten in place";
  EXPECT_EQ(snapshot(file("bull")).size(), 1u) << "a temporary file left behind";

  ASSERT_EQ(chmod(file("locked/LASTCALL.ANS").c_str(), 0640), 0);
  writeFile(file("locked/LASTCALL.ANS"), "old ansi");
  outcome = test::runProgram(bbs, {"CALLER.LOG"}, {.launcher = asMailUser});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(
      outcome.err,
      "zemvar: cannot replace or rewrite ANSI bulletin \"locked/LASTCALL.ANS\": this user may "
      "not write it: Permission denied" +
          test::ownerNote() + "\n");
  EXPECT_EQ(readFile(file("locked/LASTCALL.ANS")), "old ansi");

  // One it may write but not read cannot be rewritten in place, which
  // reads the old content to put it back should the rewrite fail: refused
  // by the check and the run alike, before either bulletin is written.
  ASSERT_EQ(chmod(file("locked/LASTCALL.ANS").c_str(), 0660), 0);
  ASSERT_EQ(chmod(file("bull/LASTCALL.BBS").c_str(), 0620), 0);
  writeFile(file("bull/LASTCALL.BBS"), "old mono");
  for (const char* mode : {"--check", "run"}) {
    std::vector<std::string> arguments = {"CALLER.LOG"};
    if (mode == std::string("--check")) arguments.insert(arguments.begin(), mode);
    outcome = test::runProgram(bbs, arguments, {.launcher = asMailUser});
    EXPECT_EQ(outcome.status, 1) << mode;
    EXPECT_EQ(
        outcome.err,
        "zemvar: cannot rewrite monochrome bulletin \"bull/LASTCALL.BBS\": this user cannot "
        "give a new file its owner and group, so it is rewritten in place, which reads it too "
        "(to put back what a failed rewrite overwrote), and this user may not read it" +
            test::ownerNote() + "\n")
        << mode;
  }
  EXPECT_EQ(readFile(file("bull/LASTCALL.BBS")), "old mono");
  EXPECT_EQ(readFile(file("locked/LASTCALL.ANS")), "old ansi");
}
#endif

#ifndef _WIN32
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}
#endif

// A name that leaves no room for a temporary file's longer name beside it:
// the bulletin is rewritten in place, or created where it is not there yet,
// and the check foretells a run that succeeds.
TEST_F(Zemvar, BulletinWithTooLongANameForATemporaryFileIsWrittenInPlace) {
  const std::string name = "bull/" + std::string(245, 'L');
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "an old bulletin" : "a new bulletin");
    freshBbs();
    config("x\r\nSYSOP\r\n" + name + "\r\nbull/A.ANS\r\nN\r\nY\r\n");
    if (exists) writeFile(file(name), "old mono");
#ifndef _WIN32
    ino_t old = exists ? inodeOf(file(name)) : 0;
#endif

    Outcome check = run({"--check", "caller.log"});
    EXPECT_EQ(check.status, 0) << check.err;
    Outcome outcome = run({"caller.log"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(file(name)).size(), kMonoBulletinBytes);
#ifndef _WIN32
    if (exists) {
      EXPECT_EQ(inodeOf(file(name)), old) << "not rewritten in place";
    }
#endif
    EXPECT_EQ(snapshot(file("bull")).size(), 2u) << "a temporary file left behind";
  }
}

#ifndef _WIN32
// A bulletin bind-mounted over its name cannot be renamed over (EBUSY):
// it is rewritten in place, so the mounted file gets the new bulletin.
TEST_F(Zemvar, BindMountedBulletinIsRewrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
  writeFile(file("source.BBS"), "old mono");
  writeFile(file("bull/LASTCALL.BBS"), "under the mount");
  const std::string target = file("bull/LASTCALL.BBS");
  if (std::system(("mount --bind '" + file("source.BBS") + "' '" + target + "'").c_str()) != 0)
    GTEST_SKIP() << "this system may not mount";
  struct Unmount {
    std::string path;
    ~Unmount() { [[maybe_unused]] int ignored = std::system(("umount '" + path + "'").c_str()); }
  } unmount{target};

  Outcome check = run({"--check", "caller.log"});
  EXPECT_EQ(check.status, 0) << check.err;
  Outcome outcome = run();
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(readFile(file("source.BBS")).size(), kMonoBulletinBytes);
  EXPECT_EQ(inodeOf(target), inodeOf(file("source.BBS")));
  EXPECT_EQ(ansi().size(), kAnsiBulletinBytes);
  EXPECT_EQ(snapshot(file("bull")).size(), 2u) << "a temporary file left behind";
}
#endif

// A killed run's temporary bulletin is cleared away by the next run; what
// cannot be cleared (here a directory of that name) is left and keeps no
// bulletin from being written.
TEST_F(Zemvar, LeftoversThatCannotBeRemovedDoNotStopTheRun) {
  writeFile(file("bull/.LASTCALL.ANS.zemvar-Ab12Cd"), "half a bulletin");
  std::filesystem::create_directory(file("bull/.LASTCALL.BBS.zemvar-abc123"));
  Outcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(mono().size(), kMonoBulletinBytes);
  EXPECT_EQ(ansi().size(), kAnsiBulletinBytes);
  EXPECT_FALSE(test::exists(file("bull/.LASTCALL.ANS.zemvar-Ab12Cd")));
  EXPECT_TRUE(std::filesystem::is_directory(file("bull/.LASTCALL.BBS.zemvar-abc123")));
}

// With standard output not a terminal, the screen comes out as text when
// the run ends, however it ends.
TEST_F(Zemvar, ScreenTextWhenOutputIsNoTerminal) {
  using namespace test;  // the display's messages
  struct Case {
    const char* name;
    std::string config, screen;
    int status;
  } cases[] = {
      {"normal run", sampleConfig("bull/A"),
       screenAsText(
           withBanner({kLastCaller, kLocated, kReading, kQuestion, kAnswerYes, kMono, kAnsi})),
       0},
      {"skip run", "x\r\nLOVELACE\r\nbull/A.BBS\r\nbull/A.ANS\r\nN\r\nY\r\n",
       screenAsText(withBanner({kLastCaller, kLocated, kReading}, kSysopSkip)), 0},
      {"failed run", "x\r\nSYSOP\r\nnone/A.BBS\r\nbull/A.ANS\r\nN\r\nY\r\n",
       screenAsText(withBanner({kLastCaller, kLocated, kReading, kMono, kAnsi})), 1},
      {"missing configuration", "", screenAsText(kBanner), 1},
  };
  for (const auto& c : cases) {
    freshBbs();
    if (c.config.empty())
      std::filesystem::remove(file("zemvar.cfg"));
    else
      config(c.config);
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, c.status) << c.name;
    EXPECT_EQ(outcome.out, c.screen) << c.name;
    EXPECT_EQ(outcome.out.find("LOVELACE"), std::string::npos) << "caller's name shown";
  }
}

// Standard output a pipe whose reader has gone (a log window closed, a
// pager quit): a run does all it would have done and ends with its own
// status, a failure with its line on standard error. What only shows a
// report fails, and says so.
TEST_F(Zemvar, ClosedOutputChangesNoOutcome) {
  const std::vector<std::string> runs[] = {
      {"CALLER.LOG"}, {"NOSUCH.LOG"}, {"--check", "NOSUCH.LOG"}};
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    freshBbs();
    Outcome open = run(arguments);
    auto files = snapshot(bbs);
    freshBbs();
    Outcome closed = test::runProgram(bbs, arguments, {.closedOutput = true});
    EXPECT_EQ(closed.status, open.status);
    EXPECT_EQ(closed.err, open.err);
    EXPECT_EQ(snapshot(bbs), files);
  }
  EXPECT_EQ(run({"NOSUCH.LOG"}).status, 1) << "no failure among the runs";

  const std::vector<std::string> reports[] = {{"--check", "CALLER.LOG"}, {"--version"}};
  for (const auto& arguments : reports) {
    SCOPED_TRACE(arguments.front());
    Outcome closed = test::runProgram(bbs, arguments, {.closedOutput = true});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err,
              "zemvar: cannot write to standard output: " + systemText(Fault::readerGone) + "\n");
  }
}

const std::string kCrHint =
    "; the command line ends in a CR: the script that runs zemvar most likely has DOS line ends "
    "(CR LF), whose CR the shell passed on as part of the last argument; convert the script, for "
    "example with dos2unix";

const std::string kUsage =
    "usage: zemvar [--check] [--quiet] [-C DIR] [--node N] [--recent N]\n"
    "              [--recent-mono PATH] [--recent-ansi PATH] [--recent-json PATH]\n"
    "              [--recent-html PATH] [--json-log PATH] [--] CALLER-LOG\n"
    "       zemvar --help | -h | --version\n";

TEST_F(Zemvar, HelpAndVersion) {
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(kUsage + "\n", 0), 0u);
  // Every option of the usage, with its value, begins a line of the
  // help's list, and so do the options that stand alone.
  std::vector<std::string> options = {"-h, --help", "--version"};
  for (std::size_t open = 0; (open = kUsage.find('[', open)) != std::string::npos; ++open)
    options.push_back(kUsage.substr(open + 1, kUsage.find(']', open) - open - 1));
  for (const std::string& option : options)
    EXPECT_TRUE(help.out.find("\n  " + option + "  ") != std::string::npos ||
                help.out.find(", " + option + "  ") != std::string::npos)
        << option << "\n"
        << help.out;
  EXPECT_EQ(help.out.find("Pellmarrowvantage"), std::string::npos);
  EXPECT_NE(help.out.find("--check"), std::string::npos);
  EXPECT_NE(help.out.find("man zemvar"), std::string::npos);
  EXPECT_EQ(run({"-h"}).out, help.out);
#ifdef _WIN32
  EXPECT_EQ(run({"/?"}).out, help.out);
#endif
  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out,
            "zemvar " ZEMVAR_VERSION
            "\n"
            "Copyright (C) 2026 Brunelworks and the Zemvar developers\n"
            "License: proprietary. All rights reserved.\n"
            "Zemvar may be used and passed on free of charge, as shareware; a voluntary\n"
            "contribution to its authors is appreciated.\n");
  EXPECT_FALSE(test::exists(file("bull/LASTCALL.BBS")));
}

// A wrong command line ends the program before it reads or writes anything:
// status 2, the reason and the usage on standard error, and no banner. Off
// Windows zemvar.cfg is a FIFO holding a configuration, so that what a run
// or a check would read of it is seen gone.
TEST_F(Zemvar, UsageErrorReadsAndWritesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {{}, "no caller log named"},
      {{"   "}, "no caller log named"},
      {{"--check"}, "no caller log named"},
      {{"--check", " "}, "no caller log named"},
      {{"--check", "--"}, "no caller log named"},
      {{"--chek", "X"}, "unknown option \"--chek\""},
      {{"-V"}, "unknown option \"-V\""},
      {{"--check=X"}, "--check takes no value, not \"X\""},
      // Shown escaped, not acted on by the terminal: the sequence would
      // clear it, the CR send the cursor back over the line.
      {{"--chek\x1b[2J", "X"}, "unknown option \"--chek\\x1B[2J\""},
      {{"--check\r"}, "unknown option \"--check\\x0D\"" + kCrHint},
      {{"--check", "-x", "caller.log"}, "unknown option \"-x\""},
      {{"--help", "foo"}, "--help takes no other argument"},
      {{"--check", "--version"}, "--version takes no other argument"},
      {{"--check", "--check", "caller.log"}, "--check is given twice"},
      {{"--recent", "0", "--recent-mono", "L.BBS", "caller.log"},
       "--recent needs a number of calls, 1 to 99, not \"0\""},
      {{"--recent-mono"}, "--recent-mono needs a file's path"},
      // The caller log forgotten, or the path before it.
      {{"--check", "--recent-mono", "caller.log"},
       "no caller log named; --recent-mono took \"caller.log\" as its path"},
      {{"--check", "--recent", "5", "caller.log"},
       "--recent needs --recent-mono, --recent-ansi, --recent-json or --recent-html, which name "
       "the list's files"},
      {{"--node"}, "--node needs a node number, 1 to 8"},
      {{"--node", "9", "caller.log"}, "--node needs a node number, 1 to 8, not \"9\""},
      {{"--check", "--node", "", "caller.log"}, "--node needs a node number, 1 to 8, not \"\""},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += " [" + argument + "]";
    SCOPED_TRACE("zemvar" + line);
    freshBbs();
#ifndef _WIN32
    std::filesystem::remove(file("zemvar.cfg"));
    auto before = snapshot(bbs);
    ASSERT_EQ(mkfifo(file("zemvar.cfg").c_str(), 0600), 0);
    // With a reader open the writer's open does not wait; with the writer
    // open a reader's does not either. The Ctrl-Z ends the file for a run.
    int reader = open(file("zemvar.cfg").c_str(), O_RDONLY | O_NONBLOCK);
    int writer = open(file("zemvar.cfg").c_str(), O_WRONLY);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    const std::string configuration = sampleConfig() + "\x1a";
    ASSERT_EQ(write(writer, configuration.data(), configuration.size()),
              static_cast<ssize_t>(configuration.size()));
#else
    auto before = snapshot(bbs);
#endif

    Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "zemvar: " + c.reason + "\n" + kUsage);

#ifndef _WIN32
    std::string left(configuration.size() + 1, '\0');
    ssize_t got = read(reader, left.data(), left.size());
    left.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(left, configuration) << "zemvar.cfg was read";
    close(writer);
    close(reader);
    std::filesystem::remove(file("zemvar.cfg"));
#endif
    EXPECT_EQ(snapshot(bbs), before);
  }
}

// Options come before the caller log, and "--" ends them, so that a name
// may begin with "-"; after the name, "-" is text like any other.
TEST_F(Zemvar, CallerLogAfterTheOptions) {
  std::filesystem::rename(file("caller.log"), file("-calls.log"));
  Outcome check = run({"--check", "--", "-calls.log"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("ADA LOVELACE"), std::string::npos) << check.out;
  Outcome outcome = run({"--", "-calls.log"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(mono().size(), kMonoBulletinBytes);
  EXPECT_EQ(log().size(), kLogEntryBytes);

  writeFile(file("calls --check"), test::kSampleLog);
  outcome = run({"calls", "--check"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(log().size(), 2 * kLogEntryBytes);
}

// A long option's value may follow it after "=", on either system; a
// path given so may begin with "-".
TEST_F(Zemvar, LongOptionsTakeTheirValueAfterAnEqualsSign) {
  Outcome check = run({"--check", "--recent=1", "--recent-mono=bull/-LAST.BBS", "caller.log"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("\nRecent-callers list, of the last 1 call, newest first:\n"
                           "  --recent-mono, the monochrome list: \"bull/-LAST.BBS\"\n"),
            std::string::npos)
      << check.out;
  Outcome outcome = run({"--recent=1", "--recent-mono=bull/-LAST.BBS", "caller.log"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(readFile(file("bull/-LAST.BBS")).find("The Last Caller"), std::string::npos);
}

// A quiet run prints nothing where it succeeds, and its one line where it
// fails; a quiet check still reports, as its report is what it is for.
TEST_F(Zemvar, QuietRunPrintsOnlyItsFailure) {
  for (const char* quiet : {"--quiet", "-q"}) {
    SCOPED_TRACE(quiet);
    freshBbs();
    Outcome outcome = run({quiet, "caller.log"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(mono().size(), kMonoBulletinBytes);
    EXPECT_EQ(log().size(), kLogEntryBytes);
  }
  Outcome check = run({"--check", "-q", "caller.log"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("\nA run now would write both bulletins"), std::string::npos)
      << check.out;
  std::filesystem::remove(file("zemvar.cfg"));
  Outcome failed = run({"-q", "caller.log"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "zemvar: cannot open configuration \"zemvar.cfg\" in \"" +
                            test::workingPath(bbs) + "\": " + systemText(Fault::noFile) + "\n");
}

// -C DIR: the run works in DIR as if started there, and its messages name
// DIR as the working directory; on Windows DIR as the system writes it
// (C:\...).
TEST_F(Zemvar, WorksInTheDirectoryThatDashCNames) {
  test::TempDir elsewhere;
  const std::string there = test::workingPath(bbs);
  Outcome check = test::runProgram(elsewhere.path(), {"--check", "-C", there, "caller.log"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("\nA run now would write both bulletins"), std::string::npos)
      << check.out;
  Outcome outcome = test::runProgram(elsewhere.path(), {"-C", there, "caller.log"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(mono().size(), kMonoBulletinBytes);
  EXPECT_EQ(log().size(), kLogEntryBytes);
  EXPECT_TRUE(snapshot(elsewhere.path()).empty());

  std::filesystem::remove(file("zemvar.cfg"));
  outcome = test::runProgram(elsewhere.path(), {"-C", there, "caller.log"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "zemvar: cannot open configuration \"zemvar.cfg\" in \"" + there +
                             "\": " + systemText(Fault::noFile) + "\n");
}

const std::string kLfHint =
    "; its lines end with LF alone, and zemvar reads lines that end with CR LF, as DOS BBS "
    "software "
    "writes them";

// Bad input: each case fails with status 1 and one line naming the file (and,
// for zemvar's own files, the working directory: @BBS@), and leaves every
// bulletin and the activity log as before.
// The check, run first on the same directory, foretells the same line,
// lists it first among every problem it finds, and leaves every byte as it
// was.
struct BadInputCase {
  const char* name;
  std::function<void(Zemvar&)> setup;
  std::string message;
  std::vector<std::string> arguments = {"caller.log"};
  std::vector<std::string> launcher = {};
  // The problems the check finds after the first, other lines its report
  // holds, and warnings it does not give, as the error already says what
  // they would.
  std::vector<std::string> laterProblems = {};
  std::vector<std::string> reported = {};
  std::vector<std::string> unreported = {};
};

// A failed case shows its name, not its bytes.
void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

std::vector<BadInputCase> badInputs() {
  // A configuration with these bulletin lines, and the refusal of one.
  auto naming = [](const std::string& mono, const std::string& ansi) {
    return [=](Zemvar& t) { t.config("1\r\nSYSOP\r\n" + mono + "\r\n" + ansi + "\r\nN\r\nY\r\n"); };
  };
  auto refused = [](const std::string& what, const std::string& path, int line,
                    const std::string& file) {
    return "zemvar: cannot use " + what + " \"" + path + "\": line " + std::to_string(line) +
           " of configuration \"zemvar.cfg\" in \"@BBS@\" names the " + file;
  };
  const std::string monoBulletin = "monochrome bulletin", ansiBulletin = "ANSI bulletin";
  return {
      // The caller log is checked all the same.
      {"missing configuration",
       [](Zemvar& t) { std::filesystem::remove(t.file("zemvar.cfg")); },
       "zemvar: cannot open configuration \"zemvar.cfg\" in \"@BBS@\": " +
           systemText(Fault::noFile),
       {"caller.log"},
       {},
       {},
       {"  not read", "Last call: lines 4 to 13, after the separator on line 3"}},
      // And so are the outputs of the lines it has.
      {"short configuration with a missing bulletin folder and a refused bulletin",
       [](Zemvar& t) { t.config("1\r\nSYSOP\r\nnone/A.BBS\r\nCALLER.LOG\r\nN\r\n"); },
       "zemvar: cannot read configuration \"zemvar.cfg\" in \"@BBS@\": it has 5 of the 6 "
       "lines it needs, each ended by CR LF",
       {"caller.log"},
       {},
       {refused(ansiBulletin, "CALLER.LOG", 4, "caller log \"caller.log\""),
        "zemvar: cannot create monochrome bulletin \"none/A.BBS\": " + systemText(Fault::noPath)},
       {"  line 6: missing", "Last call: lines 4 to 13, after the separator on line 3"}},
      {"both bulletin lines refused",
       naming("zemvar.log", "CALLER.LOG"),
       refused(monoBulletin, "zemvar.log", 3, "activity log \"zemvar.log\""),
       {"caller.log"},
       {},
       {refused(ansiBulletin, "CALLER.LOG", 4, "caller log \"caller.log\"")}},
      {"short configuration", [](Zemvar& t) { t.config("1\r\n2\r\n3\r\n4\r\n5\r\n"); },
       "zemvar: cannot read configuration \"zemvar.cfg\" in \"@BBS@\": it has 5 of the 6 lines it "
       "needs, "
       "each ended by CR LF"},
      {"LF-only configuration",
       [](Zemvar& t) { t.config("1\nSYSOP\nbull/A\nbull/B\nN\nY\n"); },
       "zemvar: cannot read configuration \"zemvar.cfg\" in \"@BBS@\": it has 1 of the 6 lines it "
       "needs, each ended by CR LF" +
           kLfHint,
       {"caller.log"},
       {},
       {},
       {},
       {"warning: line 1 of zemvar.cfg holds a LF alone"}},
      // One line of a file that a DOS editor and another wrote, whose line
      // end the reader takes for text.
      {"configuration with one line ended by a LF alone",
       [](Zemvar& t) { t.config("1\r\nSYSOP\r\nbull/A\r\nbull/B\r\nN\nY\r\n"); },
       "zemvar: cannot read configuration \"zemvar.cfg\" in \"@BBS@\": it has 5 of the 6 lines it "
       "needs, each ended by CR LF; line 5 ends in LF alone, which zemvar reads as text, not as a "
       "line end: it reads lines 5 and 6 as one",
       {"caller.log"},
       {},
       {},
       {"  line 5, the sysop's own calls: \"N\\x0AY\": handled like any other call"},
       {"warning: line 5 of zemvar.cfg holds a LF alone"}},
      {"line 3 names the caller log", naming("CALLER.LOG", "bull/LASTCALL.ANS"),
       "zemvar: cannot use monochrome bulletin \"CALLER.LOG\": line 3 of configuration "
       "\"zemvar.cfg\" in \"@BBS@\" names the caller log \"caller.log\""},
      {"line 4 names the caller log in lower case", naming("bull/LASTCALL.BBS", "caller.log"),
       refused(ansiBulletin, "caller.log", 4, "caller log \"caller.log\"")},
      {"a hard link to the caller log",
       [=](Zemvar& t) {
         std::filesystem::create_hard_link(t.file("caller.log"), t.file("bull/CALLS.ANS"));
         naming("bull/LASTCALL.BBS", "bull/CALLS.ANS")(t);
       },
       refused(ansiBulletin, "bull/CALLS.ANS", 4, "caller log \"caller.log\"")},
      {"the configuration", naming("Zemvar.Cfg", "bull/LASTCALL.ANS"),
       refused(monoBulletin, "Zemvar.Cfg", 3, "configuration \"zemvar.cfg\"")},
      {"the activity log", naming("bull/LASTCALL.BBS", "zemvar.log"),
       refused(ansiBulletin, "zemvar.log", 4, "activity log \"zemvar.log\"")},
#ifndef _WIN32
      {"a symbolic link to the activity log",
       [=](Zemvar& t) {
         std::filesystem::create_symlink("../zemvar.log", t.file("bull/LOG.BBS"));
         naming("BULL/log.bbs", "bull/LASTCALL.ANS")(t);
       },
       refused(monoBulletin, "BULL/log.bbs", 3, "activity log \"zemvar.log\"")},
#endif
      {"the activity log before it exists",
       [=](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         naming("ZEMVAR.LOG", "bull/LASTCALL.ANS")(t);
       },
       refused(monoBulletin, "ZEMVAR.LOG", 3, "activity log \"zemvar.log\"")},
      // An entry appended to it would change what the BBS and zemvar read.
      {"the activity log is a hard link to the caller log",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         std::filesystem::create_hard_link(t.file("caller.log"), t.file("zemvar.log"));
       },
       "zemvar: cannot use activity log \"zemvar.log\" in \"@BBS@\": it is the same file as the "
       "caller log "
       "\"caller.log\""},
#ifndef _WIN32
      {"the activity log is a symbolic link to the caller log, found under another name",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         std::filesystem::create_symlink("caller.log", t.file("zemvar.log"));
       },
       "zemvar: cannot use activity log \"zemvar.log\" in \"@BBS@\": it is the same file as the "
       "caller log "
       "\"CALLER.LOG\" (found as \"caller.log\")",
       {"CALLER.LOG"}},
      {"the activity log is a symbolic link to the configuration",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         std::filesystem::create_symlink("zemvar.cfg", t.file("zemvar.log"));
       },
       "zemvar: cannot use activity log \"zemvar.log\" in \"@BBS@\": it is the same file as the "
       "configuration "
       "\"zemvar.cfg\""},
#endif
      {"the work file", naming("bull/LASTCALL.BBS", "ZEMVAR.DAT"),
       refused(ansiBulletin, "ZEMVAR.DAT", 4, "work file \"zemvar.dat\"")},
      {"the work file by another way", naming("bull/../zemvar.dat", "bull/LASTCALL.ANS"),
       refused(monoBulletin, "bull/../zemvar.dat", 3, "work file \"zemvar.dat\"")},
#ifndef _WIN32
      // The upper-cased name finds LOGS/caller.log, which the run reads,
      // not logs/caller.log as typed.
      {"the caller log found under another name than typed",
       [=](Zemvar& t) {
         for (const char* logs : {"LOGS", "logs"}) {
           std::filesystem::create_directory(t.file(logs));
           writeFile(t.file(std::string(logs) + "/caller.log"), test::kSampleLog);
         }
         naming("LOGS/caller.log", "bull/LASTCALL.ANS")(t);
       },
       refused(monoBulletin, "LOGS/caller.log", 3,
               "caller log \"logs/caller.log\" (found as \"LOGS/caller.log\")"),
       {"logs/caller.log"}},
#endif
#ifdef _WIN32
      {"monochrome bulletin is the null device", naming("NUL", "bull/LASTCALL.ANS"),
       "zemvar: cannot replace monochrome bulletin \"NUL\": it is a device, not a regular file"},
      // Read, it would be an empty log.
      {"caller log is the null device",
       [](Zemvar&) {},
       "zemvar: cannot open caller log \"NUL\": it is a device, not a regular file",
       {"NUL"}},
#else
      {"monochrome bulletin is the null device", naming("/dev/null", "bull/LASTCALL.ANS"),
       "zemvar: cannot replace monochrome bulletin \"/dev/null\": it is a character device, not "
       "a regular file"},
      // Opened, it would wait for a reader while the run holds the lock.
      {"monochrome bulletin is a FIFO that no one reads",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("bull/LASTCALL.BBS"));
         ASSERT_EQ(mkfifo(t.file("bull/LASTCALL.BBS").c_str(), 0644), 0);
       },
       "zemvar: cannot replace monochrome bulletin \"bull/LASTCALL.BBS\": it is a FIFO, not a "
       "regular file"},
      {"ANSI bulletin is a symbolic link to a full device",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("bull/LASTCALL.ANS"));
         std::filesystem::create_symlink("/dev/full", t.file("bull/LASTCALL.ANS"));
       },
       "zemvar: cannot replace ANSI bulletin \"bull/LASTCALL.ANS\": it is a symbolic link to "
       "\"/dev/full\", which is a character device, not a regular file"},
      {"activity log is a FIFO",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         ASSERT_EQ(mkfifo(t.file("zemvar.log").c_str(), 0644), 0);
       },
       "zemvar: cannot open activity log \"zemvar.log\" in \"@BBS@\": it is a FIFO, not a regular "
       "file"},
      {"JSON log is a FIFO",
       [](Zemvar& t) { ASSERT_EQ(mkfifo(t.file("calls.jsonl").c_str(), 0644), 0); },
       "zemvar: cannot open JSON log \"calls.jsonl\": it is a FIFO, not a regular file",
       {"--json-log", "calls.jsonl", "caller.log"}},
      {"activity log is a symbolic link to the null device",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         std::filesystem::create_symlink("/dev/null", t.file("zemvar.log"));
       },
       "zemvar: cannot open activity log \"zemvar.log\" in \"@BBS@\": it is a symbolic link to "
       "\"/dev/null\", "
       "which is a character device, not a regular file"},
      // Read, these would wait for a writer or never end: the timeout ends
      // a run that reads them.
      {"caller log is a FIFO with no writer",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("caller.log"));
         ASSERT_EQ(mkfifo(t.file("caller.log").c_str(), 0644), 0);
       },
       "zemvar: cannot open caller log \"caller.log\": it is a FIFO, not a regular file",
       {"caller.log"},
       kUntilTimeout},
      {"caller log is a symbolic link to the zero device",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("caller.log"));
         std::filesystem::create_symlink("/dev/zero", t.file("caller.log"));
       },
       "zemvar: cannot open caller log \"caller.log\": it is a symbolic link to \"/dev/zero\", "
       "which is a character device, not a regular file",
       {"caller.log"},
       kUntilTimeout},
      {"configuration is a FIFO with no writer",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.cfg"));
         ASSERT_EQ(mkfifo(t.file("zemvar.cfg").c_str(), 0644), 0);
       },
       "zemvar: cannot open configuration \"zemvar.cfg\" in \"@BBS@\": it is a FIFO, not a "
       "regular file",
       {"caller.log"},
       kUntilTimeout,
       {},
       {"  not read"}},
      {"configuration is a symbolic link to the zero device",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.cfg"));
         std::filesystem::create_symlink("/dev/zero", t.file("zemvar.cfg"));
       },
       "zemvar: cannot open configuration \"zemvar.cfg\" in \"@BBS@\": it is a symbolic link to "
       "\"/dev/zero\", which is a character device, not a regular file",
       {"caller.log"},
       kUntilTimeout,
       {},
       {"  not read"}},
#endif
#ifndef _WIN32
      {"configuration found under another name",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.cfg"));
         writeFile(t.file("ZEMVAR.CFG"), "1\r\n2\r\n");
       },
       "zemvar: cannot read configuration \"zemvar.cfg\" (found as \"ZEMVAR.CFG\") in \"@BBS@\": "
       "it has 2 of "
       "the 6 lines it needs, each ended by CR LF"},
#else
      // The system itself finds a name in any letter case.
      {"configuration under another name",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.cfg"));
         writeFile(t.file("ZEMVAR.CFG"), "1\r\n2\r\n");
       },
       "zemvar: cannot read configuration \"zemvar.cfg\" in \"@BBS@\": it has 2 of the 6 lines it "
       "needs, each "
       "ended by CR LF"},
#endif
      {"missing caller log", [](Zemvar& t) { std::filesystem::remove(t.file("caller.log")); },
       "zemvar: cannot open caller log \"caller.log\": " + systemText(Fault::noFile)},
#ifndef _WIN32
      {"caller log is a directory, found under another name",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("caller.log"));
         std::filesystem::create_directory(t.file("caller.log"));
       },
       "zemvar: cannot open caller log \"CALLER.LOG\" (found as \"caller.log\"): " +
           systemText(Fault::isDirectory),
       {"CALLER.LOG"}},
#else
      {"caller log is a directory",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("caller.log"));
         std::filesystem::create_directory(t.file("caller.log"));
       },
       "zemvar: cannot open caller log \"CALLER.LOG\": " + systemText(Fault::isDirectory),
       {"CALLER.LOG"}},
#endif
      {"empty caller log", [](Zemvar& t) { writeFile(t.file("caller.log"), ""); },
       "zemvar: cannot find the last call in caller log \"caller.log\": it has no lines"},
      {"caller log without a separator line",
       [](Zemvar& t) { writeFile(t.file("caller.log"), "CALLER.LOG\r\n**** 4 only\r\n"); },
       "zemvar: cannot find the last call in caller log \"caller.log\": no line starts with "
       "\"*****\""},
      {"lone-LF caller log",
       [](Zemvar& t) {
         writeFile(t.file("caller.log"), "*****\nA logged off at 12-22-26 14:35 \n");
       },
       "zemvar: cannot find the last call in caller log \"caller.log\": its last line starting "
       "with \"*****\" is line 1, and no line follows it" +
           kLfHint,
       {"caller.log"},
       {},
       {},
       {},
       {"warning: caller log \"caller.log\": 2 LFs stand without a CR before them"}},
      {"line over the limit",
       [](Zemvar& t) {
         writeFile(t.file("caller.log"), test::kSampleCall + std::string(40000, 'x') + "\r\n");
       },
       "zemvar: cannot read caller log \"caller.log\": line 12 is longer than 32766 characters"},
      {"lone-LF caller log of many calls",
       [](Zemvar& t) {
         std::string log;
         while (log.size() < 40000) log += "*****\nA logged off at 12-22-26 14:35 \n";
         writeFile(t.file("caller.log"), log);
       },
       "zemvar: cannot read caller log \"caller.log\": line 1 is longer than 32766 characters" +
           kLfHint},
      {"line of the last call too long for the work file",
       [](Zemvar& t) {
         writeFile(t.file("caller.log"), test::kSampleCall + std::string(32766, 'x') + "\r\n");
       },
       "zemvar: cannot copy the last call of caller log \"caller.log\": line 12 has 32766 "
       "characters, and a line of a call may have at most 32764"},
      {"logoff line trips the name rule",
       [](Zemvar& t) {
         writeFile(t.file("caller.log"),
                   "*****\r\nADA logged off at 12-22-26 14:35 " + std::string(50, '-') + "\r\n");
       },
       "zemvar: cannot take the caller's name from work file \"zemvar.dat\" in \"@BBS@\": a logoff "
       "line has "
       "\"logged off at\" more than 58 characters before its end"},
      // The parse comes after the copy, so the copy's failures come first.
      {"logoff line trips the name rule, then a line too long for the work file",
       [](Zemvar& t) {
         writeFile(t.file("caller.log"), "*****\r\nADA logged off at 12-22-26 14:35 " +
                                             std::string(50, '-') + "\r\n" +
                                             std::string(32766, 'x') + "\r\n");
       },
       "zemvar: cannot copy the last call of caller log \"caller.log\": line 3 has 32766 "
       "characters, and a line of a call may have at most 32764"},
      {"work file is a directory",
       [](Zemvar& t) { std::filesystem::create_directory(t.file("zemvar.dat")); },
       "zemvar: cannot delete old work file \"zemvar.dat\" in \"@BBS@\": " +
           systemText(Fault::isDirectory)},
      // The old work file goes only once the last call is found.
      {"work file is a directory, and the caller log has no separator line",
       [](Zemvar& t) {
         std::filesystem::create_directory(t.file("zemvar.dat"));
         writeFile(t.file("caller.log"), "CALLER.LOG\r\n");
       },
       "zemvar: cannot find the last call in caller log \"caller.log\": no line starts with "
       "\"*****\""},
      {"monochrome bulletin directory missing",
       [](Zemvar& t) { t.config("1\r\nSYSOP\r\nnone/A.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n"); },
       "zemvar: cannot create monochrome bulletin \"none/A.BBS\": " + systemText(Fault::noPath)},
      {"ANSI bulletin path is a directory",
       [](Zemvar& t) { t.config("1\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nbull\r\nN\r\nY\r\n"); },
       "zemvar: cannot create ANSI bulletin \"bull\": " + systemText(Fault::isDirectory)},
      // Neither replaced nor rewritten, though its folder may be written.
      {"read-only bulletin",
       [](Zemvar& t) {
         namespace fs = std::filesystem;
         for (const char* path : {".", "zemvar.log", "bull/LASTCALL.ANS"})
           fs::permissions(t.file(path), fs::perms::all);
         fs::permissions(t.file("bull/LASTCALL.BBS"),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
#ifdef _WIN32
       "zemvar: cannot replace or rewrite monochrome bulletin \"bull/LASTCALL.BBS\": it is "
       "read-only (it has the read-only attribute)"},
#else
       "zemvar: cannot replace or rewrite monochrome bulletin \"bull/LASTCALL.BBS\": it is "
       "read-only (mode 0444): Permission denied" +
           test::ownerNote(),
       {"caller.log"},
       test::asAnotherUser()},
#endif
      {"activity log is a directory",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         std::filesystem::create_directory(t.file("zemvar.log"));
       },
       "zemvar: cannot open activity log \"zemvar.log\" in \"@BBS@\": " +
           systemText(Fault::isDirectory)},
      // The outputs for the web and for other programs, named by options,
      // by the same rules.
      {"JSON log in a missing folder",
       [](Zemvar&) {},
       "zemvar: cannot open JSON log \"none/calls.jsonl\": " + systemText(Fault::noPath),
       {"--json-log", "none/calls.jsonl", "caller.log"}},
      {"JSON log is a directory",
       [](Zemvar&) {},
       "zemvar: cannot open JSON log \"bull\": " + systemText(Fault::isDirectory),
       {"--json-log", "bull", "caller.log"}},
      {"JSON list is a directory",
       [](Zemvar&) {},
       "zemvar: cannot create JSON list \"bull\": " + systemText(Fault::isDirectory),
       {"--recent-json", "bull", "caller.log"}},
      {"web page is a directory",
       [](Zemvar&) {},
       "zemvar: cannot create web page \"bull\": " + systemText(Fault::isDirectory),
       {"--recent-html", "bull", "caller.log"}},
      {"web page names the configuration",
       [](Zemvar&) {},
       "zemvar: cannot use web page \"ZEMVAR.CFG\": --recent-html names the configuration "
       "\"zemvar.cfg\" in \"@BBS@\"",
       {"--recent-html", "ZEMVAR.CFG", "caller.log"}},
      {"JSON log names the activity log",
       [](Zemvar&) {},
       "zemvar: cannot use JSON log \"ZEMVAR.LOG\": --json-log names the activity log "
       "\"zemvar.log\" in \"@BBS@\"",
       {"--json-log", "ZEMVAR.LOG", "caller.log"}},
      {"JSON log names the ANSI bulletin",
       [](Zemvar&) {},
       "zemvar: cannot use JSON log \"bull/lastcall.ans\": --json-log names the ANSI bulletin "
       "\"bull/LASTCALL.ANS\" (line 4 of zemvar.cfg)",
       {"--json-log", "bull/lastcall.ans", "caller.log"}},
      {"JSON log names the JSON list, before either exists",
       [](Zemvar&) {},
       "zemvar: cannot use JSON log \"CALLS.JSON\": --json-log names the JSON list "
       "\"calls.json\" (--recent-json)",
       {"--recent-json", "calls.json", "--json-log", "CALLS.JSON", "caller.log"}},
#ifndef _WIN32
      {"new monochrome bulletin in a folder this user may not write",
       [](Zemvar& t) {
         // The other outputs this user may write.
         for (const char* path : {".", "zemvar.log", "bull/LASTCALL.ANS"})
           std::filesystem::permissions(t.file(path), std::filesystem::perms::all);
         t.config("1\r\nSYSOP\r\nbull/NEW.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
         std::filesystem::permissions(t.file("bull"),
                                      std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::remove);
       },
       "zemvar: cannot create monochrome bulletin \"bull/NEW.BBS\": its folder \"bull\" is not "
       "writable: Permission denied" +
           test::ownerNote("the folder"),
       {"caller.log"},
       test::asAnotherUser()},
      // A rewrite in place reads the old bulletin, to put it back should the
      // rewrite fail.
      {"write-only bulletin in a folder this user may not write",
       [](Zemvar& t) {
         namespace fs = std::filesystem;
         for (const char* path : {".", "zemvar.log", "bull/LASTCALL.ANS"})
           fs::permissions(t.file(path), fs::perms::all);
         fs::permissions(t.file("bull/LASTCALL.BBS"),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
         fs::permissions(t.file("bull"),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       "zemvar: cannot rewrite monochrome bulletin \"bull/LASTCALL.BBS\": its folder \"bull\" is "
       "not writable, so it is rewritten in place, which reads it too (to put back what a failed "
       "rewrite overwrote), and this user may not read it" +
           test::ownerNote(),
       {"caller.log"},
       test::asAnotherUser()},
      {"activity log is a dangling symbolic link",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         std::filesystem::create_symlink("old/zemvar.log", t.file("zemvar.log"));
       },
       "zemvar: cannot open activity log \"zemvar.log\" in \"@BBS@\": it is a dangling symbolic "
       "link (it points "
       "to \"old/zemvar.log\", which does not exist)"},
#endif
      {"binary caller log",
       [](Zemvar& t) {
         std::string bytes;
         std::uint32_t x = 4;
         while (bytes.size() < 100000) {
           x = x * 1103515245u + 12345u;
           char c = static_cast<char>(x >> 24);
           if (c != 26) bytes += c;  // a Ctrl-Z would end the file early
         }
         writeFile(t.file("caller.log"), bytes);
       },
       "zemvar: cannot find the last call in caller log \"caller.log\": no line starts with "
       "\"*****\""},
      {"100,000 separator lines",
       [](Zemvar& t) {
         std::string log;
         for (int i = 0; i < 100000; ++i) log += "*****\r\n";
         writeFile(t.file("caller.log"), log);
       },
       "zemvar: cannot find the last call in caller log \"caller.log\": its last line starting "
       "with \"*****\" is line 100000, and no line follows it"},
#ifndef _WIN32
      // A name written for another system: the check says why it is not found.
      {"caller log named with a drive letter and backslashes",
       [](Zemvar&) {},
       "zemvar: cannot open caller log \"C:\\BBS\\CALLER.LOG\": " + systemText(Fault::noFile) +
           "; its name holds a drive letter and a backslash, which this system does not take as "
           "a folder: a run reads a file of that very name in the folder \".\"",
       {"C:\\BBS\\CALLER.LOG"},
       {},
       {},
       {},
       {"warning: the caller log's name"}},
#endif
      // A failed step: the command line is right, the folder is not there.
      {"missing directory to work in",
       [](Zemvar&) {},
       "zemvar: cannot enter working directory \"nowhere\": " + systemText(Fault::noFile),
       {"-C", "nowhere", "caller.log"}},
      // The rest of the command line names the caller log.
      {"options after the caller log",
       [](Zemvar&) {},
       "zemvar: cannot open caller log \"caller.log --recent-mono L.BBS\": " +
           systemText(Fault::noFile) +
           "; options come before the caller log, so \"--recent-mono\" and what follows it are "
           "taken as part of its name",
       {"caller.log", "--recent-mono", "L.BBS"}},
      {"caller log path with non-ASCII bytes, as typed",
       [](Zemvar&) {},
       "zemvar: cannot open caller log \"caf\\x82.log\": " + systemText(Fault::noFile),
       {"caf\x82.log"}},
      // A logoff script saved with CR LF line ends.
      {"caller log name ending in a CR",
       [](Zemvar&) {},
       "zemvar: cannot open caller log \"caller.log\\x0D\": " + systemText(Fault::crInName) +
           kCrHint,
       {"caller.log\r"}},
      {"bulletin directory with non-ASCII bytes missing",
       [](Zemvar& t) {
         t.config(
             "1\r\nSYSOP\r\nbull/\x90"
             "CRAN/A.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
       },
       "zemvar: cannot create monochrome bulletin \"bull/\\x90CRAN/A.BBS\": " +
           systemText(Fault::noPath)},
  };
}

class BadInput : public Zemvar, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, IsReportedAndLosesNothing) {
  const BadInputCase& c = GetParam();
  writeFile(file("bull/LASTCALL.BBS"), "old mono");
  writeFile(file("bull/LASTCALL.ANS"), "old ansi");
  writeFile(file("zemvar.log"), "old log\r\n");
  c.setup(*this);
  auto before = snapshot(bbs);

  // The working directory, as the system gives it, where the message has
  // its place.
  auto inBbs = [&](std::string text) {
    for (std::size_t at; (at = text.find("@BBS@")) != std::string::npos;)
      text.replace(at, 5, test::workingPath(bbs));
    return text;
  };
  const std::string message = inBbs(c.message);

  std::vector<std::string> check = c.arguments;
  check.insert(check.begin(), "--check");
  Outcome foretold = test::runProgram(bbs, check, {.launcher = c.launcher});
  EXPECT_EQ(foretold.status, 1);
  EXPECT_EQ(foretold.err, message + "\n");
  for (const std::string& line : c.reported)
    EXPECT_NE(foretold.out.find("\n" + line + "\n"), std::string::npos) << line;
  for (const std::string& start : c.unreported)
    EXPECT_EQ(foretold.out.find("\n" + start), std::string::npos) << foretold.out;
  EXPECT_EQ(snapshot(bbs), before) << "the check changed the directory";

  Outcome outcome = test::runProgram(bbs, c.arguments, {.launcher = c.launcher});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, message + "\n");

  // Refused before the first bulletin is written: only the work file may
  // have changed, and the check's report ends with the problems in the
  // run's order and with what the run then wrote.
  auto after = snapshot(bbs);
  std::string problems = "\nerror: " + message.substr(std::string("zemvar: ").size()) + "\n";
  for (const std::string& later : c.laterProblems)
    problems += "error: " + inBbs(later).substr(std::string("zemvar: ").size()) + "\n";
  problems += after.count("zemvar.dat") && !before.count("zemvar.dat")
                  ? "A run would fail after writing the work file \"zemvar.dat\" with the lines "
                    "of the last call it had copied, which it leaves for the sysop to look at, "
                    "and before writing any bulletin or log entry.\n"
                  : "A run would fail before it writes anything.\n";
  problems += c.laterProblems.empty()
                  ? "A run now would fail: 1 problem found (its message is on standard error).\n"
                  : "A run now would fail: " + std::to_string(1 + c.laterProblems.size()) +
                        " problems found (a run stops at the first, whose message is on "
                        "standard error).\n";
  // A report may hold nothing but its problems (no warning before them).
  EXPECT_TRUE(("\n" + foretold.out).ends_with(problems)) << foretold.out;
  for (const auto& [name, content] : after) {
    if (name == "zemvar.dat") continue;  // kept for the sysop to look at
    ASSERT_TRUE(before.count(name)) << "left behind: " << name;
    EXPECT_EQ(content, before[name]) << "changed: " << name;
  }
  for (const auto& [name, content] : before)
    EXPECT_TRUE(after.count(name) || name == "zemvar.dat") << "lost: " << name;
}

INSTANTIATE_TEST_SUITE_P(Zemvar, BadInput, ::testing::ValuesIn(badInputs()),
                         test::rowName<BadInputCase>);

#ifndef _WIN32
// A caller log that is a FIFO its writer fills once, as a BBS that pipes
// its log would: the search would read what it sends, and the copy pass
// then wait for a second writer that never comes. A run and a check refuse
// it without opening it, so that the writer never finds a reader.
TEST_F(Zemvar, CallerLogFifoWrittenOnceIsRefusedUnopened) {
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "run");
    std::filesystem::remove(file("caller.log"));
    ASSERT_EQ(mkfifo(file("caller.log").c_str(), 0644), 0);
    auto before = snapshot(bbs);
    std::atomic<bool> stop = false, opened = false;
    std::thread writer([&] {
      while (!stop) {
        int fd = open(file("caller.log").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        opened = true;
        fcntl(fd, F_SETFL, 0);
        const std::string& log = test::kSampleLog;
        EXPECT_EQ(write(fd, log.data(), log.size()), static_cast<ssize_t>(log.size()));
        close(fd);
        return;
      }
    });
    std::vector<std::string> arguments = {"caller.log"};
    if (check) arguments.insert(arguments.begin(), "--check");
    Outcome outcome = test::runProgram(bbs, arguments, {.launcher = kUntilTimeout});
    stop = true;
    writer.join();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "zemvar: cannot open caller log \"caller.log\": it is a FIFO, not a regular file\n");
    EXPECT_FALSE(opened) << "the FIFO was opened for reading";
    EXPECT_EQ(snapshot(bbs), before);
  }
}
#endif

#ifdef _WIN32
// A caller log that is a named pipe, which its server fills once: read, the
// search would take what it sends, and the copy pass find the pipe gone. A
// run refuses it by its file type.
TEST_F(Zemvar, CallerLogPipeIsRefused) {
  const std::string pid = std::to_string(::GetCurrentProcessId());
  const std::string name = "\\\\.\\pipe\\zemvar-test-" + pid;
  HANDLE pipe = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 65536, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::thread server([&] {
    if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
      const std::string& log = test::kSampleLog;
      DWORD n = 0;
      ::WriteFile(pipe, log.data(), static_cast<DWORD>(log.size()), &n, nullptr);
      ::FlushFileBuffers(pipe);
      ::DisconnectNamedPipe(pipe);
    }
  });
  auto before = snapshot(bbs);
  Outcome outcome = run({name});
  // A connection of the test's own lets the server go where the run never
  // connected.
  HANDLE client = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
  server.join();
  ::CloseHandle(pipe);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "zemvar: cannot open caller log \"\\\\\\.\\pipe\\zemvar-test-" + pid +
                             "\": it is a pipe, not a regular file\n");
  EXPECT_EQ(snapshot(bbs), before);
}
#endif

}  // namespace
}  // namespace zemvar

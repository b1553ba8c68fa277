// Runs the built program in a scratch BBS directory and checks every file it
// leaves and how it ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program.h"
#include "system_text.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::writeFile;

using test::Outcome;
using test::snapshot;
using test::systemText;
using Fault = test::Fault;

const std::string kCall =
    "****************************************\r\n"
    "Connected  14:02  at 14400 baud on Node 2\r\n"
    "ANSI graphics mode\r\n"
    "NEW USER added\r\n"
    "Read Bulletin 1\r\n"
    "Read Door Bulletin 4\r\n"
    "Downloaded GAME.ZIP\r\n"
    "Downloaded TOOLS.ZIP\r\n"
    "Uploaded file NEWS.TXT\r\n"
    "Loss of carrier\r\n"
    "ADA LOVELACE logged off at 12-22-26 14:35 \r\n";

class Zemvar : public ::testing::Test {
 public:
  std::unique_ptr<test::TempDir> dir;
  std::string bbs;  // the BBS directory the program runs in

  void SetUp() override { freshBbs(); }

  // A new BBS directory with a configuration and a caller log of two calls.
  void freshBbs() {
    dir = std::make_unique<test::TempDir>();
    bbs = dir->path();
    std::filesystem::create_directory(file("bull"));
    config("ZEMVAR\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
    writeFile(file("caller.log"), "****\r\nJ. SYSOP logged off at 12-21-26 23:59 \r\n" + kCall);
  }
  std::string file(const std::string& name) const { return bbs + "/" + name; }
  void config(const std::string& text) { writeFile(file("zemvar.cfg"), text); }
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

  EXPECT_EQ(mono().size(), 1256u);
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

  EXPECT_EQ(ansi().size(), 1986u);
  EXPECT_EQ(ansi().substr(0, 8), "\x1b@CLS@\r\n");
  EXPECT_NE(ansi().find("\x1b[1;37mADA LOVELACE                   \x1b[1;30m"), std::string::npos);

  EXPECT_EQ(log().size(), 1096u);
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
    EXPECT_EQ(mono().size(), c.bulletins ? 1256u : 8u) << c.name;
    EXPECT_EQ(ansi().size(), c.bulletins ? 1986u : 8u) << c.name;
    EXPECT_EQ(log().size(), c.logEntry ? 9u + 1096u : 9u) << c.name;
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

// With standard output not a terminal, the screen comes out as text when
// the run ends, however it ends.
TEST_F(Zemvar, ScreenTextWhenOutputIsNoTerminal) {
  const std::string banner =
      "                 Pellmarrowvantage  (V 1.0)       October 16, 1994\n"
      "\n"
      "                     Brunelworks Software  BBS: (612) 555-0147\n"
      "\n"
      "                Last caller bulletins for multi-node BBS systems\n";
  const std::string contribution =
      "               Like Zemvar? A voluntary contribution is appreciated\n";
  const std::string blank3 = "\n\n\n";
  const std::string located =
      "                            Last Caller's Name: Located\n\n"
      "                             Reading Last Caller Data\n";
  struct Case {
    const char* name;
    std::string config, screen;
    int status;
  } cases[] = {
      {"normal run", "x\r\nSYSOP\r\nbull/A.BBS\r\nbull/A.ANS\r\nN\r\nY\r\n",
       banner + blank3 + located + "\n" +
           "                           Creating ZEMVAR.LOG File? Yes\n\n\n\n\n" +
           "                               Creating MONO screen.\n" +
           "                               Creating ANSI screen.\n\n\n" + contribution,
       0},
      {"skip run", "x\r\nLOVELACE\r\nbull/A.BBS\r\nbull/A.ANS\r\nN\r\nY\r\n",
       banner + blank3 + located + "\n\n" +
           "                              Last Caller Was SysOp.\n" +
           "                             No New Bulletins Created.\n" +
           "                          ZEMVAR.LOG Was Not Appended To.\n\n\n\n\n\n" + contribution,
       0},
      {"failed run", "x\r\nSYSOP\r\nnone/A.BBS\r\nbull/A.ANS\r\nN\r\nY\r\n",
       banner + blank3 + located + "\n\n\n\n\n\n" +
           "                               Creating MONO screen.\n" +
           "                               Creating ANSI screen.\n\n\n" + contribution,
       1},
      {"missing configuration", "", banner + std::string(16, '\n') + contribution, 1},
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

TEST_F(Zemvar, UsageHelpAndVersion) {
  Outcome none = run({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "usage: zemvar CALLER-LOG\n");
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(run({"   "}).status, 2);
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: zemvar CALLER-LOG\n", 0), 0u);
  EXPECT_EQ(help.out.find("Pellmarrowvantage"), std::string::npos);
  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zemvar " ZEMVAR_VERSION "\n");
  EXPECT_FALSE(test::exists(file("bull/LASTCALL.BBS")));
}

// Bad input: each case fails with status 1 and one line naming the file, and
// leaves every file as before (or, for what was already done, complete).
TEST_F(Zemvar, BadInputIsReportedAndLosesNothing) {
  struct Case {
    const char* name;
    std::function<void(Zemvar&)> setup;
    std::string message;
    std::vector<std::string> arguments = {"CALLER.LOG"};
  } cases[] = {
      {"missing configuration", [](Zemvar& t) { std::filesystem::remove(t.file("zemvar.cfg")); },
       "zemvar: cannot open configuration \"zemvar.cfg\": " + systemText(Fault::noFile)},
      {"short configuration", [](Zemvar& t) { t.config("1\r\n2\r\n3\r\n4\r\n5\r\n"); },
       "zemvar: cannot read configuration \"zemvar.cfg\": it has 5 of the 6 lines it needs, "
       "each ended by CR LF"},
      {"LF-only configuration", [](Zemvar& t) { t.config("1\nSYSOP\nbull/A\nbull/B\nN\nY\n"); },
       "zemvar: cannot read configuration \"zemvar.cfg\": it has 1 of the 6 lines it needs, "
       "each ended by CR LF"},
      {"missing caller log", [](Zemvar& t) { std::filesystem::remove(t.file("caller.log")); },
       "zemvar: cannot open caller log \"CALLER.LOG\": " + systemText(Fault::noFile)},
      {"caller log is a directory",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("caller.log"));
         std::filesystem::create_directory(t.file("caller.log"));
       },
       "zemvar: cannot open caller log \"CALLER.LOG\": " + systemText(Fault::isDirectory)},
      {"empty caller log", [](Zemvar& t) { writeFile(t.file("caller.log"), ""); },
       "zemvar: no call found after the last separator line in caller log \"CALLER.LOG\""},
      {"lone-LF caller log",
       [](Zemvar& t) {
         writeFile(t.file("caller.log"), "*****\nA logged off at 12-22-26 14:35 \n");
       },
       "zemvar: no call found after the last separator line in caller log \"CALLER.LOG\""},
      {"line over the limit",
       [](Zemvar& t) { writeFile(t.file("caller.log"), kCall + std::string(40000, 'x') + "\r\n"); },
       "zemvar: cannot read caller log \"CALLER.LOG\": line 12 is longer than 32766 characters"},
      {"logoff line trips the name rule",
       [](Zemvar& t) {
         writeFile(t.file("caller.log"),
                   "*****\r\nADA logged off at 12-22-26 14:35 " + std::string(50, '-') + "\r\n");
       },
       "zemvar: cannot take the caller's name from work file \"zemvar.dat\": a logoff line has "
       "\"logged off at\" more than 58 characters before its end"},
      {"work file is a directory",
       [](Zemvar& t) { std::filesystem::create_directory(t.file("zemvar.dat")); },
       "zemvar: cannot delete old work file \"zemvar.dat\": " + systemText(Fault::isDirectory)},
      {"monochrome bulletin directory missing",
       [](Zemvar& t) { t.config("1\r\nSYSOP\r\nnone/A.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n"); },
       "zemvar: cannot create monochrome bulletin \"none/A.BBS\": " + systemText(Fault::noPath)},
      {"ANSI bulletin path is a directory",
       [](Zemvar& t) { t.config("1\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nbull\r\nN\r\nY\r\n"); },
       "zemvar: cannot create ANSI bulletin \"bull\": " + systemText(Fault::isDirectory)},
      {"activity log is a directory",
       [](Zemvar& t) {
         std::filesystem::remove(t.file("zemvar.log"));
         std::filesystem::create_directory(t.file("zemvar.log"));
       },
       "zemvar: cannot open activity log \"zemvar.log\": " + systemText(Fault::isDirectory)},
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
       "zemvar: no call found after the last separator line in caller log \"CALLER.LOG\""},
      {"100,000 separator lines",
       [](Zemvar& t) {
         std::string log;
         for (int i = 0; i < 100000; ++i) log += "*****\r\n";
         writeFile(t.file("caller.log"), log);
       },
       "zemvar: no call found after the last separator line in caller log \"CALLER.LOG\""},
      {"caller log path with non-ASCII bytes",
       [](Zemvar&) {},
       "zemvar: cannot open caller log \"CAF\x82.LOG\": " + systemText(Fault::noFile),
       {"caf\x82.log"}},
      {"bulletin directory with non-ASCII bytes missing",
       [](Zemvar& t) {
         t.config(
             "1\r\nSYSOP\r\nbull/\x90"
             "CRAN/A.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
       },
       "zemvar: cannot create monochrome bulletin \"bull/\x90"
       "CRAN/A.BBS\": " +
           systemText(Fault::noPath)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshBbs();
    writeFile(file("bull/LASTCALL.BBS"), "old mono");
    writeFile(file("bull/LASTCALL.ANS"), "old ansi");
    writeFile(file("zemvar.log"), "old log\r\n");
    c.setup(*this);
    auto before = snapshot(bbs);

    Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.message + "\n");

    auto after = snapshot(bbs);
    for (const auto& [name, content] : after) {
      if (name == "zemvar.dat") continue;  // kept for the sysop to look at
      ASSERT_TRUE(before.count(name)) << "left behind: " << name;
      if (content == before[name]) continue;
      if (name == "bull/LASTCALL.BBS")
        EXPECT_EQ(content.size(), 1256u);
      else if (name == "bull/LASTCALL.ANS")
        EXPECT_EQ(content.size(), 1986u);
      else
        ADD_FAILURE() << "changed: " << name;
    }
    for (const auto& [name, content] : before)
      EXPECT_TRUE(after.count(name) || name == "zemvar.dat") << "lost: " << name;
  }
}

}  // namespace
}  // namespace zemvar

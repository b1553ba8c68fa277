// The recent-callers list as the built program writes it in a scratch BBS
// directory.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "program.h"
#include "run/bbs_fixture.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::Outcome;
using test::readFile;
using test::snapshot;
using test::writeFile;

const std::vector<std::string> kBothLists = {"--recent-mono", "LASTTEN.BBS", "--recent-ansi",
                                             "LASTTEN.ANS"};

class RecentList : public test::SampleBbs {
 public:
  Outcome run(std::vector<std::string> arguments, const std::string& log = "caller.log") {
    arguments.push_back(log);
    return test::runProgram(bbs, arguments);
  }
};

// The moment a JSON document was written, in the place of its own moment
// in a golden file.
std::string withMomentOf(const std::string& golden, const std::string& written) {
  const std::string key = "\"writtenAt\":\"";
  const std::size_t at = written.find(key);
  std::string out = golden;
  if (at != std::string::npos && golden.find(key) == at)
    out.replace(at + key.size(), 20, written.substr(at + key.size(), 20));
  return out;
}

// The example BBS's log with a call cut off by the next one, and names with
// an escape sequence, a bell and a display code; the sysop's own call is
// left out, as line 5 says N. Every form of the list.
TEST_F(RecentList, RealRunWritesEachFormByteForByte) {
  const std::string golden = ZEMVAR_SOURCE_DIR "/tests/run/golden";
  writeFile(file("zemvar.cfg"), readFile(ZEMVAR_SOURCE_DIR "/example/zemvar.cfg"));
  writeFile(file("caller.log"), readFile(golden + "/caller.log"));
  std::vector<std::string> options = kBothLists;
  options.insert(options.end(), {"--recent-json", "LASTTEN.JSON", "--recent-html", "LASTTEN.HTM"});
  Outcome outcome = run(options);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(readFile(file("LASTTEN.BBS")), readFile(golden + "/LASTTEN.BBS"));
  EXPECT_EQ(readFile(file("LASTTEN.ANS")), readFile(golden + "/LASTTEN.ANS"));
  const std::string json = readFile(file("LASTTEN.JSON"));
  EXPECT_EQ(json, withMomentOf(readFile(golden + "/LASTTEN.JSON"), json));
  EXPECT_EQ(readFile(file("LASTTEN.HTM")), readFile(golden + "/LASTTEN.HTM"));
}

// The list changes nothing else a run does: the bulletins, the log entry,
// the screen and the files left are those of a run without it on the same
// BBS.
TEST_F(RecentList, RunWithTheListIsOtherwiseTheSame) {
  const std::string log = test::oldCalls(3 << 20) + test::kSampleLog;
  writeFile(file("caller.log"), log);
  Outcome without = run({});
  ASSERT_EQ(without.status, 0) << without.err;
  auto plain = snapshot(bbs);

  freshBbs();
  writeFile(file("caller.log"), log);
  Outcome with = run({"--recent", "3", "--recent-ansi", "bull/LAST3.ANS"});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
  auto listed = snapshot(bbs);
  const std::string list = listed["bull/LAST3.ANS"];
  listed.erase("bull/LAST3.ANS");
  EXPECT_EQ(listed, plain);
  // ADA, then two of the old calls; the sysop's call between is left out.
  const std::string row = "\x1b[1;37m ";
  std::size_t ada = list.find(row + "ADA LOVELACE ");
  std::size_t john = list.find(row + "JOHN DOE ");
  EXPECT_LT(ada, john);
  EXPECT_NE(list.find(row + "JOHN DOE ", john + 1), std::string::npos);
  EXPECT_EQ(list.find("J. SYSOP"), std::string::npos);
}

// The list holds the last calls that count, however far back they lie: on
// a log of 5,000 calls, then 100 of the sysop's, which line 5 skips, and a
// call in progress, the last ten of the 5,000.
TEST_F(RecentList, HoldsTheLastCallsThatCountHoweverFarBack) {
  std::string log;
  for (int i = 1; i <= 5000; ++i)
    log += "*****\r\nConnected  14:02  at 2400 baud on Node 1\r\nCALLER " + std::to_string(i) +
           " logged off at 12-22-26 14:35 \r\n";
  for (int i = 0; i < 100; ++i)
    log +=
        "*****\r\nLocal  07:55  at 0 baud on Node 1\r\nTHE SYSOP logged off at 12-23-26 "
        "08:02 \r\n";
  writeFile(file("caller.log"), log + "*****\r\nConnected  14:40  at 2400 baud on Node 2\r\n");
  Outcome outcome = run(kBothLists);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string list = readFile(file("LASTTEN.BBS"));
  std::size_t at = 0;
  for (int i = 5000; i > 4990; --i) {
    at = list.find("\xBA CALLER " + std::to_string(i) + " ", at);
    EXPECT_NE(at, std::string::npos) << i;
  }
  EXPECT_EQ(list.find("CALLER 4990 "), std::string::npos);
  EXPECT_EQ(list.find("No completed calls yet."), std::string::npos);
}

TEST_F(RecentList, SysopsSkippedCallWritesNoList) {
  writeFile(file("LASTTEN.BBS"), "old list");
  config("x\r\nLOVELACE\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
  Outcome outcome = run(kBothLists);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(readFile(file("LASTTEN.BBS")), "old list");
  EXPECT_FALSE(test::exists(file("LASTTEN.ANS")));
}

// A list path that leads to a file the run reads or keeps, to a bulletin, or
// to the other list is refused before anything is read or written.
TEST_F(RecentList, PathsOfTheRunsOwnFilesAreRefused) {
  auto refused = [](const std::string& what, const std::string& path, const std::string& option,
                    const std::string& file) {
    return "zemvar: cannot use " + what + " \"" + path + "\": " + option + " names the " + file +
           "\n";
  };
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"the caller log",
       {"--recent-mono", "CALLER.LOG"},
       refused("monochrome list", "CALLER.LOG", "--recent-mono", "caller log \"caller.log\"")},
      {"the configuration",
       {"--recent-ansi", "Zemvar.Cfg"},
       refused("ANSI list", "Zemvar.Cfg", "--recent-ansi",
               "configuration \"zemvar.cfg\" in \"@BBS@\"")},
      {"the activity log",
       {"--recent-mono", "zemvar.log"},
       refused("monochrome list", "zemvar.log", "--recent-mono",
               "activity log \"zemvar.log\" in \"@BBS@\"")},
      {"the work file",
       {"--recent-ansi", "bull/../ZEMVAR.DAT"},
       refused("ANSI list", "bull/../ZEMVAR.DAT", "--recent-ansi",
               "work file \"zemvar.dat\" in \"@BBS@\"")},
      {"the monochrome bulletin",
       {"--recent-ansi", "BULL/lastcall.bbs"},
       refused("ANSI list", "BULL/lastcall.bbs", "--recent-ansi",
               "monochrome bulletin \"bull/LASTCALL.BBS\" (line 3 of zemvar.cfg)")},
      {"the ANSI bulletin",
       {"--recent-mono", "bull/LASTCALL.ANS"},
       refused("monochrome list", "bull/LASTCALL.ANS", "--recent-mono",
               "ANSI bulletin \"bull/LASTCALL.ANS\" (line 4 of zemvar.cfg)")},
      {"the other list",
       {"--recent-mono", "LIST", "--recent-ansi", "list"},
       refused("ANSI list", "list", "--recent-ansi", "monochrome list \"LIST\" (--recent-mono)")},
      {"the JSON list, a text list",
       {"--recent-ansi", "LIST", "--recent-json", "list"},
       refused("JSON list", "list", "--recent-json", "ANSI list \"LIST\" (--recent-ansi)")},
      {"the web page, the JSON list",
       {"--recent-json", "LIST", "--recent-html", "list"},
       refused("web page", "list", "--recent-html", "JSON list \"LIST\" (--recent-json)")},
  };
  writeFile(file("zemvar.log"), "old log\r\n");
  writeFile(file("bull/LASTCALL.BBS"), "old mono");
  // The program's own files are named with the directory they are in
  // (@BBS@), as the option alone does not say it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = snapshot(bbs);
    Outcome outcome = run(c.options);
    EXPECT_EQ(outcome.status, 1);
    std::string message = c.message;
    if (std::size_t at = message.find("@BBS@"); at != std::string::npos)
      message.replace(at, 5, test::workingPath(bbs));
    EXPECT_EQ(outcome.err, message);
    EXPECT_EQ(snapshot(bbs), before);
  }
}

#ifndef _WIN32
// Looked at with the bulletins before the first of them is written: a list
// that is no regular file stops the run with every output as it was.
TEST_F(RecentList, ListThatIsNoRegularFileStopsTheRunBeforeAnyWrite) {
  ASSERT_EQ(mkfifo(file("LASTTEN.ANS").c_str(), 0644), 0);
  writeFile(file("zemvar.log"), "old log\r\n");
  auto before = snapshot(bbs);
  Outcome outcome = run(kBothLists);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "zemvar: cannot replace ANSI list \"LASTTEN.ANS\": it is a FIFO, not a regular file\n");
  auto after = snapshot(bbs);
  EXPECT_EQ(after.erase("zemvar.dat"), 1u) << "left for the sysop, as after any failure";
  EXPECT_EQ(after, before);
}
#endif

}  // namespace
}  // namespace zemvar

// Several nodes of a busy BBS end their calls at the same moment: runs of
// the built program started together in one directory, round after round,
// on a log large enough that, were they not taking turns, each run would
// still be scanning, copying, parsing or writing while the others do.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::writeFile;

constexpr int kRuns = 5;    // nodes ending a call at once
constexpr int kRounds = 8;  // times they do

// Old calls, then a last call of many lines, for about 2 MB: long enough
// to scan, copy and parse that runs started together overlap in each step.
std::string callerLog() {
  std::string log = test::oldCalls(std::size_t{1500} * 1024);
  log +=
      "****************************************\r\n"
      "Connected  14:02  at 14400 baud on Node 2\r\n";
  for (int i = 0; i < 4000; ++i)
    log += "Read Bulletin 1\r\nRead Door Bulletin 4\r\nDownloaded GAME.ZIP\r\n";
  return log + "ADA LOVELACE logged off at 12-22-26 14:35 \r\n";
}

void makeBbs(const std::string& dir, const std::string& log) {
  std::filesystem::create_directory(dir + "/bull");
  writeFile(dir + "/zemvar.cfg", test::sampleConfig("bull/A"));
  writeFile(dir + "/caller.log", log);
}

// A run started in dir, its outputs going to files in capture.
pid_t start(const std::string& dir, const std::string& out, const std::string& err) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execl(ZEMVAR_BINARY, ZEMVAR_BINARY, "CALLER.LOG", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST(OverlappingRuns, TakeTurnsAndEachAddsOneWholeEntry) {
  const std::string log = callerLog();
  // What one run alone writes.
  test::TempDir alone;
  makeBbs(alone.path(), log);
  test::Outcome single = test::runProgram(alone.path(), {"CALLER.LOG"});
  ASSERT_EQ(single.status, 0) << single.err;
  const std::string mono = readFile(alone.file("bull/A.BBS"));
  const std::string ansi = readFile(alone.file("bull/A.ANS"));
  const std::string entry = readFile(alone.file("zemvar.log"));
  ASSERT_EQ(entry.size(), test::kLogEntryBytes);

  test::TempDir dir, capture;
  makeBbs(dir.path(), log);
  const auto inputs = test::snapshot(dir.path());
  const std::string waited =
      "Waiting for another zemvar run in \"" + test::workingPath(dir.path()) + "\" to end\n";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t runs[kRuns];
    for (int run = 0; run < kRuns; ++run)
      runs[run] = start(dir.path(), capture.file("out" + std::to_string(run)),
                        capture.file("err" + std::to_string(run)));
    for (int run = 0; run < kRuns; ++run) {
      int status = 0;
      waitpid(runs[run], &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "run " << run << ": " << readFile(capture.file("err" + std::to_string(run)));
      EXPECT_EQ(readFile(capture.file("err" + std::to_string(run))), "");
      // A run whose turn was long in coming says so first.
      std::string out = readFile(capture.file("out" + std::to_string(run)));
      if (out.starts_with(waited)) out.erase(0, waited.size());
      EXPECT_EQ(out, single.out) << "the screen of run " << run << " is not that of a run alone";
    }

    // The inputs, both bulletins exactly as one run writes them, and one
    // whole entry for each run so far; nothing else (no work file, no
    // temporary bulletin).
    auto expected = inputs;
    expected["bull/A.BBS"] = mono;
    expected["bull/A.ANS"] = ansi;
    std::string entries;
    for (int run = 0; run < (round + 1) * kRuns; ++run) entries += entry;
    expected["zemvar.log"] = entries;
    auto files = test::snapshot(dir.path());
    ASSERT_EQ(files.size(), expected.size()) << "files added or lost";
    for (const auto& [name, content] : expected) {
      ASSERT_TRUE(files.count(name)) << "missing: " << name;
      ASSERT_TRUE(files[name] == content)
          << name << " is not as one run writes it (" << files[name].size() << " bytes, not "
          << content.size() << ")";
    }
  }
  std::printf("overlapping runs: %d rounds of %d runs at once on a %zu-byte caller log\n", kRounds,
              kRuns, log.size());
}

}  // namespace
}  // namespace zemvar

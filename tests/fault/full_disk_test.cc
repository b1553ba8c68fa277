// A real full disk: the BBS directory, and with it the bulletins, the
// recent-callers list, the work file and the activity log, on a tiny tmpfs
// that is filled up in advance so that the run meets "no space left" at one
// step after another.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault/loss_check.h"
#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::writeFile;

constexpr std::size_t kPage = 4096;  // tmpfs counts its size in pages

// The last call: many lines, so that its work file takes several pages.
std::vector<std::string> lastCall(int lines) {
  std::vector<std::string> call;
  call.reserve(static_cast<std::size_t>(lines) + 1);
  for (int i = 0; i < lines; ++i)
    call.push_back("Downloaded FILE" + std::to_string(i) + std::string(400, '.'));
  call.emplace_back("ADA LOVELACE logged off at 12-22-26 14:35 ");
  return call;
}

std::string workFileFor(int lines) {
  std::string work;
  for (const std::string& line : lastCall(lines)) work += "\"" + line + "\"\r\n";
  return work;
}

// A BBS whose activity log needs a new page for the next entry. The old
// monochrome bulletin and both forms of the list are empty and take no
// page, so that replacing them frees none and each write after them too can
// meet a full disk. Linked, each bulletin and list has a second name, so it
// is rewritten in place; then the ANSI bulletin is empty too, so that its
// rewrite needs a page.
void makeBbs(const std::string& dir, int lines, bool linked) {
  std::filesystem::create_directories(dir + "/bull");
  writeFile(dir + "/zemvar.cfg", test::sampleConfig());
  std::string log = "*****\r\nJOHN DOE logged off at 12-20-26 13:10 \r\n*****\r\n";
  for (const std::string& line : lastCall(lines)) log += line + "\r\n";
  writeFile(dir + "/caller.log", log);
  writeFile(dir + "/bull/LASTCALL.BBS", "");
  writeFile(dir + "/bull/LASTCALL.ANS", linked ? "" : "old ansi\r\n");
  writeFile(dir + "/bull/LAST.BBS", "");
  writeFile(dir + "/bull/LAST.ANS", "");
  writeFile(dir + "/zemvar.log", std::string(3500, 'o') + "\r\n");
  if (linked) {
    for (const char* name : {"LASTCALL.BBS", "LASTCALL.ANS", "LAST.BBS", "LAST.ANS"})
      std::filesystem::create_hard_link(dir + "/bull/" + name, dir + "/bull/COPY-" + name);
  }
}

const std::vector<std::string> kListed = {"--recent-mono", "bull/LAST.BBS", "--recent-ansi",
                                          "bull/LAST.ANS", "CALLER.LOG"};

// Unmounts the tmpfs at the end of the test.
struct Mount {
  std::string path;
  ~Mount() { umount2(path.c_str(), MNT_DETACH); }
};

std::size_t freeBytes(const std::string& path) {
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return 0;
  return static_cast<std::size_t>(fs.f_bavail) * fs.f_bsize;
}

TEST(FullDisk, EveryStepMeetsAFullDiskWithoutLoss) {
  constexpr int kLines = 40;  // about four pages of work file
  test::TempDir dir;
  std::string mnt = dir.file("tmpfs");
  std::filesystem::create_directory(mnt);
  if (mount("zemvar-test", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                 << "); the full-disk test needs root or CAP_SYS_ADMIN";
  Mount mounted{mnt};

  // Without the list, and with it: the run without it meets the disk at
  // the same steps as ever.
  struct Case {
    bool linked, listed;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    const bool linked = c.linked;
    SCOPED_TRACE(linked ? "bulletins rewritten in place" : "bulletins replaced by renaming");
    SCOPED_TRACE(c.listed ? "with the recent-callers list" : "without the list");
    const std::vector<std::string> arguments =
        c.listed ? kListed : std::vector<std::string>{"CALLER.LOG"};
    // What the run leaves with room to spare, for comparison.
    std::string roomy =
        dir.file(std::string(linked ? "roomy-linked" : "roomy") + (c.listed ? "-listed" : ""));
    makeBbs(roomy, kLines, linked);
    auto before = test::snapshot(roomy);
    ASSERT_EQ(test::runProgram(roomy, arguments).status, 0);
    const test::Promise promise{before, test::snapshot(roomy), workFileFor(kLines)};
    if (linked) {
      ASSERT_EQ(promise.normal.at("bull/COPY-LASTCALL.ANS").size(), test::kAnsiBulletinBytes)
          << "not rewritten in place";
      ASSERT_EQ(promise.normal.at("bull/COPY-LAST.ANS"), promise.normal.at("bull/LAST.ANS"));
    }

    int noSpace = 0, done = 0, pages = 0;
    std::set<std::string> failedIn;
    for (; pages < 24 && done < 2; ++pages) {
      SCOPED_TRACE(std::to_string(pages) + " pages free");
      std::string bbs = mnt + "/bbs", filler = mnt + "/filler";
      std::filesystem::remove_all(bbs);
      std::filesystem::remove(filler);
      makeBbs(bbs, kLines, linked);
      std::size_t fill = freeBytes(mnt) - pages * kPage;
      writeFile(filler, std::string(fill, 'f'));
      ASSERT_EQ(freeBytes(mnt), pages * kPage);
      ASSERT_EQ(test::snapshot(bbs), before);

      test::Outcome outcome = test::runProgram(bbs, arguments);
      const test::Files after = test::snapshot(bbs);
      test::expectNothingLost(outcome, after, promise);
      // Replaced by renaming, the bulletins and the lists are all new or
      // all as before: each is written and synced before the first rename.
      if (!linked) {
        std::vector<std::string> replaced = {"bull/LASTCALL.BBS", "bull/LASTCALL.ANS"};
        if (c.listed) replaced.insert(replaced.end(), {"bull/LAST.BBS", "bull/LAST.ANS"});
        int renewed = 0;
        for (const std::string& name : replaced)
          renewed += after.at(name) == promise.normal.at(name);
        EXPECT_TRUE(renewed == 0 || renewed == static_cast<int>(replaced.size()))
            << renewed << " of " << replaced.size() << " replaced outputs new: " << outcome.err;
      }
      if (::testing::Test::HasFailure()) return;
      if (outcome.err.find("No space left on device") != std::string::npos) {
        ++noSpace;
        failedIn.insert(outcome.err.substr(0, outcome.err.find('"')));
      }
      if (outcome.status == 0) ++done;
    }
    std::set<std::string> steps = {"zemvar: cannot write work file ",
                                   "zemvar: cannot write monochrome bulletin ",
                                   "zemvar: cannot write ANSI bulletin "};
    // Each output is written before the first is renamed over the old one,
    // which frees no page for the next.
    if (c.listed)
      steps.insert({"zemvar: cannot write monochrome list ", "zemvar: cannot write ANSI list "});
    EXPECT_EQ(failedIn, steps) << "the disk was not full at each step that writes";
    EXPECT_EQ(done, 2) << "even " << pages << " free pages were not enough";
    std::printf(
        "full disk, %s%s: %d runs with 0 to %d pages free, %d met no space left, the last %d "
        "ended normally\n",
        linked ? "in place" : "renamed", c.listed ? ", with the list" : "", pages, pages - 1,
        noSpace, done);
  }
}

}  // namespace
}  // namespace zemvar

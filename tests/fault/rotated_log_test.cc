// The BBS rotates its caller log, renaming a new file over it, between the
// two passes of a run: the preloaded shim (shim.cc) does so each time the
// program opens the log again, so the run meets the change at exactly that
// point.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::writeFile;

// A caller log whose last call is by `name`, after `oldCalls` earlier ones,
// so that logs of different lengths put their last separator at different
// line numbers. Only the earlier calls download, so that a bulletin that
// mixes in their lines shows it.
std::string callerLog(int oldCalls, const std::string& name) {
  std::string log;
  for (int i = 0; i < oldCalls; ++i)
    log +=
        "*****\r\n"
        "Connected  13:00  at 2400 baud on Node 1\r\n"
        "Downloaded OLD.ZIP\r\n"
        "JOHN DOE logged off at 12-20-26 13:10 \r\n";
  return log +
         "*****\r\n"
         "Connected  14:02  at 14400 baud on Node 2\r\n"
         "Read Bulletin 1\r\n" +
         name + " logged off at 12-22-26 14:35 \r\n";
}

void makeBbs(const std::string& dir, const std::string& log) {
  std::filesystem::create_directories(dir + "/bull");
  writeFile(dir + "/zemvar.cfg", test::sampleConfig("bull/A"));
  writeFile(dir + "/bull/A.BBS", "old mono");
  writeFile(dir + "/bull/A.ANS", "old ansi");
  writeFile(dir + "/zemvar.log", "old log\r\n");
  writeFile(dir + "/caller.log", log);
}

// Runs the program in dir with the shim putting caller.log.1, .2, ... in
// place of caller.log before its second, third, ... opening.
test::Outcome runRotating(const std::string& dir) {
  std::string canonical = std::filesystem::canonical(dir).string();
  const char* asan = std::getenv("ASAN_OPTIONS");
  return test::runProgram(
      dir, {"CALLER.LOG"},
      {.environment = {
           "LD_PRELOAD=" ZEMVAR_FAULT_SHIM, "ZEMVAR_FAULT_DIR=" + canonical,
           "ZEMVAR_FAULT_ROTATE=" + canonical + "/caller.log",
           // The shim comes before the sanitizer runtime in the load order.
           std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"}});
}

// Rotated between the passes: the run scans the new log again and reports
// its last call, exactly as a run on the new log alone does.
TEST(RotatedCallerLog, IsScannedAgainOnce) {
  const std::string rotated = callerLog(7, "GRACE HOPPER");
  test::TempDir plain, dir;
  makeBbs(plain.path(), rotated);
  ASSERT_EQ(test::runProgram(plain.path(), {"CALLER.LOG"}).status, 0);

  makeBbs(dir.path(), callerLog(2, "ADA LOVELACE"));
  writeFile(dir.file("caller.log.1"), rotated);
  test::Outcome outcome = runRotating(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(test::snapshot(dir.path()), test::snapshot(plain.path()));
}

// A log that is new again when it is read anew: the run gives up, having
// written nothing.
TEST(RotatedCallerLog, ThatKeepsChangingFailsWithoutWriting) {
  test::TempDir dir;
  makeBbs(dir.path(), callerLog(2, "ADA LOVELACE"));
  for (int generation = 1; generation <= 3; ++generation)
    writeFile(dir.file("caller.log." + std::to_string(generation)),
              callerLog(2 + 3 * generation, "GRACE HOPPER"));
  auto expected = test::snapshot(dir.path());
  expected["caller.log"] = expected["caller.log.3"];
  for (const char* gone : {"caller.log.1", "caller.log.2", "caller.log.3"}) expected.erase(gone);

  test::Outcome outcome = runRotating(dir.path());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "zemvar: cannot read caller log \"CALLER.LOG\" (found as \"caller.log\"): it was "
            "replaced or cut short while it was read, and again after a new search\n");
  EXPECT_EQ(test::snapshot(dir.path()), expected);
}

}  // namespace
}  // namespace zemvar

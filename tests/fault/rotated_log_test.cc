// The caller log changes between the two passes of a run: the BBS rotates
// it (renames a new file over it) or writes it anew in the same file, or
// another node appends its call; or a bulletin is swapped meanwhile. The
// preloaded shim (shim.cc) makes the change each time the program opens the
// log again, so the run (or the check) meets it at exactly that point.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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
// line numbers; with `widerBy`, the earlier calls' separators are that many
// characters longer. Only the earlier calls download, so that a bulletin
// that mixes in their lines shows it.
std::string callerLog(int oldCalls, const std::string& name, std::size_t widerBy = 0) {
  std::string log;
  for (int i = 0; i < oldCalls; ++i)
    log += "*****" + std::string(widerBy, '*') +
           "\r\n"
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

// Runs the program in dir with the shim putting `rotated`.1, .2, ... in
// place of the file `rotated` (caller.log itself by default) before the
// second, third, ... opening of caller.log, the way `how` says (see
// ZEMVAR_FAULT_ROTATE_BY in shim.cc).
test::Outcome runRotating(const std::string& dir, const std::string& how = "rename",
                          const std::vector<std::string>& arguments = {"CALLER.LOG"},
                          const std::string& rotated = "caller.log") {
  std::string canonical = std::filesystem::canonical(dir).string();
  const char* asan = std::getenv("ASAN_OPTIONS");
  return test::runProgram(
      dir, arguments,
      {.environment = {
           "LD_PRELOAD=" ZEMVAR_FAULT_SHIM, "ZEMVAR_FAULT_DIR=" + canonical,
           "ZEMVAR_FAULT_ROTATE=" + canonical + "/" + rotated,
           "ZEMVAR_FAULT_ROTATE_ON=" + canonical + "/caller.log", "ZEMVAR_FAULT_ROTATE_BY=" + how,
           // The shim comes before the sanitizer runtime in the load order.
           std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"}});
}

// The check's report from its last call on: the part that does not depend
// on how long the log is.
std::string fromLastCall(const std::string& report) {
  std::size_t at = report.find(" call: lines ");
  return at == std::string::npos ? "(no last call in:)\n" + report
                                 : report.substr(report.rfind('\n', at) + 1);
}

// Rotated between the passes: renamed away, then a new log made under its
// name, or not yet (the gap between the two, with no file of that name); a
// new log renamed over it; or deleted and made anew. The call that just
// ended is in the log the scan read, so the run copies it from there,
// wherever that log has gone: exactly as a run on that log alone, and so
// does the check.
TEST(RotatedCallerLog, IsStillCopiedFromTheLogTheScanRead) {
  const std::string old = callerLog(2, "ADA LOVELACE");
  const struct {
    const char* name;
    const char* how;
    std::optional<std::string> next;  // the new log, once made
  } cases[] = {
      {"renamed away, in the gap before the new log", "rotate", std::nullopt},
      {"renamed away, then a new empty log", "rotate", ""},
      {"renamed away, then a new log with a later call", "rotate", callerLog(0, "GRACE HOPPER")},
      {"a new log renamed over it", "rename", callerLog(7, "GRACE HOPPER")},
      {"deleted and made anew", "recreate", callerLog(7, "GRACE HOPPER")},
  };
  // The log's last call, and node 1's, which is not.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--node", "1"}}) {
    test::TempDir plain;
    makeBbs(plain.path(), old);
    std::vector<std::string> run = options, check = options;
    run.emplace_back("CALLER.LOG");
    check.insert(check.begin(), "--check");
    check.emplace_back("CALLER.LOG");
    test::Outcome plainCheck = test::runProgram(plain.path(), check);
    ASSERT_EQ(test::runProgram(plain.path(), run).status, 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (options.empty() ? "" : ", with --node 1"));
      test::TempDir dir, checked;
      for (const test::TempDir* bbs : {&dir, &checked}) {
        makeBbs(bbs->path(), old);
        if (c.next) writeFile(bbs->file("caller.log.1"), *c.next);
      }
      auto expected = test::snapshot(plain.path());
      if (std::string(c.how) == "rotate") expected["caller.log.old"] = old;
      if (c.next)
        expected["caller.log"] = *c.next;
      else
        expected.erase("caller.log");

      test::Outcome outcome = runRotating(dir.path(), c.how, run);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(test::snapshot(dir.path()), expected);

      test::Outcome checkOutcome = runRotating(checked.path(), c.how, check);
      EXPECT_EQ(checkOutcome.status, 0);
      EXPECT_EQ(checkOutcome.err, "");
      EXPECT_EQ(fromLastCall(checkOutcome.out), fromLastCall(plainCheck.out));
    }
  }
}

// A log that is written anew in place again when it is read anew: the run
// gives up, having written nothing.
TEST(RotatedCallerLog, ThatKeepsChangingFailsWithoutWriting) {
  test::TempDir dir;
  makeBbs(dir.path(), callerLog(2, "ADA LOVELACE"));
  for (int generation = 1; generation <= 2; ++generation)
    writeFile(dir.file("caller.log." + std::to_string(generation)),
              callerLog(2 + 3 * generation, "GRACE HOPPER", generation));
  auto expected = test::snapshot(dir.path());
  expected["caller.log"] = expected["caller.log.2"];
  for (const char* gone : {"caller.log.1", "caller.log.2"}) expected.erase(gone);

  test::Outcome outcome = runRotating(dir.path(), "rewrite");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "zemvar: cannot read caller log \"CALLER.LOG\" (found as \"caller.log\"): it was "
            "replaced or cut short while it was read, and again after a new search\n");
  EXPECT_EQ(test::snapshot(dir.path()), expected);
}

// Another node's call, appended between the passes, is not part of the call
// the scan found: the run reports that call, with any lines added to it,
// exactly as a run on the log without the other call does, and the check
// foretells it; the other call is left for its own run.
TEST(ChangedCallerLog, ACallAppendedIsLeftForItsOwnRun) {
  const std::string call =
      "***** Node 2 ****\r\n"
      "Carrier 19:02 at 14400 baud on Node 2\r\n"
      "Downloaded A.ZIP\r\n"
      "Downloaded B.ZIP\r\n";
  const std::string logoff = "OSWIN HARGRAVE logged off at 12-22-26 19:40 \r\n";
  const std::string otherCall =
      "***** Node 5 ****\r\n"
      "Carrier 20:00 at 2400 baud on Node 5\r\n"
      "Downloaded C.ZIP\r\n"
      "LENA MARSH logged off at 12-22-26 20:01 \r\n";
  struct Case {
    const char* name;
    std::string log, appended;
    std::string reported;  // the log whose last call the run reports, or
    std::string err;       // what the run says when it has none
  };
  const std::string old = callerLog(2, "JOHN DOE");
  const Case cases[] = {
      {"another call", old + call + logoff, otherCall, old + call + logoff, ""},
      {"the call's last line, then another call", old + call, logoff + otherCall,
       old + call + logoff, ""},
      {"another call right after the separator", old + "*****\r\n", otherCall, "",
       "zemvar: cannot find the last call in caller log \"CALLER.LOG\" (found as "
       "\"caller.log\"): its last line starting with \"*****\" was line 13 when it was "
       "searched, and the next line, added since, starts another call\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir, checked, plain;
    for (const test::TempDir* bbs : {&dir, &checked}) {
      makeBbs(bbs->path(), c.log);
      writeFile(bbs->file("caller.log.1"), c.appended);
    }
    auto expected = test::snapshot(dir.path());
    makeBbs(plain.path(), c.reported);
    test::Outcome plainCheck = test::runProgram(plain.path(), {"--check", "CALLER.LOG"});
    if (c.err.empty()) {
      ASSERT_EQ(test::runProgram(plain.path(), {"CALLER.LOG"}).status, 0);
      expected = test::snapshot(plain.path());
    }
    expected["caller.log"] = c.log + c.appended;
    expected.erase("caller.log.1");

    test::Outcome outcome = runRotating(dir.path(), "append");
    EXPECT_EQ(outcome.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(test::snapshot(dir.path()), expected);

    test::Outcome check = runRotating(checked.path(), "append", {"--check", "CALLER.LOG"});
    EXPECT_EQ(check.status, outcome.status);
    EXPECT_EQ(check.err, outcome.err);
    if (c.err.empty()) {
      EXPECT_EQ(fromLastCall(check.out), fromLastCall(plainCheck.out));
    }
  }
}

// With --node, a call of that node added between the passes after the one
// the scan found (its next call, the BBS quick to take it) is left for its
// own run: the run reports the call found, exactly as a run on the log
// without the new one does.
TEST(ChangedCallerLog, ANodesNextCallAppendedIsLeftForItsOwnRun) {
  const std::string log = callerLog(2, "ADA LOVELACE");  // ends with a call of node 2
  const std::string next =
      "***** Node 2 ****\r\n"
      "Carrier 20:00 at 2400 baud on Node 2\r\n"
      "LENA MARSH logged off at 12-22-26 20:01 \r\n";
  test::TempDir plain, dir;
  makeBbs(plain.path(), log);
  ASSERT_EQ(test::runProgram(plain.path(), {"--node", "2", "CALLER.LOG"}).status, 0);
  auto expected = test::snapshot(plain.path());
  expected["caller.log"] = log + next;
  makeBbs(dir.path(), log);
  writeFile(dir.file("caller.log.1"), next);
  test::Outcome outcome = runRotating(dir.path(), "append", {"--node", "2", "CALLER.LOG"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(test::snapshot(dir.path()), expected);
}

// A log written anew in the same file between the passes (cut and written
// again), so that the file is the same and no shorter. Where the separator
// line the scan found is no longer there, the run (and the check) searches
// the new log once more, and reports exactly what a run on it alone does.
TEST(ChangedCallerLog, WrittenAnewInTheSameFileIsScannedAgainOnce) {
  const std::string old = callerLog(2, "ADA LOVELACE");  // its last separator: line 9
  const struct {
    const char* name;
    std::string log;
  } cases[] = {
      {"line 9 inside a call",
       "Connected  09:00  at 2400 baud on Node 3\r\n" + callerLog(7, "GRACE HOPPER")},
      {"line 9 a separator at another offset", callerLog(7, "GRACE HOPPER", 3)},
      {"no line 9", "*****\r\nRead Bulletin 1" + std::string(old.size(), ' ') +
                        "\r\nGRACE HOPPER logged off at 12-22-26 14:35 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir plain;
    makeBbs(plain.path(), c.log);
    test::Outcome plainCheck = test::runProgram(plain.path(), {"--check", "CALLER.LOG"});
    ASSERT_EQ(plainCheck.status, 0);
    ASSERT_EQ(test::runProgram(plain.path(), {"CALLER.LOG"}).status, 0);
    test::TempDir dir, checked;
    for (const test::TempDir* bbs : {&dir, &checked}) {
      makeBbs(bbs->path(), old);
      writeFile(bbs->file("caller.log.1"), c.log);
    }
    test::Outcome outcome = runRotating(dir.path(), "rewrite");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(test::snapshot(dir.path()), test::snapshot(plain.path()));

    test::Outcome check = runRotating(checked.path(), "rewrite", {"--check", "CALLER.LOG"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out, plainCheck.out);
  }
}

// A log written anew in the same file between the passes with calls of the
// same byte lengths under other names, and more of them: a separator line
// stands where the scan found the last one, but the bytes before it are
// others. The run (and the check) searches the new log once more and
// reports exactly what a run on it alone does, not the new log's call that
// stands where the old last call stood. A log of one call has nothing
// before its separator to tell it by: the call that stands there in the
// new log is that log's last, which a run on it alone reports too.
TEST(ChangedCallerLog, WrittenAnewWithCallsOfTheSameLengthsIsScannedAgain) {
  auto calls = [](const std::string& name, int count) {
    std::string log;
    for (int i = 1; i <= count; ++i)
      log += "*****\r\nConnected  14:02  at 14400 baud on Node 2\r\n" + name + std::to_string(i) +
             " logged off at 12-22-26 14:35 \r\n";
    return log;
  };
  const struct {
    const char* name;
    std::string old, log;
  } cases[] = {
      {"more calls under other names", calls("BEFORE__", 3), calls("AFTER___", 5)},
      {"one call, its separator at the log's start", calls("BEFORE__", 1), calls("AFTER___", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir plain;
    makeBbs(plain.path(), c.log);
    test::Outcome plainCheck = test::runProgram(plain.path(), {"--check", "CALLER.LOG"});
    ASSERT_EQ(plainCheck.status, 0);
    ASSERT_EQ(test::runProgram(plain.path(), {"CALLER.LOG"}).status, 0);
    test::TempDir dir, checked;
    for (const test::TempDir* bbs : {&dir, &checked}) {
      makeBbs(bbs->path(), c.old);
      writeFile(bbs->file("caller.log.1"), c.log);
    }
    test::Outcome outcome = runRotating(dir.path(), "rewrite");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(test::snapshot(dir.path()), test::snapshot(plain.path()));

    test::Outcome check = runRotating(checked.path(), "rewrite", {"--check", "CALLER.LOG"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out, plainCheck.out);
  }
}

// A bulletin replaced by a link to the run's own files while the run reads
// the caller log, after the configuration was checked: the run refuses the
// file the bulletin now is, as it refuses a configuration that names it,
// and writes no bulletin and no log entry. So too an activity log that has
// become the caller log.
TEST(SwappedBulletin, ThatNowIsTheLogOrTheCallerLogIsRefused) {
  namespace fs = std::filesystem;
  auto refused = [](const std::string& what, const std::string& path, int line,
                    const std::string& file) {
    return "zemvar: cannot use " + what + " \"" + path + "\": line " + std::to_string(line) +
           " of configuration \"zemvar.cfg\" in \"@BBS@\" names the " + file + "\n";
  };
  struct Case {
    const char* name;
    std::string bulletin;
    std::function<void(const std::string& dir)> link;  // makes the bulletin's next generation
    std::string message;
  } cases[] = {
      {"a symbolic link to the activity log", "bull/A.BBS",
       [](const std::string& dir) { fs::create_symlink("../zemvar.log", dir + "/bull/A.BBS.1"); },
       refused("monochrome bulletin", "bull/A.BBS", 3, "activity log \"zemvar.log\"")},
      {"a hard link to the activity log", "bull/A.ANS",
       [](const std::string& dir) {
         fs::create_hard_link(dir + "/zemvar.log", dir + "/bull/A.ANS.1");
       },
       refused("ANSI bulletin", "bull/A.ANS", 4, "activity log \"zemvar.log\"")},
      {"a hard link to the caller log", "bull/A.BBS",
       [](const std::string& dir) {
         fs::create_hard_link(dir + "/caller.log", dir + "/bull/A.BBS.1");
       },
       refused("monochrome bulletin", "bull/A.BBS", 3,
               "caller log \"CALLER.LOG\" (found as \"caller.log\")")},
      {"the activity log, now a hard link to the caller log", "zemvar.log",
       [](const std::string& dir) {
         fs::create_hard_link(dir + "/caller.log", dir + "/zemvar.log.1");
       },
       "zemvar: cannot use activity log \"zemvar.log\" in \"@BBS@\": it is the same file as the "
       "caller log "
       "\"CALLER.LOG\" (found as \"caller.log\")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    makeBbs(dir.path(), callerLog(2, "ADA LOVELACE"));
    c.link(dir.path());
    auto expected = test::snapshot(dir.path());
    expected[c.bulletin] = expected[c.bulletin + ".1"];
    expected.erase(c.bulletin + ".1");

    test::Outcome outcome = runRotating(dir.path(), "rename", {"CALLER.LOG"}, c.bulletin);
    EXPECT_EQ(outcome.status, 1);
    std::string message = c.message;
    message.replace(message.find("@BBS@"), 5, test::workingPath(dir.path()));
    EXPECT_EQ(outcome.err, message);
    auto after = test::snapshot(dir.path());
    after.erase("zemvar.dat");  // kept for the sysop to look at
    EXPECT_EQ(after, expected);
  }
}

}  // namespace
}  // namespace zemvar

// Makes each file-system call of a run fail in turn, one per run, through
// the preloaded shim (shim.cc), and checks that no run loses anything: it
// ends with status 1 and one line on standard error, or with status 0 and
// exactly the normal outputs; each bulletin and each form of the
// recent-callers list is the old one or the complete new one; the activity log is the old one or
// the old one plus one whole entry; no temporary file stays behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault/loss_check.h"
#include "fault/trace.h"
#include "platform/line_reader.h"
#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::writeFile;

using Call = test::TracedCall;
using test::readTrace;

// The errors a call of this kind meets in practice.
std::vector<int> realisticErrors(const std::string& call) {
  if (call == "open" || call == "openat" || call == "creat" || call == "mkostemp" ||
      call == "mkstemp" || call == "fopen")
    return {EACCES, ENOSPC, EIO};
  if (call == "read" || call == "pread" || call == "readdir" || call == "readlink" ||
      call == "readlinkat" || call == "fchmod" || call == "fchown" || call == "closedir" ||
      call == "fdopendir" || call == "fpathconf" || call == "getdents64")
    return {EIO};
  if (call == "flock") return {ENOLCK};
  // A file system without extended attributes, or one that fails.
  if (call.find("xattr") != std::string::npos) return {ENOTSUP, EIO};
  if (call == "write" || call == "pwrite" || call == "fsync" || call == "fdatasync" ||
      call == "close" || call == "ftruncate")
    return {ENOSPC, EIO};
  return {EACCES, EIO};  // rename, unlink, stat, lstat, fstatat, access, fstat, opendir
}

// Calls whose failure the program may get over: looking for a file or at
// a folder, the owner of a new bulletin, which only root can set anyway,
// and extended attributes, which a file whose attributes cannot be read
// keeps by being rewritten in place.
const std::set<std::string> kProbes = {"lstat",     "stat",       "fstatat",   "statx",
                                       "faccessat", "readdir",    "opendir",   "fdopendir",
                                       "closedir",  "fchown",     "fpathconf", "listxattr",
                                       "getxattr",  "flistxattr", "fgetxattr", "getdents64"};

// A temporary bulletin that may not be created beside the old one: the old
// one is rewritten in place instead. One that cannot be locked, on a file
// system without locks, is written all the same. A killed run's leftover
// (the shim names the run's own temporary file by its pattern) that cannot
// be opened, locked or deleted only takes room, and so does a folder that
// cannot be opened to be searched for them.
bool overcome(const std::string& call, const std::string& path, int error) {
  bool own = path.ends_with("XXXXXX");
  return kProbes.count(call) || (call == "openat" && own && error == EACCES) ||
         (call == "openat" && path.ends_with("/.")) ||
         (!own && path.find(".zemvar-") != std::string::npos) || (call == "flock" && own);
}

struct Fault {
  int error;
  bool half;  // a write that takes half its bytes, then the next one fails
};

std::vector<Fault> faultsFor(const std::string& call) {
  std::vector<Fault> faults;
  for (int error : realisticErrors(call)) faults.push_back({error, false});
  // A disk that fills up during a write takes part of it first.
  if (call == "write" || call == "pwrite") faults.push_back({ENOSPC, true});
  return faults;
}

const char* kOldMono = "old mono\r\n";
const char* kOldAnsi = "old ansi\r\n";

// A caller log of many calls, long enough to take several reads, whose last
// call is the sample call.
std::string callerLog() {
  return test::oldCalls(kReadBufferSize + kReadBufferSize / 4) + test::kSampleCall;
}

// The work file a complete copy pass writes: the last call's lines quoted.
std::string fullWorkFile() {
  std::istringstream in(test::kSampleCall);
  std::string line, work;
  std::getline(in, line);  // the separator
  while (std::getline(in, line)) work += "\"" + line.substr(0, line.size() - 1) + "\"\r\n";
  return work;
}

struct Scenario {
  const char* name;
  std::string config;
  const char* oldLog;  // nullptr: no activity log yet
  bool logs;           // whether the run adds an entry
  // Each bulletin has a second name, so it is rewritten in place, and a
  // killed run left temporary files beside them.
  bool linked;
  std::vector<std::string> calls;  // "<call> <path>" that the run makes
  // Options before the caller log: the list, whose old forms are there.
  std::vector<std::string> options = {};
};

// The old activity log ends in an end-of-file mark and some bytes after it,
// which the new entry overwrites.
const char kOldLog[] =
    "an old entry\r\nanother old entry\r\n\x1a"
    "bytes after the mark";

const std::string kConfig = test::sampleConfig();

const Scenario kScenarios[] = {
    {"full run",
     kConfig,
     kOldLog,
     true,
     false,
     {"renameat /bull/LASTCALL.BBS", "fsync /bull", "renameat /bull/LASTCALL.ANS"}},
    {"full run, new activity log", kConfig, nullptr, true, false, {}},
    {"sysop skip",
     "ZEMVAR\r\nLOVELACE\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n",
     kOldLog,
     false,
     false,
     {}},
    {"linked bulletins rewritten in place, leftovers of a killed run",
     kConfig,
     kOldLog,
     true,
     true,
     {"unlinkat /bull/.LASTCALL.BBS.zemvar-Ab12Cd", "pwrite /bull/LASTCALL.BBS",
      "ftruncate /bull/LASTCALL.ANS", "fsync /bull/LASTCALL.ANS"}},
    {"full run with the recent-callers list",
     kConfig,
     kOldLog,
     true,
     false,
     {"renameat /bull/LAST.BBS", "renameat /bull/LAST.ANS"},
     {"--recent-mono", "bull/LAST.BBS", "--recent-ansi", "bull/LAST.ANS"}},
};

// Made anew for each run, as a copy would lose the hard links.
void makeBbs(const std::string& dir, const Scenario& scenario) {
  std::filesystem::create_directories(dir + "/bull");
  writeFile(dir + "/zemvar.cfg", scenario.config);
  writeFile(dir + "/caller.log", callerLog());
  writeFile(dir + "/bull/LASTCALL.BBS", kOldMono);
  // Longer than the new one, so that the rewrite in place cuts it.
  writeFile(dir + "/bull/LASTCALL.ANS", scenario.linked ? std::string(3000, 'a') : kOldAnsi);
  if (scenario.oldLog) writeFile(dir + "/zemvar.log", scenario.oldLog);
  if (!scenario.options.empty()) {
    writeFile(dir + "/bull/LAST.BBS", "old list\r\n");
    writeFile(dir + "/bull/LAST.ANS", "old list\r\n");
  }
  if (scenario.linked) {
    std::filesystem::create_directory(dir + "/other");
    std::filesystem::create_hard_link(dir + "/bull/LASTCALL.BBS", dir + "/other/LASTCALL.BBS");
    std::filesystem::create_hard_link(dir + "/bull/LASTCALL.ANS", dir + "/other/LASTCALL.ANS");
    writeFile(dir + "/bull/.LASTCALL.BBS.zemvar-Ab12Cd", "half a bulletin");
    writeFile(dir + "/bull/.LASTCALL.ANS.zemvar-3xYz9q", "");
    writeFile(dir + "/bull/.LASTCALL.ANS.zemvar-toolong", "not one of ours");
  }
}

std::string canonical(const std::string& dir) { return std::filesystem::canonical(dir).string(); }

// The arguments of a scenario's run.
std::vector<std::string> argumentsOf(const Scenario& scenario) {
  std::vector<std::string> arguments = scenario.options;
  arguments.emplace_back("CALLER.LOG");
  return arguments;
}

test::Outcome runTraced(const std::string& bbs, const std::string& trace, long failAt = 0,
                        Fault fault = {0, false}, const std::vector<std::string>& launcher = {},
                        const std::vector<std::string>& arguments = {"CALLER.LOG"}) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> environment = {
      "LD_PRELOAD=" ZEMVAR_FAULT_SHIM, "ZEMVAR_FAULT_DIR=" + canonical(bbs),
      "ZEMVAR_FAULT_TRACE=" + trace, "ZEMVAR_FAULT_FAIL=" + std::to_string(failAt),
      "ZEMVAR_FAULT_ERRNO=" + std::to_string(fault.error),
      // The shim comes before the sanitizer runtime in the load order.
      std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0" +
          (launcher.empty() ? "" : ":detect_leaks=0")};  // the leak check cannot run traced
  if (fault.half) environment.emplace_back("ZEMVAR_FAULT_SHORT=1");
  return test::runProgram(bbs, arguments, {.environment = environment, .launcher = launcher});
}

TEST(FaultInjection, EveryFailedCallLosesNothing) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    test::TempDir work;
    std::string base = work.file("base");
    makeBbs(base, scenario);
    auto before = test::snapshot(base);

    // The normal outputs, from a run without the shim.
    std::string normal = work.file("normal");
    makeBbs(normal, scenario);
    test::Outcome plain = test::runProgram(normal, argumentsOf(scenario));
    ASSERT_EQ(plain.status, 0) << plain.err;
    auto expected = test::snapshot(normal);
    if (scenario.logs) {
      // The entry overwrites the end-of-file mark and what follows it.
      std::string old = scenario.oldLog ? scenario.oldLog : "";
      std::string kept = old.substr(0, old.find('\x1a'));
      EXPECT_EQ(expected["zemvar.log"].size(), kept.size() + test::kLogEntryBytes)
          << "one whole entry";
      EXPECT_EQ(expected["zemvar.log"].compare(0, kept.size(), kept), 0);
    }
    const test::Promise promise{before, expected, fullWorkFile()};

    // Counting: the shim fails nothing and changes nothing.
    std::string counted = work.file("counted");
    makeBbs(counted, scenario);
    std::string countTrace = work.file("count.trace");
    test::Outcome count = runTraced(counted, countTrace, 0, {0, false}, {}, argumentsOf(scenario));
    ASSERT_EQ(count.status, 0) << count.err;
    ASSERT_EQ(test::snapshot(counted), expected);
    std::vector<Call> calls = readTrace(countTrace);
    ASSERT_GT(calls.size(), 20u) << "the shim saw too few calls; is it loaded?";
    std::set<std::string> made;
    for (const Call& call : calls) made.insert(call.name + " " + call.path);
    for (const std::string& call : scenario.calls) EXPECT_TRUE(made.count(call)) << "no " << call;
    if (scenario.linked) {
      EXPECT_FALSE(made.count("renameat /bull/LASTCALL.BBS") ||
                   made.count("renameat /bull/LASTCALL.ANS"));
      EXPECT_EQ(expected["other/LASTCALL.ANS"], expected["bull/LASTCALL.ANS"]);
      EXPECT_TRUE(expected.count("bull/.LASTCALL.ANS.zemvar-toolong"));
      EXPECT_FALSE(expected.count("bull/.LASTCALL.ANS.zemvar-3xYz9q"));
    }

    int injected = 0, failedRuns = 0;
    for (const Call& call : calls) {
      for (Fault fault : faultsFor(call.name)) {
        std::string what = "call " + std::to_string(call.number) + " " + call.name + " " +
                           call.path + (fault.half ? " taking half, then " : " ") +
                           "failing with " + std::strerror(fault.error);
        SCOPED_TRACE(what);
        test::TempDir runDir;
        std::string bbs = runDir.file("bbs");
        makeBbs(bbs, scenario);
        std::string trace = runDir.file("trace");
        test::Outcome outcome =
            runTraced(bbs, trace, call.number, fault, {}, argumentsOf(scenario));

        std::vector<Call> seen = readTrace(trace);
        ASSERT_GE(seen.size(), static_cast<std::size_t>(call.number));
        const Call& hit = seen[static_cast<std::size_t>(call.number - 1)];
        ASSERT_TRUE(hit.failed && hit.name == call.name && hit.path == call.path)
            << "the fault did not land on the same call";
        ++injected;

        test::expectNothingLost(outcome, test::snapshot(bbs), promise);
        if (outcome.status != 0) ++failedRuns;
        // A folder is open only to hold the run's lock, which its closing
        // gives up however the close goes, or to reach into it: nothing is
        // written through it that a failed close could lose.
        bool folderClosed = call.name == "close" && std::filesystem::is_directory(bbs + call.path);
        // A folder that may not be read is opened again, only to reach past it.
        bool folderPassed = call.name == "openat" && fault.error == EACCES &&
                            std::filesystem::is_directory(bbs + call.path);
        EXPECT_TRUE(outcome.status != 0 || overcome(call.name, call.path, fault.error) ||
                    folderClosed || folderPassed)
            << "a failed " << call.name << " went unnoticed";
        if (::testing::Test::HasFailure()) return;
      }
    }
    std::printf(
        "fault injection, %s: %zu calls counted, %d faults injected, %d runs failed cleanly, "
        "%d ended normally\n",
        scenario.name, calls.size(), injected, failedRuns, injected - failedRuns);
  }
}

// The run's lock on its working directory: a failure to open or lock the
// directory ends the run before it reads anything, with one line.
TEST(FaultInjection, FailedRunLockIsReportedBeforeAnythingIsRead) {
  test::TempDir work;
  std::string counted = work.file("counted");
  std::filesystem::create_directory(counted);
  makeBbs(counted, kScenarios[0]);
  ASSERT_EQ(runTraced(counted, work.file("count.trace")).status, 0);
  std::vector<Call> calls = readTrace(work.file("count.trace"));

  struct Case {
    const char* call;
    int error;
    std::string message;
  } cases[] = {
      {"open", EACCES, "zemvar: cannot open working directory \"@BBS@\": Permission denied"},
      {"flock", ENOLCK, "zemvar: cannot lock working directory \"@BBS@\": No locks available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    long number = 0;
    for (const Call& call : calls)
      if (number == 0 && call.name == c.call && call.path == "/.") number = call.number;
    ASSERT_GT(number, 0) << "no " << c.call << " of the working directory";
    test::TempDir runDir;
    std::string bbs = runDir.file("bbs");
    std::filesystem::create_directory(bbs);
    makeBbs(bbs, kScenarios[0]);
    auto before = test::snapshot(bbs);
    std::string trace = runDir.file("trace");
    test::Outcome outcome = runTraced(bbs, trace, number, {c.error, false});
    EXPECT_EQ(outcome.status, 1);
    std::string message = c.message;
    message.replace(message.find("@BBS@"), 5, test::workingPath(bbs));
    EXPECT_EQ(outcome.err, message + "\n");
    EXPECT_EQ(test::snapshot(bbs), before);
    for (const Call& call : readTrace(trace))
      EXPECT_NE(call.path, "/zemvar.cfg") << "read after the lock failed";
  }
}

// A rename over the bulletin that the kernel refuses for where the bulletin
// is (EBUSY: a mount point; EXDEV: another file system) leaves rewriting it
// in place: the run writes every output as a plain run does, into the
// bulletin's own inode, and leaves no temporary file.
TEST(FaultInjection, RenameTheKernelRefusesFallsBackToRewritingInPlace) {
  test::TempDir work;
  std::string counted = work.file("counted");
  makeBbs(counted, kScenarios[0]);
  ASSERT_EQ(runTraced(counted, work.file("count.trace")).status, 0);
  auto expected = test::snapshot(counted);
  long number = 0;
  for (const Call& call : readTrace(work.file("count.trace")))
    if (number == 0 && call.name == "renameat" && call.path == "/bull/LASTCALL.BBS")
      number = call.number;
  ASSERT_GT(number, 0) << "no rename of the monochrome bulletin";

  for (int error : {EBUSY, EXDEV}) {
    SCOPED_TRACE(std::strerror(error));
    test::TempDir runDir;
    std::string bbs = runDir.file("bbs");
    makeBbs(bbs, kScenarios[0]);
    struct stat old {};
    ASSERT_EQ(::stat((bbs + "/bull/LASTCALL.BBS").c_str(), &old), 0);
    test::Outcome outcome = runTraced(bbs, runDir.file("trace"), number, {error, false});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(test::snapshot(bbs), expected);
    struct stat now {};
    ASSERT_EQ(::stat((bbs + "/bull/LASTCALL.BBS").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino) << "not rewritten in place";
  }
}

// A log that the append creates is only safely on the disk once its
// folder is synced too, after the log itself, as a power cut could
// otherwise lose its name and the entry the run reported; a log that is
// there already needs no sync of its folder.
TEST(FaultInjection, NewLogIsSyncedWithItsFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string log, folder;  // as the trace names them
    bool there;               // the log exists before the run
  } cases[] = {
      {"new activity log", {}, "/zemvar.log", "/.", false},
      {"activity log there", {}, "/zemvar.log", "/.", true},
      {"new JSON log", {"--json-log", "web/calls.jsonl"}, "/web/calls.jsonl", "/web", false},
      {"JSON log there", {"--json-log", "web/calls.jsonl"}, "/web/calls.jsonl", "/web", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir work;
    std::string bbs = work.file("bbs");
    Scenario scenario = kScenarios[0];
    scenario.oldLog = c.there || c.log != "/zemvar.log" ? kOldLog : nullptr;
    makeBbs(bbs, scenario);
    std::filesystem::create_directory(bbs + "/web");
    if (c.there && c.log != "/zemvar.log") writeFile(bbs + c.log, "{}\n");
    std::vector<std::string> arguments = c.options;
    arguments.emplace_back("CALLER.LOG");
    test::Outcome outcome = runTraced(bbs, work.file("trace"), 0, {0, false}, {}, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    std::vector<std::string> syncs;
    for (const Call& call : readTrace(work.file("trace")))
      if (call.name == "fsync" && (call.path == c.log || call.path == c.folder))
        syncs.push_back(call.path);
    std::vector<std::string> expected = {c.log};
    if (!c.there) expected.push_back(c.folder);
    EXPECT_EQ(syncs, expected);
  }
}

// A bulletin whose name leaves no room for a temporary file beside it is
// created under its own name: its folder is synced after it, as after a
// rename.
TEST(FaultInjection, BulletinCreatedInPlaceIsSyncedWithItsFolder) {
  test::TempDir work;
  std::string bbs = work.file("bbs");
  Scenario scenario = kScenarios[0];
  const std::string name = "bull/" + std::string(245, 'L');
  scenario.config.replace(scenario.config.find("bull/LASTCALL.BBS"), 17, name);
  makeBbs(bbs, scenario);
  test::Outcome outcome = runTraced(bbs, work.file("trace"));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_TRUE(std::filesystem::exists(bbs + "/" + name));

  std::vector<std::string> syncs;
  for (const Call& call : readTrace(work.file("trace")))
    if (call.name == "fsync" && (call.path == "/" + name || call.path == "/bull"))
      syncs.push_back(call.path);
  // The folder after the ANSI bulletin's rename, then after the new one.
  EXPECT_EQ(syncs, (std::vector<std::string>{"/bull", "/" + name, "/bull"}));
}

// The system calls of an strace log (-y) that touch a file below dir, by
// name: those on a descriptor of such a file, and those given a path there
// (relative paths are there, the working directory being dir).
std::map<std::string, int> systemCallsBelow(const std::string& log, const std::string& dir) {
  std::map<std::string, int> calls;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    // After the process id, which strace pads to five places.
    std::size_t start = line.find_first_not_of(' ', line.find(' '));
    std::size_t paren = line.find('(', start);
    if (start == std::string::npos || paren == std::string::npos) continue;
    std::string name = line.substr(start, paren - start);
    std::string args = line.substr(paren + 1);
    if (name == "execve" || name == "getcwd") continue;  // not file operations
    if (args.rfind("AT_FDCWD<", 0) == 0) args = args.substr(args.find('>') + 3);
    bool onDescriptor = args.find("<" + dir + "/") != std::string::npos ||
                        args.find("<" + dir + ">") != std::string::npos;
    // A path argument comes first, or after the directory descriptor.
    static const std::set<std::string> kTakesPath = {
        "open",      "openat",   "creat",     "stat",       "lstat",     "newfstatat",
        "statx",     "access",   "faccessat", "faccessat2", "readlink",  "readlinkat",
        "rename",    "renameat", "renameat2", "unlink",     "unlinkat",  "mkdir",
        "mkdirat",   "rmdir",    "chmod",     "fchmodat",   "chown",     "lchown",
        "fchownat",  "truncate", "link",      "linkat",     "symlink",   "symlinkat",
        "utimensat", "mknod",    "mknodat",   "chdir",      "listxattr", "llistxattr",
        "getxattr",  "lgetxattr"};
    bool onPath = kTakesPath.count(name) && args.rfind('"', 0) == 0 &&
                  (args.compare(1, 1, "/") != 0 || args.rfind("\"" + dir + "/", 0) == 0);
    if (onDescriptor || onPath) ++calls[name];
  }
  return calls;
}

// The shim's count is only a proof if it sees every call that reaches the
// kernel: compared, group by group, with what strace sees.
TEST(FaultInjection, ShimSeesEveryFileOperation) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or may not trace here";
  test::TempDir work;
  std::string bbs = work.file("bbs");
  std::filesystem::create_directory(bbs);
  makeBbs(bbs, kScenarios[0]);
  std::string trace = work.file("trace"), log = work.file("strace");
  test::Outcome outcome =
      runTraced(bbs, trace, 0, {0, false}, {"strace", "-f", "-y", "-qq", "-o", log});
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  std::map<std::string, int> shim;
  for (const Call& call : readTrace(trace)) ++shim[call.name];
  std::map<std::string, int> kernel = systemCallsBelow(readFile(log), canonical(bbs));
  ASSERT_FALSE(kernel.empty()) << "strace saw no call below " << canonical(bbs) << ":\n"
                               << readFile(log).substr(0, 3000);

  // Each group: the system calls, and the library calls that make them.
  struct Group {
    std::vector<std::string> systemCalls, libraryCalls;
  } groups[] = {
      {{"open", "openat", "creat"},
       {"open", "openat", "creat", "mkostemp", "mkstemp", "opendir", "fopen"}},
      {{"newfstatat", "fstat", "stat", "lstat", "statx"},
       {"stat", "lstat", "fstat", "fstatat", "statx", "opendir", "fdopendir"}},
      {{"read"}, {"read"}},
      {{"pread64"}, {"pread"}},
      {{"write"}, {"write"}},
      {{"pwrite64"}, {"pwrite"}},
      {{"fsync"}, {"fsync"}},
      {{"fdatasync"}, {"fdatasync"}},
      {{"ftruncate"}, {"ftruncate"}},
      {{"flock"}, {"flock"}},
      {{"fchmod"}, {"fchmod"}},
      {{"fchown"}, {"fchown"}},
      {{"close"}, {"close", "closedir"}},
      {{"rename", "renameat", "renameat2"}, {"rename", "renameat"}},
      {{"unlink", "unlinkat"}, {"unlink", "unlinkat"}},
      {{"access", "faccessat", "faccessat2"}, {"access", "faccessat"}},
      {{"readlink", "readlinkat"}, {"readlink", "readlinkat"}},
      {{"listxattr", "llistxattr"}, {"listxattr"}},
      {{"getxattr", "lgetxattr"}, {"getxattr"}},
      {{"flistxattr"}, {"flistxattr"}},
      {{"fstatfs"}, {"fpathconf"}},
      {{"fgetxattr"}, {"fgetxattr"}},
  };
  for (const Group& group : groups) {
    int system = 0, library = 0;
    for (const std::string& name : group.systemCalls) system += kernel[name], kernel.erase(name);
    for (const std::string& name : group.libraryCalls) library += shim[name];
    EXPECT_EQ(system, library) << group.systemCalls.front() << " calls";
  }
  // A directory stream made on a descriptor asks for the descriptor's flags
  // and marks it close-on-exec.
  EXPECT_EQ(kernel["fcntl"], 2 * shim["fdopendir"]);
  kernel.erase("fcntl");
  // Directory reads: the program's own are one system call each; one of a
  // stream serves several entries.
  const int streamReads = kernel["getdents64"] - shim["getdents64"];
  EXPECT_GE(streamReads, 0);
  EXPECT_EQ(streamReads > 0, shim["readdir"] > 0);
  EXPECT_LE(streamReads, shim["readdir"]);
  kernel.erase("getdents64");
  for (const auto& [name, count] : kernel)
    EXPECT_EQ(count, 0) << name << " touches the BBS directory and no shim wrapper counts it";
}

}  // namespace
}  // namespace zemvar

// Fuzzes a whole run, as the driver makes it, in a scratch BBS directory:
// an arbitrary caller log, and a configuration whose sysop name comes from
// the input and whose other lines are picked by its first byte among real
// choices. The bulletin paths stay inside the scratch directory, so that
// the fuzzer cannot write anywhere else. Whatever the input, the run either
// ends with both bulletins whole and the work file gone, or fails with each
// file old or whole, and never leaves a temporary file. The check, run
// first, changes nothing and foretells the run: success, or its message.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "check.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "run/check.h"
#include "run/command_line.h"
#include "run/driver.h"
#include "sample_bbs.h"

namespace {

using zemvar::fuzz::check;

void put(const char* path, std::string_view bytes) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "cannot write a scratch file");
  close(fd);
}

// The file's bytes, or "<none>".
std::string get(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<none>";
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

std::set<std::string> entries(const char* dir) {
  std::set<std::string> names;
  if (DIR* stream = opendir(dir)) {
    while (dirent* entry = readdir(stream))
      if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
        names.insert(entry->d_name);
    closedir(stream);
  }
  return names;
}

// Every entry of the directory and the one below it, with its bytes.
std::string state() {
  std::string all;
  for (const char* dir : {".", "bull"}) {
    for (const std::string& name : entries(dir)) {
      std::string path = std::string(dir) + "/" + name;
      all += path + "\n" + get(path.c_str()) + "\n";
    }
  }
  return all;
}

void clear(const std::string& dir) {
  for (const std::string& name : entries(dir.c_str())) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      clear(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

// The scratch directory, made once on a memory file system where there is
// one (the run syncs its bulletins), and removed when the fuzzer ends.
const std::string& scratch() {
  static const std::string dir = [] {
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/zemvar-fuzz-XXXXXX" : "/tmp/zemvar-fuzz-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "cannot make the scratch directory");
    return pattern;
  }();
  static const bool removed = std::atexit([] {
                                clear(scratch());
                                rmdir(scratch().c_str());
                              }) == 0;
  (void)removed;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t nameEnd = std::min(rest.find('\n'), std::min<std::size_t>(rest.size(), 40));
  std::string sysopName(rest.substr(0, nameEnd));
  // A CR would end the line and let the input choose the bulletin paths.
  std::erase(sysopName, '\r');
  std::string_view callerLog = rest.substr(std::min(rest.size(), nameEnd + 1));

  static const char* const kMonoPaths[] = {"bull/LASTCALL.BBS", "none/LASTCALL.BBS", "bull",
                                           "BULL/lastcall.bbs"};
  static const char* const kSwitches[] = {"Y", "N", "y", "", "No", "n", "YES", "N "};
  const char* mono = kMonoPaths[choice & 3];
  const char* logSwitch = kSwitches[choice >> 2 & 7];
  const char* sysopBulletins = choice & 32 ? "N" : "Y";
  const bool oldLog = choice & 64;

  const std::string& dir = scratch();
  clear(dir);
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(back >= 0 && chdir(dir.c_str()) == 0, "cannot enter the scratch directory");
  mkdir("bull", 0755);
  put("zemvar.cfg", "ZEMVAR\r\n" + sysopName + "\r\n" + mono + "\r\nbull/LASTCALL.ANS\r\n" +
                        sysopBulletins + "\r\n" + logSwitch + "\r\n");
  put("caller.log", callerLog);
  put("bull/LASTCALL.BBS", "old mono");
  put("bull/LASTCALL.ANS", "old ansi");
  if (oldLog)
    put("zemvar.log",
        "old log\r\n\x1a"
        "after the mark");
  const std::string logBefore = get("zemvar.log");

  const std::string stateBefore = state();
  // As "zemvar caller.log" starts them.
  const zemvar::CommandLine command = zemvar::parseCommandLine({"caller.log"});
  std::string foretold;
  try {
    std::string report;
    zemvar::checkZemvar(command, report);
  } catch (const zemvar::Failure& failure) {
    foretold = failure.what();
  }
  check(state() == stateBefore, "the check changed a file");

  bool failed = false;
  std::string message;
  try {
    zemvar::ConsolePort console(-1);  // the screen in memory only
    zemvar::runZemvar(command, console);
  } catch (const zemvar::Failure& failure) {
    failed = true;
    message = failure.what();
  }
  if (message != foretold)
    std::fprintf(stderr, "check: \"%s\"\nrun: \"%s\"\n", foretold.c_str(), message.c_str());
  check(message == foretold, "the check foretold another end of the run");

  const std::string monoAfter = get("bull/LASTCALL.BBS"), ansiAfter = get("bull/LASTCALL.ANS");
  const std::string logAfter = get("zemvar.log");
  const bool monoNew = monoAfter != "old mono", ansiNew = ansiAfter != "old ansi";
  // Whole from its first line to its last; the fields between are the
  // caller log's bytes, line ends included, so lines are not counted.
  check(!monoNew || (monoAfter.starts_with(std::string(24, ' ') + "Last Caller Info for: ") &&
                     monoAfter.ends_with("Brunelworks  \r\n")),
        "monochrome bulletin torn");
  check(!ansiNew || (ansiAfter.starts_with("\x1b@CLS@\r\n") && ansiAfter.ends_with("@PAUSE@\r\n")),
        "ANSI bulletin torn");
  const bool monoBesideAnsi = (choice & 3) == 0 || (choice & 3) == 3;
  check(!ansiNew || monoNew || !monoBesideAnsi, "ANSI bulletin written before the monochrome one");
  if (logAfter != logBefore) {
    std::string kept = logBefore == "<none>" ? "" : logBefore.substr(0, logBefore.find('\x1a'));
    // An entry of any call, with a date or without one.
    std::size_t added = logAfter.size() - kept.size();
    const std::size_t entry = zemvar::test::kLogEntryBytes;
    check(logAfter.compare(0, kept.size(), kept) == 0 &&
              (added == entry || added == entry - zemvar::test::kDateBytes) &&
              logAfter.compare(kept.size(), 80, std::string(78, '*') + "\r\n") == 0 &&
              logAfter.ends_with("\r\n"),
          "activity log is neither old nor old plus one whole entry");
  }
  std::set<std::string> expected = {"bull", "caller.log", "zemvar.cfg", "zemvar.dat", "zemvar.log"};
  for (const std::string& name : entries(".")) {
    if (!expected.count(name)) std::fprintf(stderr, "left behind: %s\n", name.c_str());
    check(expected.count(name), "a file left behind in the BBS directory");
  }
  for (const std::string& name : entries("bull")) {
    if (name != "LASTCALL.BBS" && name != "LASTCALL.ANS")
      std::fprintf(stderr, "left behind: bull/%s\n", name.c_str());
    check(name == "LASTCALL.BBS" || name == "LASTCALL.ANS",
          "a file left behind beside the bulletins");
  }
  if (!failed) check(get("zemvar.dat") == "<none>", "work file left after a run that ended well");

  check(fchdir(back) == 0, "cannot go back");
  close(back);
  return 0;
}

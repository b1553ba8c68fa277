// Fuzzes a whole run, as the driver makes it, in a scratch BBS directory:
// an arbitrary caller log, a configuration whose sysop name comes from the
// input and whose other lines are picked by its first byte among real
// choices, and options picked by the next two bytes: a node, the
// recent-callers list in each of its forms and of several lengths, and the
// JSON log. The paths stay inside the scratch directory, so that the
// fuzzer cannot write anywhere else. Whatever the input, the run either
// ends with every output whole and the work file gone, or fails with each
// file old or whole, and never leaves a temporary file; a list is written
// only with the bulletins, and the JSON outputs are JSON. The check, run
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
#include <string_view>
#include <vector>

#include "check.h"
#include "json_check.h"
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

// The options of the run that bytes 1 and 2 of the input pick, and the
// files they name beside the bulletins.
struct Options {
  std::vector<std::string> arguments;  // before the caller log's name
  std::vector<std::string> lists;      // the list's files, of the forms named
  std::string json;                    // the JSON list, where named
  std::string page;                    // the web page, where named
  std::string jsonLog;                 // where named
  bool usage = false;                  // --recent with no form of the list
};

// Byte 1: the node (low four bits; 0 and over 8: none), the list's length
// (the next three: none given, or one of seven) and the JSON log (the top
// bit); byte 2: the list's forms, monochrome, ANSI, JSON and web page (the
// low four bits), whether they and the JSON log are in a folder that does
// not exist, whether the monochrome list names the monochrome bulletin,
// whether the JSON log has a line already, and whether each value follows
// its option's name after "=" rather than as the next argument.
Options optionsOf(std::uint8_t first, std::uint8_t second) {
  static const char* const kMost[] = {nullptr, "1", "2", "3", "5", "10", "50", "99"};
  Options options;
  auto option = [&](const std::string& name, const std::string& value) {
    if (second & 128)
      options.arguments.push_back(name + "=" + value);
    else
      options.arguments.insert(options.arguments.end(), {name, value});
  };
  if (const int node = first & 15; node >= 1 && node <= 8) option("--node", std::to_string(node));
  if (const char* most = kMost[first >> 4 & 7]) option("--recent", most);
  const std::string folder = second & 16 ? "none/" : "";
  static const char* const kForms[][2] = {{"--recent-mono", "LASTTEN.BBS"},
                                          {"--recent-ansi", "LASTTEN.ANS"},
                                          {"--recent-json", "LASTTEN.JSON"},
                                          {"--recent-html", "LASTTEN.HTM"}};
  for (int form = 0; form < 4; ++form) {
    if ((second >> form & 1) == 0) continue;
    std::string path = folder + kForms[form][1];
    if (form == 0 && second & 32) path = "bull/lastcall.bbs";
    option(kForms[form][0], path);
    options.lists.push_back(path);
    if (form == 2) options.json = path;
    if (form == 3) options.page = path;
  }
  if (first & 128) {
    options.jsonLog = folder + "calls.jsonl";
    option("--json-log", options.jsonLog);
  }
  options.usage = kMost[first >> 4 & 7] && (second & 15) == 0;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t choice = data[0];
  const Options options = optionsOf(data[1], data[2]);
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::size_t nameEnd = std::min(rest.find('\n'), std::min<std::size_t>(rest.size(), 40));
  std::string sysopName(rest.substr(0, nameEnd));
  // A CR would end the line and let the input choose the bulletin paths.
  std::erase(sysopName, '\r');
  std::string_view callerLog = rest.substr(std::min(rest.size(), nameEnd + 1));

  std::vector<std::string> arguments = options.arguments;
  arguments.emplace_back("caller.log");
  // As "zemvar OPTIONS caller.log" starts them.
  const zemvar::CommandLine command = zemvar::parseCommandLine(arguments);
  if (options.usage) {
    check(command.request == zemvar::Request::usage, "--recent taken without a list");
    return 0;
  }
  if (command.request != zemvar::Request::run)
    std::fprintf(stderr, "usage error: %s\n", command.usageError.c_str());
  check(command.request == zemvar::Request::run, "options refused that are right");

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
  for (const std::string& list : options.lists)
    if (list != "bull/lastcall.bbs" && !list.starts_with("none/")) put(list.c_str(), "old list");
  const bool oldJsonLog = data[2] & 64;
  if (!options.jsonLog.empty() && !options.jsonLog.starts_with("none/") && oldJsonLog)
    put(options.jsonLog.c_str(), "{\"old\":true}\n");
  const std::string jsonLogBefore = options.jsonLog.empty() ? "" : get(options.jsonLog.c_str());

  const std::string stateBefore = state();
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
  // Each form of the list whole, and written only with the bulletins; the
  // JSON list and each line of the JSON log JSON.
  for (const std::string& list : options.lists) {
    const std::string after = get(list.c_str());
    if (after == "old list" || after == "<none>" || list == "bull/lastcall.bbs") continue;
    check(monoNew && ansiNew, "a list written without the bulletins");
    if (list == options.json)
      check(after.starts_with("{\"title\":") && after.ends_with("]}\n") &&
                zemvar::fuzz::isJson(after),
            "JSON list torn or no JSON");
    else if (list == options.page)
      check(after.starts_with("<!DOCTYPE html>\n") && after.ends_with("</html>\n"),
            "web page torn");
    else if (list.ends_with(".ANS"))
      check(after.starts_with("\x1b@CLS@\r\n") && after.ends_with("@PAUSE@\r\n"), "ANSI list torn");
    else
      check(after.find("The Last ") < 80 && after.ends_with("Brunelworks  \r\n"),
            "monochrome list torn");
  }
  if (!options.jsonLog.empty()) {
    const std::string after = get(options.jsonLog.c_str());
    if (after != jsonLogBefore) {
      check(monoNew && ansiNew, "a JSON log entry added without the bulletins");
      const std::string_view added = std::string_view(after).substr(
          std::min(after.size(), jsonLogBefore == "<none>" ? 0 : jsonLogBefore.size()));
      check(after.starts_with(jsonLogBefore == "<none>" ? "" : jsonLogBefore) &&
                added.ends_with("}\n") && added.find('\n') == added.size() - 1 &&
                zemvar::fuzz::isJson(added),
            "JSON log is neither old nor old plus one line of JSON");
    }
  }
  std::set<std::string> expected = {"bull", "caller.log", "zemvar.cfg", "zemvar.dat", "zemvar.log"};
  for (const std::string& list : options.lists) expected.insert(list);
  if (!options.jsonLog.empty()) expected.insert(options.jsonLog);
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

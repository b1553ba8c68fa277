// Runs among the files of other users: a symbolic link that another user
// made, a folder that another user may write. Where the run is root, or
// the folder that holds a link may be written by a user other than the
// run's, a run follows a link to an output only where the link belongs to
// root, to the run's user or to the owner of the file it points at, and a
// link to a file not there yet only where it belongs to root or to the
// run's user; it refuses any other before it writes an output, and the
// check foretells that.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program.h"
#include "run/bbs_fixture.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::Outcome;
using test::snapshot;
using test::writeFile;

constexpr uid_t kRoot = 0, kDaemon = 1, kBin = 2, kWeb = 33, kNobody = 65534;

class OtherUsers : public test::SampleBbs {
 public:
  void dir(const std::string& name, uid_t owner, mode_t mode = 0755) {
    std::filesystem::create_directories(file(name));
    ASSERT_EQ(chown(file(name).c_str(), owner, owner), 0) << name;
    ASSERT_EQ(chmod(file(name).c_str(), mode), 0) << name;
  }
  void link(const std::string& target, const std::string& name, uid_t owner) {
    std::filesystem::create_symlink(target, file(name));
    ASSERT_EQ(lchown(file(name).c_str(), owner, owner), 0) << name;
  }
  void own(const std::string& name, const std::string& content, uid_t owner, mode_t mode = 0644) {
    writeFile(file(name), content);
    ASSERT_EQ(chown(file(name).c_str(), owner, owner), 0) << name;
    ASSERT_EQ(chmod(file(name).c_str(), mode), 0) << name;
  }
  void monoAt(const std::string& path) {
    config("1\r\nSYSOP\r\n" + path + "\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
  }
};

struct LinkCase {
  const char* name;
  std::function<void(OtherUsers&)> setup;
  // The line that the check and the run end with; none where the run
  // follows the link and writes the monochrome bulletin to `written`.
  std::string message;
  std::string written = {};
  bool asNobody = false;      // else as root
  std::string reported = {};  // a line of the check's report that tells of the link
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

const char kRootsFile[] = "root's own file\r\n";

std::vector<LinkCase> linkCases() {
  // The issue's case: the BBS's user made its bulletin a link to a file of
  // root's outside the BBS's folders.
  auto plantedInDisplay = [](const std::string& to, uid_t linkOwner) {
    return [=](OtherUsers& t) {
      t.dir("display", kNobody);
      t.dir("victim", kRoot);
      t.own("victim/secret", kRootsFile, kRoot);
      t.own("victim/nobodys", "nobody's file\r\n", kNobody);
      t.link(to, "display/LASTCALR.BBS", linkOwner);
      t.monoAt("display/LASTCALR.BBS");
    };
  };
  const std::string asRoot =
      ": a run as root follows another user's link only to a file of that user";
  return {
      {"root follows no link of another user to a file of root",
       plantedInDisplay("../victim/secret", kNobody),
       "zemvar: cannot replace monochrome bulletin \"display/LASTCALR.BBS\": it is a symbolic "
       "link of user nobody to \"display/../victim/secret\", which belongs to root" +
           asRoot},
      {"root creates no file where a link of another user points",
       plantedInDisplay("../victim/new", kNobody),
       "zemvar: cannot create monochrome bulletin \"display/LASTCALR.BBS\": it is a symbolic "
       "link of user nobody to \"display/../victim/new\", which does not exist: a run as root "
       "creates no file where another user's link points"},
      {"root follows a link of another user to a file of that user",
       plantedInDisplay("../victim/nobodys", kNobody), "", "victim/nobodys", false,
       "    a run as root follows \"display/LASTCALR.BBS\", a symbolic link of user nobody, as "
       "that user owns the file it points at too"},
      {"root follows a link of its own in another user's folder",
       plantedInDisplay("../victim/secret", kRoot), "", "victim/secret"},
      {"root follows no folder link of another user",
       [](OtherUsers& t) {
         t.dir("home", kNobody);
         t.dir("victim", kRoot);
         t.own("victim/LASTCALR.BBS", kRootsFile, kRoot);
         t.link("../victim", "home/display", kNobody);
         t.monoAt("home/display/LASTCALR.BBS");
       },
       "zemvar: cannot replace monochrome bulletin \"home/display/LASTCALR.BBS\": its path "
       "leads through \"home/display\", a symbolic link of user nobody to \"home/../victim\", "
       "which belongs to root" +
           asRoot},
      {"root adds no log entry where a link of another user points",
       [](OtherUsers& t) {
         ASSERT_EQ(chown(t.bbs.c_str(), kNobody, kNobody), 0);
         t.dir("victim", kRoot);
         t.own("victim/log", kRootsFile, kRoot);
         t.link("victim/log", "zemvar.log", kNobody);
       },
       "zemvar: cannot open activity log \"zemvar.log\" in \"@BBS@\": it is a symbolic link of "
       "user nobody to \"victim/log\", which belongs to root" +
           asRoot},
      {"a user follows no link of another in a folder others may write",
       [](OtherUsers& t) {
         t.dir("shared", kRoot, 0777);
         t.dir("victim", kRoot);
         t.own("victim/bins", kRootsFile, kBin, 0666);
         t.own("victim/daemons", "daemon's file\r\n", kDaemon, 0666);
         t.link("../victim/bins", "shared/LASTCALR.BBS", kDaemon);
         t.monoAt("shared/LASTCALR.BBS");
       },
       "zemvar: cannot replace monochrome bulletin \"shared/LASTCALR.BBS\": it is a symbolic "
       "link of user daemon to \"shared/../victim/bins\", which belongs to user bin, in a "
       "folder that other users may write: there this run (user nobody) follows another "
       "user's link only to a file of that user",
       "", true},
      {"a user follows a link of another to that user's file in a folder others may write",
       [](OtherUsers& t) {
         t.dir("shared", kRoot, 0777);
         t.dir("victim", kRoot);
         t.own("victim/daemons", "daemon's file\r\n", kDaemon, 0666);
         t.link("../victim/daemons", "shared/LASTCALR.BBS", kDaemon);
         t.monoAt("shared/LASTCALR.BBS");
       },
       "", "victim/daemons", true,
       "    in a folder that other users may write, this run (user nobody) follows "
       "\"shared/LASTCALR.BBS\", a symbolic link of user daemon, as that user owns the file it "
       "points at too"},
      // The sysop's own account links its bulletin into a web folder.
      {"a user follows its own link in its own folder to a file of a third",
       [](OtherUsers& t) {
         t.dir("display", kNobody);
         t.dir("web", kWeb);
         t.own("web/LASTCALR.BBS", "the web's copy\r\n", kWeb, 0666);
         t.link("../web/LASTCALR.BBS", "display/LASTCALR.BBS", kNobody);
         t.monoAt("display/LASTCALR.BBS");
       },
       "", "web/LASTCALR.BBS", true},
      // A home folder that others may pass through but not list.
      {"a user reaches its bulletin through a folder of root's it may pass but not read",
       [](OtherUsers& t) {
         t.dir("home/pub", kNobody);
         t.dir("home", kRoot, 0711);
         t.own("home/pub/LASTCALR.BBS", "the old bulletin\r\n", kNobody);
         t.monoAt("home/pub/LASTCALR.BBS");
       },
       "", "home/pub/LASTCALR.BBS", true},
  };
}

class FollowsLinks : public OtherUsers, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(FollowsLinks, OnlyWhereNoOtherUserCouldHavePlantedThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  const LinkCase& c = GetParam();
  namespace fs = std::filesystem;
  if (c.asNobody) {
    fs::permissions(bbs, fs::perms::all);
    fs::permissions(file("bull"), fs::perms::all);
  }
  c.setup(*this);
  std::string message = c.message;
  if (std::size_t at = message.find("@BBS@"); at != std::string::npos)
    message.replace(at, 5, test::workingPath(bbs));
  const std::vector<std::string> launcher =
      c.asNobody ? test::asAnotherUser() : std::vector<std::string>{};
  auto before = snapshot(bbs);
  struct stat old {};
  if (!c.written.empty()) {
    ASSERT_EQ(stat(file(c.written).c_str(), &old), 0);
  }

  Outcome check = test::runProgram(bbs, {"--check", "caller.log"}, {.launcher = launcher});
  EXPECT_EQ(check.status, message.empty() ? 0 : 1) << check.out;
  EXPECT_EQ(check.err, message.empty() ? "" : message + "\n");
  if (!message.empty()) {
    EXPECT_NE(check.out.find("\nerror: " + message.substr(8) + "\n"), std::string::npos)
        << check.out;
  }
  if (!c.reported.empty()) {
    EXPECT_NE(check.out.find("\n" + c.reported + "\n"), std::string::npos) << check.out;
  }
  EXPECT_EQ(snapshot(bbs), before) << "the check changed the directory";

  Outcome run = test::runProgram(bbs, {"caller.log"}, {.launcher = launcher});
  EXPECT_EQ(run.err, message.empty() ? "" : message + "\n");
  auto after = snapshot(bbs);
  if (!message.empty()) {
    EXPECT_EQ(run.status, 1);
    after.erase("zemvar.dat");  // kept for the sysop to look at
    EXPECT_EQ(after, before) << "written before the refusal";
    return;
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(after[c.written].size(), test::kMonoBulletinBytes) << c.written;
  struct stat now {};
  ASSERT_EQ(stat(file(c.written).c_str(), &now), 0);
  EXPECT_EQ(now.st_uid, old.st_uid) << "the file followed to lost its owner";
}

INSTANTIATE_TEST_SUITE_P(OtherUsers, FollowsLinks, ::testing::ValuesIn(linkCases()),
                         test::rowName<LinkCase>);

// Run by hand as root in the BBS's folders, a run creates each output (the
// bulletins, the lists in every form, the logs) for the owner and group of
// its folder, as a replaced file keeps its own, so that the BBS's own next
// run can replace them; it replaces a read-only one, as root may; and the BBS's
// run's messages about permissions say whose a file is.
TEST_F(OtherUsers, RootCreatesWhatTheFoldersOwnerCanReplace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  ASSERT_EQ(chown(bbs.c_str(), kNobody, kNobody), 0);
  dir("bull", kNobody);
  dir("lists", kNobody, 02775);  // whose group new files take anyway
  const std::vector<std::string> arguments = {
      "--recent-mono", "lists/LASTTEN.BBS", "--recent-ansi", "lists/LASTTEN.ANS",
      "--recent-json", "lists/last.json",   "--recent-html", "lists/last.html",
      "--json-log",    "lists/calls.jsonl", "caller.log"};
  Outcome run = test::runProgram(bbs, arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name :
       {"bull/LASTCALL.BBS", "bull/LASTCALL.ANS", "lists/LASTTEN.BBS", "lists/LASTTEN.ANS",
        "lists/last.json", "lists/last.html", "lists/calls.jsonl", "zemvar.log"}) {
    struct stat st {};
    ASSERT_EQ(stat(file(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, kNobody) << name;
    EXPECT_EQ(st.st_gid, kNobody) << name;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
  }
  Outcome bbsRun = test::runProgram(bbs, arguments, {.launcher = test::asAnotherUser()});
  EXPECT_EQ(bbsRun.status, 0) << bbsRun.err;

  // Root, whom a mode does not bind, replaces a read-only bulletin, which
  // keeps its mode; the BBS's user may not.
  own("bull/LASTCALL.BBS", "read-only\r\n", kNobody, 0444);
  run = test::runProgram(bbs, arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(stat(file("bull/LASTCALL.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(test::kMonoBulletinBytes));
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(st.st_uid, kNobody);

  ASSERT_EQ(chmod(file("bull/LASTCALL.BBS").c_str(), 0644), 0);
  own("lists/LASTTEN.ANS", "root's list\r\n", kRoot);
  bbsRun = test::runProgram(bbs, arguments, {.launcher = test::asAnotherUser()});
  EXPECT_EQ(bbsRun.status, 1);
  EXPECT_EQ(bbsRun.err,
            "zemvar: cannot replace or rewrite ANSI list \"lists/LASTTEN.ANS\": this user may not "
            "write it: Permission denied; it belongs to root; this run is user nobody\n");
}

}  // namespace
}  // namespace zemvar

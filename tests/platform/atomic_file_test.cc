#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef ZEMVAR_HAVE_LINUX_XATTR
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/kept_file.h"
#include "program.h"
#include "system_text.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

std::size_t entryCount(const std::string& dir) {
  auto range = std::filesystem::directory_iterator(dir);
  return static_cast<std::size_t>(std::distance(begin(range), end(range)));
}

TEST(AtomicFile, TargetKeepsOldContentUntilCommit) {
  TempDir dir;
  std::string target = dir.file("BULLETIN.TXT");
  writeFile(target, "old content that is longer");
  {
    AtomicFile file({"bulletin", target}, {});
    file.write("new");
    EXPECT_EQ(readFile(target), "old content that is longer");
    file.commit();
  }
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(AtomicFile, UncommittedFileIsRemovedAndTargetUntouched) {
  TempDir dir;
  std::string target = dir.file("bulletin");
  writeFile(target, "old");
  {
    AtomicFile file({"bulletin", target}, {});
    file.write("half");
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(entryCount(dir.path()), 1u);
}

// Runs in two working directories whose bulletins are in one folder
// replace a bulletin at once: what one run's start clears away as a killed
// run's leftover is never the temporary file the other is still writing.
TEST(AtomicFile, AnotherReplacementKeepsALiveTemporaryFile) {
  TempDir dir;
  std::string target = dir.file("LASTCALL.BBS");
  std::string leftover = dir.file(".LASTCALL.BBS.zemvar-a1B2c3");
  writeFile(target, "old");
  writeFile(leftover, "what a killed run left");
  AtomicFile first({"monochrome bulletin", target}, {});
  EXPECT_FALSE(test::exists(leftover));
  first.write("first");
  {
    AtomicFile second({"monochrome bulletin", target}, {});
    second.write("second");
    second.commit();
  }
  EXPECT_EQ(readFile(target), "second");
  first.commit();
  EXPECT_EQ(readFile(target), "first");
  EXPECT_EQ(entryCount(dir.path()), 1u) << "a temporary file left behind";
}

// The same at every moment of the two replacements, committing included:
// two threads replace one bulletin over and over, and every replacement
// succeeds.
TEST(AtomicFile, ReplacementsAtOnceAllSucceed) {
  TempDir dir;
  std::string target = dir.file("LASTCALL.BBS");
  writeFile(target, "old");
  constexpr int kTimes = 100;
  std::string failures[2];
  auto replace = [&](int side) {
    const std::string content(100 + side, static_cast<char>('a' + side));
    for (int i = 0; i < kTimes && failures[side].empty(); ++i) {
      try {
        AtomicFile file({"monochrome bulletin", target}, {});
        file.write(content);
        file.commit();
      } catch (const Failure& failure) {
        failures[side] = "replacement " + std::to_string(i) + ": " + failure.what();
      }
    }
  };
  std::thread other(replace, 1);
  replace(0);
  other.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
  std::string last = readFile(target);
  EXPECT_TRUE(last == std::string(100, 'a') || last == std::string(101, 'b')) << last.size();
  EXPECT_EQ(entryCount(dir.path()), 1u) << "a temporary file left behind";
}

// A run killed outright leaves its temporary file; the next one that
// replaces the same target removes it, and only such files: not another
// file's, not one of another shape, not a folder. Names match as the
// system matches them: on Windows whatever their letter case.
TEST(AtomicFile, RemovesWhatAKilledRunLeftBeside) {
  TempDir dir;
  std::string target = dir.file("LASTCALL.BBS");
  writeFile(target, "old");
  std::vector<const char*> leftovers = {".LASTCALL.BBS.zemvar-a1B2c3",
                                        ".LASTCALL.BBS.zemvar-ZZZZZZ"};
  std::vector<const char*> others = {".LASTCALL.ANS.zemvar-a1B2c3", ".LASTCALL.BBS.zemvar-a1B2c",
                                     ".LASTCALL.BBS.zemvar-a1B2c34", ".LASTCALL.BBS.zemvar-a1-2c3",
                                     "LASTCALL.BBS.zemvar-a1B2c3"};
#ifdef _WIN32
  leftovers.push_back(".lastcall.bbs.ZEMVAR-x9y8z7");
#else
  others.push_back(".lastcall.bbs.zemvar-a1B2c3");
#endif
  const std::string folder = dir.file(".LASTCALL.BBS.zemvar-f0ld3r");
  std::filesystem::create_directory(folder);
  for (const char* name : leftovers) writeFile(dir.file(name), "half");
  for (const char* name : others) writeFile(dir.file(name), "someone else's");
  {
    AtomicFile file({"bulletin", target}, {});
    for (const char* name : leftovers) EXPECT_FALSE(test::exists(dir.file(name))) << name;
    file.write("new");
    file.commit();
  }
  for (const char* name : others) EXPECT_EQ(readFile(dir.file(name)), "someone else's") << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(entryCount(dir.path()), 2u + others.size());
}

// POSIX: links, modes and devices.
#ifndef _WIN32
TEST(AtomicFile, KeepsPermissionsAndReplacesWhatALinkPointsTo) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  std::string real = dir.file("real/bulletin");
  writeFile(real, "old");
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink("real/bulletin", dir.file("link"));

  AtomicFile file({"bulletin", dir.file("link")}, {});
  file.write("new");
  file.commit();

  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(readFile(real), "new");
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(AtomicFile, KeepsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give the file to another group";
  TempDir dir;
  std::string target = dir.file("bulletin");
  writeFile(target, "old");
  ASSERT_EQ(chown(target.c_str(), 0, 8), 0);
  ASSERT_EQ(chmod(target.c_str(), 0660), 0);

  AtomicFile file({"bulletin", target}, {});
  file.write("new");
  file.commit();

  EXPECT_EQ(readFile(target), "new");
  struct stat st = statOf(target);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 8u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A new file that root makes in another user's folder is that user's, as a
// replaced file keeps its owner: whether it is renamed into place or,
// where its name leaves no room for a temporary one, created under it.
TEST(AtomicFile, NewFileOfRootsTakesTheFoldersOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  constexpr uid_t kNobody = 65534;
  for (const std::string& name : {std::string("LASTCALL.BBS"), std::string(250, 'L')}) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    const std::string target = dir.file(name);
    {
      AtomicFile file({"bulletin", target}, {});
      file.write("new");
      file.commit();
    }
    struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(readFile(target), "new");
  }
}

// A second name of the file must show the new content too, so the file is
// rewritten where it is: the whole new content, then the new length.
TEST(AtomicFile, FileWithASecondLinkIsRewrittenInPlace) {
  for (const std::string& old : {std::string("short"), std::string(5000, 'o')}) {
    SCOPED_TRACE(old.size());
    TempDir dir;
    std::string target = dir.file("LASTCALL.BBS");
    writeFile(target, old);
    std::filesystem::create_directory(dir.file("other"));
    std::filesystem::create_hard_link(target, dir.file("other/LASTCALL.BBS"));
    ino_t inode = statOf(target).st_ino;
    const std::string fresh(1256, 'n');
    {
      AtomicFile file({"bulletin", target}, {});
      file.write(fresh.substr(0, 1000));
      file.write(fresh.substr(1000));
      EXPECT_EQ(readFile(target), old) << "changed before commit";
      file.commit();
    }
    EXPECT_EQ(readFile(target), fresh);
    EXPECT_EQ(readFile(dir.file("other/LASTCALL.BBS")), fresh);
    EXPECT_EQ(statOf(target).st_ino, inode);
    EXPECT_EQ(statOf(target).st_nlink, 2u);
    EXPECT_EQ(entryCount(dir.path()), 2u) << "a temporary file left behind";
  }
}

#ifdef ZEMVAR_HAVE_LINUX_XATTR
// Every extended attribute of a file, the ACL among them, by name.
std::map<std::string, std::string> attributesOf(const std::string& path) {
  std::map<std::string, std::string> found;
  std::string names(65536, '\0');
  ssize_t n = listxattr(path.c_str(), names.data(), names.size());
  EXPECT_GE(n, 0) << path << ": " << std::strerror(errno);
  names.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    std::string name = names.c_str() + at, value(65536, '\0');
    ssize_t size = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    EXPECT_GE(size, 0) << name;
    value.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    found[name] = value;
  }
  return found;
}

// An access list as the kernel stores it: the owner may read and write,
// user 65534 (the BBS's user) and the group may read, no one else anything.
std::string readableByUser65534() {
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  const std::uint32_t none = 0xFFFFFFFF;
  const Entry entries[] = {
      {0x01, 6, none},   // the owner
      {0x02, 4, 65534},  // a named user
      {0x04, 4, none},   // the group
      {0x10, 4, none},   // the mask of named entries
      {0x20, 0, none},   // others
  };
  std::string acl("\x02\0\0\0", 4);  // the format's version
  auto add = [&](std::uint32_t value, unsigned bytes) {
    for (unsigned shift = 0; shift < 8 * bytes; shift += 8)
      acl += static_cast<char>(value >> shift);
  };
  for (const Entry& entry : entries) {
    add(entry.tag, 2);
    add(entry.permissions, 2);
    add(entry.id, 4);
  }
  return acl;
}

// An access list, or another extended attribute, must stay what it was: a
// renamed file would lose it, or take the one the folder gives new files.
TEST(AtomicFile, KeepsTheAccessListAndExtendedAttributes) {
  struct Case {
    const char* name;
    const char* attribute;
    bool onFolder;  // a default for the folder's new files, the bulletin without one
  } cases[] = {
      {"an access list", "system.posix_acl_access", false},
      {"a user attribute", "user.bbs.origin", false},
      {"the folder's default access list", "system.posix_acl_default", true},
  };
  const std::string acl = readableByUser65534();
  std::vector<std::string> refused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string target = dir.file("LASTCALR.BBS");
    writeFile(target, std::string(2000, 'o'));
    std::string holder = c.onFolder ? dir.path() : target;
    std::string value = std::string(c.attribute).starts_with("system.") ? acl : "node 2";
    if (setxattr(holder.c_str(), c.attribute, value.data(), value.size(), 0) != 0) {
      if (errno != ENOTSUP) FAIL() << "setxattr " << c.attribute << ": " << std::strerror(errno);
      refused.emplace_back(c.name);
      continue;
    }
    const auto before = attributesOf(target);
    const ino_t inode = statOf(target).st_ino;
    {
      AtomicFile file({"monochrome bulletin", target}, {});
      file.write("new");
      file.commit();
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(attributesOf(target), before);
    EXPECT_EQ(statOf(target).st_ino, inode) << "not rewritten in place";
    EXPECT_EQ(entryCount(dir.path()), 1u) << "a temporary file left behind";
  }
  if (refused.size() == std::size(cases))
    GTEST_SKIP() << "the file system of " << TempDir().path() << " refuses extended attributes";
  for (const std::string& name : refused)
    std::printf("not tried, as the file system refuses it: %s\n", name.c_str());
}
#endif

TEST(AtomicFile, NewFileGetsTheUsualMode) {
  TempDir dir;
  mode_t old = umask(022);
  {
    AtomicFile file({"bulletin", dir.file("new")}, {});
    file.commit();
  }
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}
#endif

// A target that has come to be one of the run's own files is refused, and
// the file is left as it was: reached through a symbolic link, as a second
// name of it (which would be rewritten in place), or as the file that was
// read under a kept name that now leads elsewhere.
TEST(AtomicFile, RefusesAKeptFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("bull"));
  writeFile(dir.file("zemvar.log"), "the log");
  writeFile(dir.file("caller.log"), "the calls read");
  std::optional<FileStamp> read = stampAt(dir.file("caller.log"));
  ASSERT_TRUE(read);
  // Rotated since it was read: the name holds a new log, the old one is
  // known to the run only by what it read.
  std::filesystem::rename(dir.file("caller.log"), dir.file("bull/rotated"));
  writeFile(dir.file("caller.log"), "new calls");
#ifndef _WIN32
  std::filesystem::create_symlink("../zemvar.log", dir.file("bull/link"));
#endif
  std::filesystem::create_hard_link(dir.file("zemvar.log"), dir.file("bull/second"));
  const KeptFile kept[] = {
      {findEntry(dir.file("zemvar.log")), std::nullopt, "it is the log"},
      {findEntry(dir.file("caller.log")), read, "it is the caller log"},
  };
  struct Case {
    const char* name;
    std::string reason;
  } cases[] = {
#ifndef _WIN32
      {"bull/link", "it is the log"},
#endif
      {"bull/second", "it is the log"},
      {"bull/rotated", "it is the caller log"},
  };
  auto before = test::snapshot(dir.path());
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    try {
      AtomicFile file({"bulletin", path}, kept);
      ADD_FAILURE() << "took " << c.name;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), "cannot use bulletin \"" + path + "\": " + c.reason);
    }
  }
  EXPECT_EQ(test::snapshot(dir.path()), before);
}
TEST(AtomicFile, FailuresNameTheFileAndLeaveNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("subdir"));
  struct Case {
    std::string path, message;
  } cases[] = {
      {dir.file("missing/bulletin"), test::systemText(test::Fault::noPath)},
      {dir.file("subdir"), test::systemText(test::Fault::isDirectory)},
      {"", test::systemText(test::Fault::noPath)},
  };
  for (const auto& c : cases) {
    try {
      AtomicFile file({"monochrome bulletin", c.path}, {});
      ADD_FAILURE() << "created " << c.path;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "cannot create monochrome bulletin \"" + c.path + "\": " + c.message);
    }
  }
  EXPECT_EQ(entryCount(dir.path()), 1u);
}

#ifndef _WIN32
// A FIFO or a device cannot take a bulletin: writing one waits for a
// reader, fails after the fact or cannot be put back. Refused before
// anything is written, without opening it, and named for what it is.
TEST(AtomicFile, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("fifo", dir.file("link"));
  struct Case {
    std::string path, reason;
  } cases[] = {
      {"/dev/null", "it is a character device, not a regular file"},
      {dir.file("link"), "it is a symbolic link to \"" + dir.file("fifo") +
                             "\", which is a FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    try {
      AtomicFile file({"bulletin", c.path}, {});
      ADD_FAILURE() << "took " << c.path;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "cannot replace bulletin \"" + c.path + "\": " + c.reason);
    }
  }
  EXPECT_EQ(entryCount(dir.path()), 2u);
}
#endif

}  // namespace
}  // namespace zemvar

// Replacing a bulletin on Windows: the order of the ways tried, and a
// bulletin that another program holds open or that the run holds.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/win32/replace_step.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// What comes after each failure; what wine cannot show (ReplaceFileW's own
// failures on a held file) is decided here.
TEST(ReplaceStep, FallsBackOnlyWhenTheBulletinIsHeldOpen) {
  struct Case {
    ReplaceStep failed;
    DWORD error;
    ReplaceStep next;
  } cases[] = {
      {ReplaceStep::rename, ERROR_ACCESS_DENIED, ReplaceStep::replaceFile},
      {ReplaceStep::rename, ERROR_SHARING_VIOLATION, ReplaceStep::replaceFile},
      {ReplaceStep::rename, ERROR_LOCK_VIOLATION, ReplaceStep::replaceFile},
      {ReplaceStep::rename, ERROR_PATH_NOT_FOUND, ReplaceStep::giveUp},
      {ReplaceStep::rename, ERROR_DISK_FULL, ReplaceStep::giveUp},
      {ReplaceStep::replaceFile, ERROR_UNABLE_TO_REMOVE_REPLACED, ReplaceStep::rewriteInPlace},
      {ReplaceStep::replaceFile, ERROR_UNABLE_TO_MOVE_REPLACEMENT, ReplaceStep::rewriteInPlace},
      {ReplaceStep::replaceFile, ERROR_SHARING_VIOLATION, ReplaceStep::rewriteInPlace},
      // The old file is gone from its name: the new one is renamed there.
      {ReplaceStep::replaceFile, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, ReplaceStep::rename},
      {ReplaceStep::rewriteInPlace, ERROR_SHARING_VIOLATION, ReplaceStep::giveUp},
      {ReplaceStep::rewriteInPlace, ERROR_DISK_FULL, ReplaceStep::giveUp},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nextReplaceStep(c.failed, c.error), c.next)
        << "step " << static_cast<int>(c.failed) << ", error " << c.error;
}

std::size_t entryCount(const std::string& dir) {
  auto range = std::filesystem::directory_iterator(dir);
  return static_cast<std::size_t>(std::distance(begin(range), end(range)));
}

std::string readAt0(HANDLE file) {
  char buffer[256];
  OVERLAPPED start{};
  DWORD n = 0;
  if (!::ReadFile(file, buffer, sizeof buffer, &n, &start)) return "<read failed>";
  return {buffer, n};
}

// As a BBS shows a bulletin to a caller: read, others may read and write,
// but not delete or rename it.
HANDLE holdOpen(const std::string& path, DWORD share) {
  return ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(AtomicFileHeldOpen, IsRewrittenInPlaceWhenItCannotBeRenamedOver) {
  TempDir dir;
  std::string target = dir.file("LASTCALL.BBS");
  writeFile(target, "old content, longer than the new");
  HANDLE held = holdOpen(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    AtomicFile file(FileName{"monochrome bulletin", target}, {});
    file.write("new content");
    file.commit();
  }
  EXPECT_EQ(readAt0(held), "new content") << "the holder sees the new bulletin";
  ::CloseHandle(held);
  EXPECT_EQ(readFile(target), "new content");
  EXPECT_EQ(entryCount(dir.path()), 1u) << "a temporary file was left";
}

TEST(AtomicFileHeldOpen, FailsAndKeepsTheOldContentWhenNoWriterIsAllowed) {
  TempDir dir;
  std::string target = dir.file("LASTCALL.BBS");
  writeFile(target, "old");
  HANDLE held = holdOpen(target, FILE_SHARE_READ);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    AtomicFile file(FileName{"monochrome bulletin", target}, {});
    file.write("new");
    file.commit();
    ADD_FAILURE() << "replaced a file held without sharing";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what())
                  .rfind("cannot replace monochrome bulletin \"" + target + "\": ", 0),
              0u)
        << failure.what();
  }
  ::CloseHandle(held);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(entryCount(dir.path()), 1u) << "a temporary file was left";
}

// A node that shows a bulletin sharing nothing but reading keeps it from
// being renamed over and from being written: while one holds either
// bulletin, neither is held, and the look says which one is busy.
TEST(AtomicFileHeldOpen, OneANodeHoldsIsBusyAndNoneIsHeld) {
  TempDir dir;
  const std::vector<FileName> files = {{"monochrome bulletin", dir.file("LASTCALL.BBS")},
                                       {"ANSI bulletin", dir.file("LASTCALL.ANS")}};
  for (const FileName& file : files) writeFile(file.path, "old");
  HANDLE node = holdOpen(files[1].path, FILE_SHARE_READ);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  FolderLooks folders;
  EXPECT_FALSE(lookBeforeReplacing(files[0], {}, folders).busy);
  EXPECT_TRUE(lookBeforeReplacing(files[1], {}, folders).busy);
  Holds holds = holdFiles(files, std::chrono::steady_clock::now());
  ASSERT_TRUE(holds.busy);
  EXPECT_EQ(holds.busy->path, files[1].path);
  EXPECT_TRUE(holds.files.empty());
  HANDLE other = holdOpen(files[0].path, FILE_SHARE_READ);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << "the free bulletin was held while the run waits";
  ::CloseHandle(other);
  ::CloseHandle(node);
  EXPECT_FALSE(holdFiles(files, std::chrono::steady_clock::now()).busy);
}

// Held, the bulletins turn away a node that would keep them from being
// replaced until each is replaced, so that both change; a reader that
// shares writing is let in, and sees the bulletin rewritten in place.
TEST(AtomicFileHeldOpen, HeldBulletinsTurnAwayANodeUntilBothAreReplaced) {
  TempDir dir;
  const std::vector<FileName> files = {{"monochrome bulletin", dir.file("LASTCALL.BBS")},
                                       {"ANSI bulletin", dir.file("LASTCALL.ANS")}};
  for (const FileName& file : files) writeFile(file.path, "old content, longer than the new");
  Holds holds = holdFiles(files, std::chrono::steady_clock::now());
  ASSERT_FALSE(holds.busy);
  for (const FileName& file : files) {
    ::SetLastError(0);
    EXPECT_EQ(holdOpen(file.path, FILE_SHARE_READ), INVALID_HANDLE_VALUE) << file.path;
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << file.path;
  }
  HANDLE reader = holdOpen(files[1].path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const Replacing replacing[] = {{files[0], {}, "new mono"}, {files[1], {}, "new ansi"}};
  replaceTogether(replacing, std::move(holds));
  EXPECT_EQ(readAt0(reader), "new ansi") << "the reader sees the new bulletin";
  ::CloseHandle(reader);
  EXPECT_EQ(readFile(files[0].path), "new mono");
  EXPECT_EQ(readFile(files[1].path), "new ansi");
  EXPECT_EQ(entryCount(dir.path()), 2u) << "a temporary file was left";
  HANDLE node = holdOpen(files[0].path, FILE_SHARE_READ);
  EXPECT_NE(node, INVALID_HANDLE_VALUE) << "a bulletin is held still";
  ::CloseHandle(node);
}

// Both bulletin lines may name one file: it is held for neither, as the
// hold for one would keep the other from writing it, and it ends with the
// second one's content, renamed over or, with a second hard link,
// rewritten in place.
TEST(AtomicFileHeldOpen, OneFileNamedTwiceIsHeldForNeither) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "rewritten in place" : "renamed over");
    TempDir dir;
    const std::string path = dir.file("LASTCALL.BBS");
    writeFile(path, "old");
    if (linked) {
      ASSERT_TRUE(::CreateHardLinkA(dir.file("COPY.BBS").c_str(), path.c_str(), nullptr));
    }
    const std::vector<FileName> files = {{"monochrome bulletin", path}, {"ANSI bulletin", path}};
    Holds holds = holdFiles(files, std::chrono::steady_clock::now());
    ASSERT_FALSE(holds.busy);
    const Replacing replacing[] = {{files[0], {}, "mono"}, {files[1], {}, "ansi"}};
    replaceTogether(replacing, std::move(holds));
    EXPECT_EQ(readFile(path), "ansi");
    if (linked) {
      EXPECT_EQ(readFile(dir.file("COPY.BBS")), "ansi");
    }
  }
}

// A device cannot take a bulletin: writing one fails after the fact or
// cannot be put back.
TEST(AtomicFile, RefusesADevice) {
  try {
    AtomicFile file(FileName{"bulletin", "NUL"}, {});
    ADD_FAILURE() << "took the null device";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "cannot replace bulletin \"NUL\": it is a device, not a regular file");
  }
}

}  // namespace
}  // namespace zemvar

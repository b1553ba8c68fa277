#include "platform/record_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "platform/failure.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::TempDir;

// Record i: its number, dots up to a length that varies, and CR LF.
std::string record(int i) {
  std::string text = std::to_string(i);
  text.append(static_cast<std::size_t>(i * 37 % 900), '.');
  return text + "\r\n";
}

// How many records, 0, 1, ... in turn and each whole, the file holds; -1
// when it holds anything else.
int wholeRecords(const std::string& bytes) {
  std::string expected;
  int count = 0;
  while (expected.size() < bytes.size()) expected += record(count++);
  return expected == bytes ? count : -1;
}

TEST(RecordWriter, WritesWholeRecordsInBatchesAndTheRestOnTheWayOut) {
  TempDir dir;
  std::string path = dir.file("work");
  {
    RecordWriter writer({"work file", path});
    writer.create();
    int written = 0;
    for (int i = 0; i < 400; ++i) {
      writer.append(record(i));
      written = wholeRecords(readFile(path));
      ASSERT_GE(written, 0) << "after record " << i;
      ASSERT_LE(written, i + 1);
    }
    EXPECT_GT(written, 0) << "a full buffer was not written out";
    EXPECT_LT(written, 400) << "nothing was buffered";
    writer.flush();
    EXPECT_EQ(wholeRecords(readFile(path)), 400);
    writer.append(record(400));
    // Leaving the scope without close(), as a failure or a break does.
  }
  EXPECT_EQ(wholeRecords(readFile(path)), 401);
}

// Makes writes past a file size fail, as a full disk does, for the test's
// duration: a write that reaches the limit takes part of its bytes, and the
// next one fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    if (oldHandler_ == SIG_ERR || getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (set) static_cast<void>(setrlimit(RLIMIT_FSIZE, &saved_));
    if (oldHandler_ != SIG_ERR) static_cast<void>(signal(SIGXFSZ, oldHandler_));
  }
  bool set = false;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

TEST(RecordWriter, AFullDiskLeavesTheFileAtAWholeRecord) {
  TempDir dir;
  std::string path = dir.file("work");
  {
    FileSizeLimit limit(150'001);
    ASSERT_TRUE(limit.set) << "cannot limit the file size here";
    RecordWriter writer({"work file", path});
    writer.create();
    try {
      for (int i = 0; i < 1000; ++i) writer.append(record(i));
      writer.close();
      ADD_FAILURE() << "the writes past the limit did not fail";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()).rfind("cannot write work file \"" + path + "\": ", 0),
                0u)
          << failure.what();
    }
  }
  std::string bytes = readFile(path);
  EXPECT_GE(wholeRecords(bytes), 0) << bytes.size() << " bytes";
  EXPECT_GT(bytes.size(), 150'001u - 64 * 1024);
  EXPECT_LE(bytes.size(), 150'001u);
}

}  // namespace
}  // namespace zemvar

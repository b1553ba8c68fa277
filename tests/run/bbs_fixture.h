#pragma once

// What the tests that run the built program on the sample BBS share: the
// fixture that makes its directory, the names of their tables' rows, and
// the launcher that runs the program as another user.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar::test {

class SampleBbs : public ::testing::Test {
 public:
  std::unique_ptr<TempDir> dir;
  std::string bbs;  // the BBS directory the program runs in

  void SetUp() override { freshBbs(); }

  // A new BBS directory with a configuration, a caller log of two calls and
  // a folder for the bulletins.
  virtual void freshBbs() {
    dir = std::make_unique<TempDir>();
    bbs = dir->path();
    std::filesystem::create_directory(file("bull"));
    config(sampleConfig());
    writeFile(file("caller.log"), kSampleLog);
  }
  std::string file(const std::string& name) const { return bbs + "/" + name; }
  void config(const std::string& text) { writeFile(file("zemvar.cfg"), text); }
};

// The test name of a table's row, made of its `name`: each word capitalised
// and only letters and digits kept ("the work file's name" gives
// TheWorkFilesName), so that one row runs alone with --gtest_filter and
// CTest lists each row. GoogleTest refuses two rows of one name.
template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  bool wordStarts = true;
  for (const unsigned char c : std::string_view(info.param.name)) {
    if (std::isalnum(c) != 0) {
      name += static_cast<char>(wordStarts ? std::toupper(c) : c);
      wordStarts = false;
    } else if (c != '\'') {
      wordStarts = true;
    }
  }
  return name;
}

#ifndef _WIN32
// The launcher that runs the program as a user other than the owner of the
// test's files, so that a folder without write permission stops it: nobody,
// in no group but its own or in the groups given ("8"), where the tests run
// as root, which every folder lets write.
inline std::vector<std::string> asAnotherUser(const std::string& groups = "") {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534",
          groups.empty() ? "--clear-groups" : "--groups=" + groups};
}

// What a message about a permission that the system refuses adds for a
// file of the tests' own, where the program runs as another user (see
// asAnotherUser): whose `subject` ("it", "the folder") is, and who the run
// is. Nothing where both are the tests' user.
inline std::string ownerNote(const std::string& subject = "it") {
  if (geteuid() != 0) return {};
  return "; " + subject + " belongs to root; this run is user nobody";
}
#endif

}  // namespace zemvar::test

#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zemvar::test {

// A fresh directory under $TMPDIR, removed with everything in it at the end
// of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Makes the test process work in a directory and goes back afterwards.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();

 private:
  std::string previous_;
};

// The full path of dir as a program that works in it is given its working
// directory by the system: links resolved, on Windows in the system's form.
std::string workingPath(const std::string& dir);

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);

// Every entry below dir with its content, named with '/' between its parts
// as the tests write names; directories as "<dir>", symbolic links as
// "<link to TARGET>", FIFOs as "<fifo>".
std::map<std::string, std::string> snapshot(const std::string& dir);

}  // namespace zemvar::test

/*
 * Gives tests scratch directories on the real file system and helpers to fill and inspect them. A
 * TempDir creates its directory on construction and deletes the tree on destruction, with file()
 * building the paths that writeFile and readFile take. Those helpers throw on failure, whereas the
 * destructors discard error codes. WorkingDirectory changes state shared by the whole process, so
 * nested ones must end in reverse order.
 */
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zemvar::test {

#ifdef _WIN32
// Under the user's temporary directory, which the system names.
TempDir::TempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (unsigned attempt = 0; path_.empty(); ++attempt) {
    std::filesystem::path name =
        base / ("zemvar-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(::GetTickCount64() % 100000) + "-" + std::to_string(attempt));
    // False means the name is taken, so the next attempt number is tried; other errors throw,
    // which ends the loop.
    if (std::filesystem::create_directory(name)) path_ = name.string();
  }
}
#else
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zemvar-test-XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

// Whatever a test took away: Windows deletes no read-only file, and POSIX
// nothing in a folder the owner may not write.
TempDir::~TempDir() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The root comes first, since it must be readable to be listed; each subdirectory is likewise
  // opened up before the iterator descends. Links are skipped because permissions() would change
  // their targets.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto entry = fs::recursive_directory_iterator(path_, ignored);
       entry != fs::recursive_directory_iterator(); entry.increment(ignored))
    if (!entry->is_symlink(ignored))
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

WorkingDirectory::WorkingDirectory(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string workingPath(const std::string& dir) {
  // The result is built before `in` is destroyed and the old directory restored.
  WorkingDirectory in(dir);
  return std::filesystem::current_path().string();
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32
bool exists(const std::string& path) { return std::filesystem::exists(path); }
#else
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
#endif

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // With dir "/tmp/t", "/tmp/t/a/b" is cut at 7 to "a/b"; dir must not end in a slash.
    std::string name = entry.path().generic_string().substr(dir.size() + 1);
    // Tested first, because is_fifo and is_directory follow links.
    if (entry.is_symlink())
      files[name] = "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
    else if (entry.is_fifo())
      files[name] = "<fifo>";  // reading it would wait for a writer
    else
      files[name] = entry.is_directory() ? "<dir>" : readFile(entry.path().string());
  }
  return files;
}

}  // namespace zemvar::test

#pragma once

#include <string>
#include <string_view>

#include "platform/file_name.h"

namespace zemvar {

// The files of a run, each as the one FileName that opens it and that every
// message about it names: what it is to the run, and its name. zemvar.cfg,
// zemvar.dat and zemvar.log are in the working directory; the caller log
// is where the command line puts it, and the outputs' files where
// zemvar.cfg and the options put them.
// Where the letter-case matching finds a file under another name, the
// caller sets its found name (see foundName).

inline constexpr const char* kConfigName = "zemvar.cfg";
inline constexpr const char* kWorkFileName = "zemvar.dat";
inline constexpr const char* kActivityLogName = "zemvar.log";

inline FileName configFile() {
  return {.what = "configuration", .path = kConfigName, .inWorkingDirectory = true};
}

// The caller log that the user named `typed`.
inline FileName callerLogFile(std::string_view typed) { return {"caller log", std::string(typed)}; }

// The work file, and the same file as the one a run deletes before it writes
// a new one.
inline FileName workFile() {
  return {.what = "work file", .path = kWorkFileName, .inWorkingDirectory = true};
}
inline FileName oldWorkFile() {
  return {.what = "old work file", .path = kWorkFileName, .inWorkingDirectory = true};
}

inline FileName activityLogFile() {
  return {.what = "activity log", .path = kActivityLogName, .inWorkingDirectory = true};
}

// The directory that -C names, which the run works in.
inline FileName givenDirectoryFile(std::string_view typed) {
  return {"working directory", std::string(typed)};
}

// The working directory itself, which the run lock opens.
inline FileName workingDirectoryFile() {
  return {.what = "working directory", .path = ".", .inWorkingDirectory = true};
}

}  // namespace zemvar

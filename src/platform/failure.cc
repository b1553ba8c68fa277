/*
 * Builds the messages of failed file operations and throws them as the Failure that ends the run.
 * failSystem turns a system error into words, adds who owns the file or its folder where access
 * was denied, and passes on to failFile; fileFailure then joins action, file and reason, and fail
 * throws the result. Names taken from outside go through inQuotes on the way, so control bytes
 * reach a message only as escapes.
 */
#include "platform/failure.h"

#include <string>

#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/system_error.h"

namespace zemvar {

namespace {

// Whether a byte is written as an escape, or as a backslash and itself.
bool startsWithBackslash(unsigned char byte) {
  return byte == '"' || byte == '\\' || byte < 32 || byte >= 127;
}

}  // namespace

std::string inQuotes(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, since a plain char may be negative past 127: the range tests and the shift that
    // indexes kHex need 0 to 255.
    const auto byte = static_cast<unsigned char>(text[i]);
    // A backslash alone where what follows it could not be read as an
    // escape, so that a Windows path keeps its look.
    const bool last = i + 1 == text.size();
    const auto next = static_cast<unsigned char>(last ? '\0' : text[i + 1]);
    // In C:\BBS the backslash stays single, as B starts no escape. Of two in a row before an s,
    // the first is doubled and the second is not, which gives three.
    if (byte == '\\' && !last && next != 'x' && !startsWithBackslash(next)) {
      out += '\\';
    } else if (byte == '"' || byte == '\\') {
      out.append(1, '\\').append(1, static_cast<char>(byte));
    } else if (byte < 32 || byte >= 127) {
      constexpr const char* kHex = "0123456789ABCDEF";
      // High half first: byte 13 gives 0 and 13, written \x0D.
      out.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 15]);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

std::string workingDirectoryText() {
  const WorkingDirectory found = workingDirectory();
  if (found.path.empty())
    return "the working directory, whose path the system does not give (" +
           systemText(found.error) + ")";
  return inQuotes(found.path);
}

namespace {

std::string describe(const FileName& file, bool withPlace) {
  std::string text(file.what);
  text += ' ';
  if (file.inWorkingDirectory && file.path == ".") return text + workingDirectoryText();
  text += inQuotes(file.path);
  if (!file.found.empty()) text.append(" (found as ").append(inQuotes(file.found)).append(")");
  if (withPlace && file.inWorkingDirectory) text.append(" in ").append(workingDirectoryText());
  return text;
}

}  // namespace

std::string describeFile(const FileName& file) { return describe(file, true); }

std::string describeFileByName(const FileName& file) { return describe(file, false); }

std::string carriageReturnHint(std::string_view lastArgument) {
  if (!lastArgument.ends_with('\r')) return {};
  return "; the command line ends in a CR: the script that runs zemvar most likely has DOS line "
         "ends (CR LF), whose CR the shell passed on as part of the last argument; convert the "
         "script, for example with dos2unix";
}

std::string foreignFolderNote(std::string_view path, std::string_view act) {
  // Asks folderOf itself how this system splits a path: a result of "." means the backslash was
  // taken as part of the name.
  const bool backslash = folderOf("a\\b") == "." && path.find('\\') != std::string_view::npos;
  const bool drive = folderOf("C:b") == "." && path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!backslash && !drive) return {};
  return std::string("holds ") +
         (backslash && drive ? "a drive letter and a backslash"
          : backslash        ? "a backslash"
                             : "a drive letter") +
         ", which this system does not take as a folder: a run " + std::string(act) +
         " a file of that very name in the folder " + inQuotes(folderOf(path));
}

Failure fileFailure(std::string_view action, const FileName& file, std::string_view reason) {
  std::string message = "cannot ";
  message.append(action).append(" ").append(describeFile(file)).append(": ").append(reason);
  return Failure(message + carriageReturnHint(file.path) + file.hint);
}

void fail(const Failure& failure) {
  // Must come before the throw, as a pending break leaves from here.
  pollBreak();
  throw failure;
}

void failFile(std::string_view action, const FileName& file, std::string_view reason) {
  fail(fileFailure(action, file, reason));
}

std::string heldFor(std::string_view holder, std::chrono::seconds limit) {
  long seconds = static_cast<long>(limit.count());
  return std::string(holder) + " has held it for " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds");
}

void failSystem(std::string_view action, const FileName& file, SystemError error) {
  std::string reason = systemText(error);
  if (deniesAccess(error)) {
    const std::string path = resolvePath(file.opened());
    // Creating or deleting changes the folder's entries, so its owner matters rather than the
    // file's; the same goes for a file that is not there, which has no owner to name. For an
    // existing file and another action, such as "write", the note is about the file.
    const bool inFolder = action == "create" || action == "delete" || !entryExists(path);
    reason += inFolder ? ownerNote(folderOf(path), "its folder") : ownerNote(path, "it");
  }
  failFile(action, file, reason);
}

}  // namespace zemvar

#include "platform/failure.h"

#include <cstring>
#include <string>

namespace zemvar {

void failFile(std::string_view action, const FileName& file, std::string_view reason) {
  std::string message;
  message.append("cannot ").append(action).append(" ").append(file.what);
  message.append(" \"").append(file.path).append("\"");
  if (!file.found.empty()) message.append(" (found as \"").append(file.found).append("\")");
  message.append(": ").append(reason);
  throw Failure(message);
}

std::string heldFor(std::string_view holder, std::chrono::seconds limit) {
  long seconds = static_cast<long>(limit.count());
  return std::string(holder) + " has held it for " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds");
}

void failSystem(std::string_view action, const FileName& file, int error) {
  failFile(action, file, std::strerror(error));
}

}  // namespace zemvar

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

void failSystem(std::string_view action, const FileName& file, int error) {
  failFile(action, file, std::strerror(error));
}

}  // namespace zemvar

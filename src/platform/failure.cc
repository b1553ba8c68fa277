#include "platform/failure.h"

#include <cstring>

namespace zemvar {

void failFile(std::string_view action, std::string_view what, std::string_view path,
              std::string_view reason, std::string_view found) {
  std::string message;
  message.append("cannot ").append(action).append(" ").append(what);
  message.append(" \"").append(path).append("\"");
  if (!found.empty()) message.append(" (found as \"").append(found).append("\")");
  message.append(": ").append(reason);
  throw Failure(message);
}

void failSystem(std::string_view action, std::string_view what, std::string_view path, int error,
                std::string_view found) {
  failFile(action, what, path, std::strerror(error), found);
}

}  // namespace zemvar

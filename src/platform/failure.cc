#include "platform/failure.h"

#include <cstring>

namespace zemvar {

void failFile(std::string_view action, std::string_view what, std::string_view path,
              std::string_view reason) {
  std::string message;
  message.append("cannot ").append(action).append(" ").append(what);
  message.append(" \"").append(path).append("\": ").append(reason);
  throw Failure(message);
}

void failSystem(std::string_view action, std::string_view what, std::string_view path, int error) {
  failFile(action, what, path, std::strerror(error));
}

}  // namespace zemvar

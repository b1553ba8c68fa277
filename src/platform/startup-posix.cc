/*
 * Passes the argument bytes on unchanged.
 */
#include "platform/startup.h"

namespace zemvar {

std::vector<std::string> programArguments(int argc, char** argv) {
  // With argc 0 both ends are argv, giving an empty list.
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

}  // namespace zemvar

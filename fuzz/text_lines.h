#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zemvar::fuzz {

// The text lines of a whole file, worked out the plain way, byte by byte,
// as the line reader must find them; tooLong when a line exceeds the limit
// (lines then holds the ones before it).
struct TextLines {
  std::vector<std::string> lines;
  std::size_t ended = 0;  // of the lines, those ended by a CR
  bool tooLong = false;
};

inline TextLines textLines(std::string_view bytes, std::size_t limit) {
  TextLines result;
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    std::size_t end = i;
    // The line ends at the first CR that does not directly follow a LF of
    // the line's text.
    while (end < bytes.size() && !(bytes[end] == '\r' && !(end > i && bytes[end - 1] == '\n')))
      ++end;
    for (std::size_t k = i; k < end; ++k)
      if (bytes[k] != '\0') line += bytes[k];
    if (line.size() > limit) {
      result.tooLong = true;
      return result;
    }
    result.lines.push_back(line);
    result.ended += end < bytes.size();
    i = end + 1;
    if (end < bytes.size() && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return result;
}

}  // namespace zemvar::fuzz

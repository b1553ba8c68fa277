#pragma once

#include <cstddef>
#include <string_view>

namespace zemvar {

// Position, counted from 1, of the first occurrence of pattern in text, or
// 0. Letter case matters. An empty text contains no pattern, not even the
// empty one; the empty pattern is at position 1 of any other text.
std::size_t position(std::string_view text, std::string_view pattern);

inline bool contains(std::string_view text, std::string_view pattern) {
  return position(text, pattern) != 0;
}

// The first or last k characters; the whole text when it is shorter.
inline std::string_view firstChars(std::string_view text, std::size_t k) {
  return text.substr(0, k);
}
inline std::string_view lastChars(std::string_view text, std::size_t k) {
  return k >= text.size() ? text : text.substr(text.size() - k);
}

}  // namespace zemvar

/*
 * Finds substrings by position counted from 1, leaving 0 free for no match.
 */
#include "calllog/text.h"

namespace zemvar {

std::size_t position(std::string_view text, std::string_view pattern) {
  // Without this, find would place an empty pattern at position 1.
  if (text.empty()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace zemvar

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace zemvar {

// A text field of fixed width. It starts as N bytes of value 0, not blanks:
// a field that no caller-log line set is written out as those bytes.
template <std::size_t N>
struct FixedText {
  static constexpr std::size_t width = N;

  std::array<char, N> bytes{};

  // Keeps the first N characters of t, or all of t padded with blanks.
  void assign(std::string_view t) {
    std::size_t n = std::min(t.size(), N);
    std::copy_n(t.data(), n, bytes.data());
    std::fill(bytes.begin() + n, bytes.end(), ' ');
  }

  // Always all N characters, trailing blanks and NUL bytes included.
  std::string_view text() const { return {bytes.data(), N}; }
};

}  // namespace zemvar

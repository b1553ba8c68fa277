/*
 * A recursive descent over the text with a single cursor, at_, that only moves forward. isOneValue
 * starts it, value picks a reader by the first byte, and members and elements call value again for
 * what they hold. Each reader returns false at the first byte that doesn't fit, and that ends the
 * whole check, so the cursor is not put back. An object therefore serves for one check, as isJson
 * uses it.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace zemvar::fuzz {

// A strict reader of JSON text, as other programs will parse the run's
// JSON outputs: one value, whitespace around it, strings of valid UTF-8
// with no raw control character and only the escapes JSON has, and no
// other byte. It says only whether the text is JSON.
class JsonCheck {
 public:
  explicit JsonCheck(std::string_view text) : text_(text) {}

  bool isOneValue() {
    space();
    if (!value(0)) return false;
    space();
    return at_ == text_.size();
  }

 private:
  // Bounds the recursion, so that deeply nested input cannot exhaust the stack. The outermost
  // value has depth 0, so 65 arrays inside one another pass and a 66th is refused.
  static constexpr int kMaxDepth = 64;

  bool more() const { return at_ < text_.size(); }
  // Call only after more() has returned true, as the index is not checked here.
  unsigned char peek() const { return static_cast<unsigned char>(text_[at_]); }

  void space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }

  // Moves the cursor only on a match, so a caller can try one word after another. Near the end
  // substr gives a shorter piece, which compares unequal.
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool value(int depth) {
    if (!more() || depth > kMaxDepth) return false;
    switch (peek()) {
      case '{':
        return members(depth);
      case '[':
        return elements(depth);
      case '"':
        return string();
      case 't':
        return take("true");
      case 'f':
        return take("false");
      case 'n':
        return take("null");
      default:
        return number();
    }
  }

  bool members(int depth) {
    ++at_;
    space();
    if (more() && peek() == '}') return ++at_, true;
    for (;;) {
      // After a comma a key must follow, so {"a":1,} fails here.
      space();
      if (!more() || peek() != '"' || !string()) return false;
      space();
      if (!take(":")) return false;
      space();
      if (!value(depth + 1)) return false;
      space();
      if (take("}")) return true;
      if (!take(",")) return false;
    }
  }

  bool elements(int depth) {
    ++at_;
    space();
    if (more() && peek() == ']') return ++at_, true;
    for (;;) {
      space();
      if (!value(depth + 1)) return false;
      space();
      if (take("]")) return true;
      if (!take(",")) return false;
    }
  }

  bool digits() {
    const std::size_t from = at_;
    while (more() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }

  bool number() {
    take("-");
    if (take("0")) {
      // A zero may not lead other digits: 0.5 passes, 01 does not.
      if (more() && peek() >= '0' && peek() <= '9') return false;
    } else if (!digits()) {
      return false;
    }
    if (take(".") && !digits()) return false;
    if (more() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (!take("+")) take("-");
      if (!digits()) return false;
    }
    return true;
  }

  bool hex4() {
    for (int i = 0; i < 4; ++i, ++at_) {
      if (!more()) return false;
      const unsigned char c = peek();
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
        return false;
    }
    return true;
  }

  // One UTF-8 sequence of a code point, no surrogate, none longer than it
  // needs to be.
  bool utf8() {
    const unsigned char lead = peek();
    int follow = 0;
    unsigned min = 0, code = 0;
    if (lead < 0x80) return ++at_, true;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3, min = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    ++at_;
    for (int i = 0; i < follow; ++i, ++at_) {
      if (!more() || (peek() & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = code << 6 | (peek() & 0x3F);
    }
    // The lead byte alone doesn't rule out everything: E0 80 80 gives 0, below min, ED A0 80 gives
    // the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    return code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  }

  bool string() {
    ++at_;
    while (more()) {
      const unsigned char c = peek();
      if (c == '"') return ++at_, true;
      if (c < 0x20) return false;
      if (c != '\\') {
        if (!utf8()) return false;
        continue;
      }
      ++at_;
      if (!more()) return false;
      const unsigned char escaped = peek();
      ++at_;
      if (escaped == 'u') {
        if (!hex4()) return false;
      } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(escaped)) ==
                 std::string_view::npos) {
        return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // Not owned: the caller's bytes must outlive the check.
  std::string_view text_;
  std::size_t at_ = 0;
};

inline bool isJson(std::string_view text) { return JsonCheck(text).isOneValue(); }

}  // namespace zemvar::fuzz

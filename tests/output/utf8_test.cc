#include "output/utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace zemvar {
namespace {

#ifndef _WIN32
// Each of the 256 bytes as Python's own code page 437 codec converts it,
// one line of hexadecimal UTF-8 bytes each. Bytes 0 to 31 and 127 are
// controls there, as here; the fields reach the conversion made printable.
TEST(Utf8, EveryByteAsPythonsCodePage437Codec) {
  const char* script =
      "import codecs\n"
      "for b in range(256): print(codecs.decode(bytes([b]), 'cp437').encode('utf-8').hex())\n";
  FILE* python = popen(("python3 -c \"" + std::string(script) + "\"").c_str(), "r");
  ASSERT_NE(python, nullptr);
  std::string expected;
  for (int c; (c = std::fgetc(python)) != EOF;) expected += static_cast<char>(c);
  ASSERT_EQ(pclose(python), 0) << "python3 is needed for this test";
  std::string got;
  for (int b = 0; b < 256; ++b) {
    for (const char c : utf8FromCp437(std::string(1, static_cast<char>(b)))) {
      std::array<char, 3> hex{};
      (void)std::snprintf(hex.data(), hex.size(), "%02x", static_cast<unsigned char>(c));
      got += hex.data();
    }
    got += '\n';
  }
  EXPECT_EQ(got, expected);
}
#endif

TEST(Utf8, FieldsAsTheBulletinsShowThemWithoutTheirPadding) {
  const struct {
    const char* name;
    std::string field;
    std::optional<std::string> text;
  } cases[] = {
      {"never set", std::string(5, '\0'), std::nullopt},
      {"a date never set", "", std::nullopt},
      {"padded", "BO" + std::string(29, ' '), "BO"},
      {"only blanks, an empty name", std::string(31, ' '), ""},
      {"blanks before and inside kept", "  A  B  ", "  A  B"},
      {"controls and display codes", "A\x1b[2J@CLS@\x07", "A?[2J?CLS??"},
      {"a tab is a blank, and padding at the end", "A\tB\t", "A B"},
      {"code page glyphs", "\x82t\xC9\xCD\xBB \xE1", "\u00e9t\u2554\u2550\u2557 \u00df"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8Field(c.field), c.text);
  }
}

}  // namespace
}  // namespace zemvar

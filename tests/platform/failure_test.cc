#include "platform/failure.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_name.h"
#include "platform/interrupt.h"

namespace zemvar {
namespace {

// Reads a quoted text back: the one reading a sysop can give it.
std::string unquoted(const std::string& form) {
  std::string text;
  for (std::size_t i = 1; i + 1 < form.size(); ++i) {
    if (form[i] != '\\') {
      text += form[i];
    } else if (form[i + 1] == 'x') {
      text += static_cast<char>(std::stoi(form.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else if (form[i + 1] == '"' || form[i + 1] == '\\') {
      text += form[++i];
    } else {
      text += '\\';
    }
  }
  return text;
}

TEST(InQuotes, EscapesWhatATerminalWouldNotShowAndKeepsWindowsPaths) {
  const struct {
    std::string text, form;
  } cases[] = {
      {"caller.log\r", R"("caller.log\x0D")"},
      {"\x1b[2J\tcaf\x82", R"("\x1B[2J\x09caf\x82")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\BBS\\GEN\\LASTCALR.BBS", R"("C:\BBS\GEN\LASTCALR.BBS")"},
      {"Z:\\tmp\\bbs", R"("Z:\tmp\bbs")"},
      // Where a backslash would be read as an escape's start.
      {"C:\\xfer", R"("C:\\xfer")"},
      {"C:\\BBS\\", R"("C:\BBS\\")"},
      {"a\\\\b", R"("a\\\b")"},
      {"a\\\r", R"("a\\\x0D")"},
      {"a\\\"", R"("a\\\"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(inQuotes(c.text), c.form) << c.form;
}

// No two texts share a form: each reads back as itself.
TEST(InQuotes, EveryFormReadsBackAsItsText) {
  const std::string bytes = "\\xt\"a\r\x82\t";
  std::uint32_t seed = 19;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int length = n % 7; length > 0; --length) {
      seed = seed * 1103515245u + 12345u;
      text += bytes[(seed >> 16) % bytes.size()];
    }
    const std::string form = inQuotes(text);
    ASSERT_EQ(unquoted(form), text) << form;
  }
}

// A failure that comes while a break is pending is taken for one that the
// signal cut short: it ends the run as the break. A look finds failures,
// never a break.
TEST(Failure, ABreakPendingEndsTheRunAsABreak) {
  const FileName file{"caller log", "CALLER.LOG"};
  auto fails = [&] { failFile("read", file, "it broke"); };
  // Whether it ends as a break, rather than as another failure.
  auto breaks = [&](auto step) {
    try {
      step();
    } catch (const Break&) {
      return true;
    } catch (const Failure&) {
      return false;
    }
    ADD_FAILURE() << "nothing thrown";
    return false;
  };
  EXPECT_FALSE(breaks(fails));
  const std::optional<Failure> found = findingOf(fails);
  ASSERT_TRUE(found);
  EXPECT_STREQ(found->what(), "cannot read caller log \"CALLER.LOG\": it broke");

  pendingBreakSignal = SIGTERM;
  EXPECT_TRUE(breaks(fails));
  EXPECT_TRUE(breaks([&] { (void)findingOf(fails); }));
  pendingBreakSignal = 0;
}

}  // namespace
}  // namespace zemvar

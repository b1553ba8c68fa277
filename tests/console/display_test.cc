// The display operations drawn on the console port's in-memory screen, in
// the orders a run calls them.

#include "console/display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/messages.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "run/config.h"

namespace zemvar {
namespace {

using namespace test;

// The screen holds exactly these messages, each in its colour on black, and
// blanks everywhere else.
void expectScreen(const ConsolePort& console, const std::vector<Message>& messages) {
  std::vector<std::string> rows = screenRows(messages);
  const ConsoleScreen& screen = console.screen();
  // Screen rows count from 1 and the vector from 0. Whole rows are compared, so stray text outside
  // the messages fails too.
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_EQ(screenRow(screen, row), rows[row - 1]) << "row " << row;
  // Colours are checked only under each message's text, not on the blanks. A message later drawn
  // over must be left out of the list.
  for (const Message& m : messages) {
    for (std::size_t i = 0; i < m.text.size(); ++i) {
      const ConsoleCell& cell = screen.at(m.row, m.column + static_cast<int>(i));
      EXPECT_EQ(cell.foreground, m.foreground) << m.text << " at " << i;
      EXPECT_EQ(cell.background, 0) << m.text << " at " << i;
    }
  }
}

TEST(Display, BannerClearsTheScreen) {
  ConsolePort console(kNoHandle);
  // No banner message uses row 7, so only clearing the screen can remove this text.
  console.moveTo(7, 1);
  console.writeLine("left from before");
  showBanner(console);
  expectScreen(console, kBanner);
}

TEST(Display, NormalRunWithThreeWorkFileLines) {
  ConsolePort console(kNoHandle);
  showBanner(console);
  showSearching(console);
  expectScreen(console, withBanner({kLastCaller, kSearching}));
  // Three calls still leave a single kReading, since each draws the same text in the same place.
  for (int line = 0; line < 3; ++line) showReading(console);
  showCreating(console);
  showLogQuestion(console);
  showLogAnswer(console, Answer::yes);
  expectScreen(console,
               withBanner({kLastCaller, kLocated, kReading, kMono, kAnsi, kQuestion, kAnswerYes}));
  // Index 28 is column 29: 20 characters of label, then 9 of "Located  ", whose two trailing
  // blanks cover the "ng" of "Searching".
  EXPECT_EQ(screenRow(console.screen(), 9).substr(28, 29), "Last Caller's Name: Located  ");
  EXPECT_EQ(console.screen().lastLineRow, 13);
}

TEST(Display, EmptyWorkFileLeavesSearchingAndNoProgress) {
  ConsolePort console(kNoHandle);
  showBanner(console);
  showSearching(console);
  // Without a showReading call, nothing replaces "Searching" and row 11 stays blank.
  showCreating(console);
  expectScreen(console, withBanner({kLastCaller, kSearching, kMono, kAnsi}));
}

TEST(Display, SysopSkip) {
  ConsolePort console(kNoHandle);
  showBanner(console);
  showSearching(console);
  showReading(console);
  showSysopSkip(console);
  expectScreen(console, withBanner({kLastCaller, kLocated, kReading}, kSysopSkip));
}

TEST(Display, LogAnswerFollowsTheQuestionOnlyForOneLetter) {
  struct Case {
    std::string activityLogSwitch, row13;
  } cases[] = {
      {"Y", "Creating ZEMVAR.LOG File? Yes"}, {"y", "Creating ZEMVAR.LOG File? Yes"},
      {"N", "Creating ZEMVAR.LOG File? No"},  {"n", "Creating ZEMVAR.LOG File? No"},
      {"", "Creating ZEMVAR.LOG File?"},      {"YES", "Creating ZEMVAR.LOG File?"},
      {"no", "Creating ZEMVAR.LOG File?"},    {"Y ", "Creating ZEMVAR.LOG File?"},
  };
  for (const Case& c : cases) {
    // A new console for each case, so that no earlier answer can remain on row 13.
    ConsolePort console(kNoHandle);
    showBanner(console);
    showLogQuestion(console);
    showLogAnswer(console, answerOf(c.activityLogSwitch));
    std::string row = screenRow(console.screen(), 13);
    // Cuts from column 28 to the last non-blank: with "Yes" that is index 55, so 55 - 26 = 29
    // characters. With no answer, the question's own trailing blank goes too.
    EXPECT_EQ(row.substr(27, row.find_last_not_of(' ') - 26), c.row13)
        << "switch \"" << c.activityLogSwitch << "\"";
  }
}

TEST(Display, BreakStopsBeforeTheNextMessage) {
  ConsolePort console(kNoHandle);
  showBanner(console);
  // The flag is set directly, without raising a signal, and stays set after the first throw, so
  // the second call throws as well.
  pendingBreakSignal = SIGINT;
  EXPECT_THROW(showSearching(console), Failure);
  EXPECT_THROW(showCreating(console), Failure);
  // Cleared before the test ends, as the flag outlives it and would stop later tests' displays.
  pendingBreakSignal = 0;
  expectScreen(console, kBanner);
}

}  // namespace
}  // namespace zemvar

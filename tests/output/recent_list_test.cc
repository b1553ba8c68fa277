#include "output/recent_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/sample_records.h"

namespace zemvar {
namespace {

using test::filledRecord;
using test::joinLines;
using test::markedRecord;
using test::splitLines;
using test::visibleText;

const std::string kNul2(2, '\0');
const std::string kNul5(5, '\0');

LastCallerRecord completed(LastCallerRecord call) {
  completeForOutput(call);
  return call;
}

// Three calls, newest first: the typical session of the sample record, who
// dropped carrier and timed out at the keyboard, with downloads, a door and
// bulletins; a new user at the console with an escape byte in the name;
// and a call without a connect line, whose logon time, speed and node were
// never set.
std::vector<LastCallerRecord> threeCalls() {
  LastCallerRecord marta = filledRecord();
  marta.downloads = 2;
  marta.doorsEntered = 1;
  marta.bulletinsRead = 4;

  LastCallerRecord oswin;
  oswin.callerName.assign(
      "OSWIN\x1B"
      "HARGRAVE");
  oswin.nodeNumber.assign("1");
  oswin.baudRate.assign("Local");
  oswin.logonTime.assign("18:20");
  oswin.logoffTime.assign("18:58");
  oswin.bulletinDate = "03-14-97";
  oswin.newUser.assign("Yes");
  oswin.uploads = 1;
  oswin.messagesPosted = 3;
  oswin.sysopPaged = 1;
  oswin.incorrectPasswords = 2;
  oswin.exceededTime.assign("Yes");

  LastCallerRecord jay;
  jay.callerName.assign("J. RANDOM");
  jay.logoffTime.assign("23:59");
  jay.bulletinDate = "03-13-97";

  return {completed(marta), completed(oswin), completed(jay)};
}

const std::string kBorder(76, '\xCD');

// The monochrome list of threeCalls() for ten calls, each line without its
// CR LF.
const std::vector<std::string> kMonoLines = {
    "                             The Last 10 Callers",
    "\xC9" + kBorder + "\xBB",
    "\xBA Caller                           Nd Speed On    Off   Date     Actions     \xBA",
    "\xBA                                                                            \xBA",
    "\xBA Marta Quillfeather               3  28800 19:02 19:47 03-14-97 --D-EB--C-K \xBA",
    "\xBA OSWIN?HARGRAVE                   1  Local 18:20 18:58 03-14-97 NU-M--PI-T- \xBA",
    "\xBA J. RANDOM                        " + kNul2 + " " + kNul5 + " " + kNul5 +
        " 23:59 03-13-97 ----------- \xBA",
    "\xBA                                                                            \xBA",
    "\xBA N New User        U Uploads         D Downloads       M Messages           \xBA",
    "\xBA E Doors Entered   B Bulletins Read  P SysOp Paged     I Incorrect Password \xBA",
    "\xBA C Lost Carrier    T Time Exceeded   K Keyboard Idle                        \xBA",
    "\xC8" + kBorder + "\xBC",
    "  Zemvar  (v 1.0)                                                Brunelworks  ",
};

TEST(RecentListTest, MonochromeListByteForByte) {
  const std::vector<LastCallerRecord> calls = threeCalls();
  EXPECT_EQ(renderMonochromeRecentList(calls, 10), joinLines(kMonoLines));
}

TEST(RecentListTest, AnsiListByteForByte) {
  const std::string frame = "\x1B[1;34;47m";
  const std::string side = frame + "\xBA";
  const std::string end = "\x1B[40m";
  const std::string label = "\x1B[1;30;47m";
  const std::string value = "\x1B[1;37m";
  const std::string blankRow = side + std::string(76, ' ') + "\xBA" + end;
  // The rows of the monochrome list in their colours: frame blue on white,
  // headings and legend black, the calls white.
  auto row = [&](std::size_t monoLine, const std::string& colour) {
    return side + colour + kMonoLines[monoLine].substr(1, 76) + frame + "\xBA" + end;
  };
  const std::string expected = joinLines({
      "\x1B@CLS@",
      "\x1B[40m\x1B[2J\x1B[1H\x1B[1;37;44m" + kMonoLines[0] + std::string(30, ' ') + end,
      frame + kMonoLines[1] + end,
      row(2, label),
      blankRow,
      row(4, value),
      row(5, value),
      row(6, value),
      blankRow,
      row(8, label),
      row(9, label),
      row(10, label),
      frame + kMonoLines[11] + end,
      "\x1B[1;37;44m" + kMonoLines[12] + end,
      "",
      "\x1B[0m@PAUSE@",
  });
  const std::vector<LastCallerRecord> calls = threeCalls();
  EXPECT_EQ(renderAnsiRecentList(calls, 10), expected);
}

// One fact at a time, each in its own place of the letter row.
TEST(RecentListTest, EachFactHasItsLetter) {
  const struct {
    const char* fact;
    void (*set)(LastCallerRecord&);
    std::string_view letters;
  } cases[] = {
      {"nothing", [](LastCallerRecord&) {}, "-----------"},
      {"new user", [](LastCallerRecord& r) { r.newUser.assign("Yes"); }, "N----------"},
      {"uploads", [](LastCallerRecord& r) { r.uploads = 1; }, "-U---------"},
      {"downloads", [](LastCallerRecord& r) { r.downloads = 1; }, "--D--------"},
      {"messages", [](LastCallerRecord& r) { r.messagesPosted = 1; }, "---M-------"},
      {"doors", [](LastCallerRecord& r) { r.doorsEntered = 1; }, "----E------"},
      {"bulletins", [](LastCallerRecord& r) { r.bulletinsRead = 1; }, "-----B-----"},
      {"sysop paged", [](LastCallerRecord& r) { r.sysopPaged = 1; }, "------P----"},
      {"passwords", [](LastCallerRecord& r) { r.incorrectPasswords = 1; }, "-------I---"},
      {"carrier", [](LastCallerRecord& r) { r.droppedCarrier.assign("Yes"); }, "--------C--"},
      {"time", [](LastCallerRecord& r) { r.exceededTime.assign("Yes"); }, "---------T-"},
      {"keyboard", [](LastCallerRecord& r) { r.keyboardTimeout.assign("Yes"); }, "----------K"},
      // The one count the row leaves out.
      {"door bulletins", [](LastCallerRecord& r) { r.doorBulletinsRead = 5; }, "-----------"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fact);
    LastCallerRecord call;
    c.set(call);
    call = completed(call);
    const std::vector<std::string> lines = splitLines(renderMonochromeRecentList({&call, 1}, 10));
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[4].substr(65, 11), c.letters);
  }
}

// The two forms, by where their rows stand: the monochrome list has ten
// lines besides the rows, the first row its fifth line; the ANSI list adds
// the line that clears the screen above them, and an empty line and the
// pause below.
struct Form {
  const char* name;
  std::string (*render)(std::span<const LastCallerRecord>, std::size_t);
  std::size_t firstRow, otherLines;
};
constexpr Form kForms[] = {
    {"monochrome", renderMonochromeRecentList, 4, 10},
    {"ANSI", renderAnsiRecentList, 5, 13},
};

// Calls past `most` are the older ones and are left out; no call at all
// gives one row that says so.
TEST(RecentListTest, RowsAreTheNewestCallsUpToMost) {
  const std::vector<LastCallerRecord> calls = threeCalls();
  const std::string noCalls = "\xBA No completed calls yet." + std::string(52, ' ') + "\xBA";
  const struct {
    std::size_t given, most;
    std::vector<std::string> rows;  // as the monochrome list shows them
  } cases[] = {
      {3, 2, {kMonoLines[4], kMonoLines[5]}},
      {3, 1, {kMonoLines[4]}},
      {2, 10, {kMonoLines[4], kMonoLines[5]}},
      {0, 10, {noCalls}},
      {0, 1, {noCalls}},
  };
  for (const Form& form : kForms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(form.name) + ", " + std::to_string(c.given) + " calls, most " +
                   std::to_string(c.most));
      const std::vector<std::string> lines =
          splitLines(form.render({calls.data(), c.given}, c.most));
      ASSERT_EQ(lines.size(), form.otherLines + c.rows.size());
      for (std::size_t i = 0; i < c.rows.size(); ++i)
        EXPECT_EQ(visibleText(lines[form.firstRow + i]), c.rows[i]) << "row " << i + 1;
      EXPECT_EQ(visibleText(lines[form.firstRow + c.rows.size()]), kMonoLines[7]);
    }
  }
}

// What every list keeps, whatever its calls hold: CR LF after every line
// and no other CR or LF, 78 columns (the title fewer), a screen of 24 rows
// or fewer for up to ten calls, the ANSI list between the clear-screen and
// the pause code and showing the monochrome lines on screen, and a size
// that `most` and the number of rows give.
TEST(RecentListTest, ListsKeepTheirShapeAndSize) {
  // Bytes: the monochrome title line, 48 or 50, and 80 for each other
  // line; the ANSI list 1066 and 112 for each row.
  const struct {
    std::size_t most, calls;
    std::string_view title;
    std::size_t rows, monoBytes, ansiBytes;
  } cases[] = {
      {1, 0, "The Last Caller", 1, 848, 1178},
      {1, 1, "The Last Caller", 1, 848, 1178},
      {1, 3, "The Last Caller", 1, 848, 1178},
      {2, 1, "The Last 2 Callers", 1, 850, 1178},
      {10, 0, "The Last 10 Callers", 1, 850, 1178},
      {10, 3, "The Last 10 Callers", 3, 1010, 1402},
      {10, 10, "The Last 10 Callers", 10, 1570, 2186},
      {10, 12, "The Last 10 Callers", 10, 1570, 2186},
      {99, 99, "The Last 99 Callers", 99, 8690, 12154},
  };
  // Every field filled, every field at its full width, every field never
  // set (the date too).
  const LastCallerRecord contents[] = {completed(filledRecord()), completed(markedRecord()),
                                       completed(LastCallerRecord{})};
  for (const auto& c : cases) {
    for (const LastCallerRecord& content : contents) {
      SCOPED_TRACE("most " + std::to_string(c.most) + ", " + std::to_string(c.calls) +
                   " calls of " + std::string(content.callerName.text()));
      const std::vector<LastCallerRecord> calls(c.calls, content);
      const std::string mono = renderMonochromeRecentList(calls, c.most);
      const std::string ansi = renderAnsiRecentList(calls, c.most);
      EXPECT_EQ(mono.size(), c.monoBytes);
      EXPECT_EQ(ansi.size(), c.ansiBytes);

      const std::vector<std::string> monoLines = splitLines(mono);
      const std::vector<std::string> ansiLines = splitLines(ansi);
      ASSERT_EQ(monoLines.size(), 10 + c.rows);
      ASSERT_EQ(ansiLines.size(), 13 + c.rows);
      for (const std::string& file : {mono, ansi}) {
        const std::vector<std::string> lines = splitLines(file);
        EXPECT_EQ(joinLines(lines), file);
        for (const std::string& line : lines)
          EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      }
      const std::size_t indent = (78 - c.title.size()) / 2;
      EXPECT_EQ(monoLines[0], std::string(indent, ' ') + std::string(c.title));
      for (std::size_t i = 1; i < monoLines.size(); ++i)
        EXPECT_EQ(monoLines[i].size(), 78u) << "line " << i + 1;

      EXPECT_EQ(ansiLines.front(), "\x1B@CLS@");
      EXPECT_EQ(ansiLines.back(), "\x1B[0m@PAUSE@");
      EXPECT_EQ(visibleText(ansiLines[1]),
                monoLines[0] + std::string(78 - indent - c.title.size(), ' '));
      for (std::size_t i = 1; i < monoLines.size(); ++i)
        EXPECT_EQ(visibleText(ansiLines[i + 1]), monoLines[i]) << "line " << i + 2;
      EXPECT_EQ(ansiLines[ansiLines.size() - 2], "");

      if (c.most <= 10) {
        EXPECT_LE(monoLines.size(), 24u);
        // The line that clears the screen takes no row of it.
        EXPECT_LE(ansiLines.size() - 1, 24u);
      }
    }
  }
}

}  // namespace
}  // namespace zemvar

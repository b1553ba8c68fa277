#include "output/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/mono_bulletin.h"
#include "output/recent_list.h"
#include "output/sample_records.h"
#include "sample_bbs.h"

namespace zemvar {
namespace {

using test::FieldPlace;
using test::markedRecord;
using test::splitLines;

// A writer of one call, and where it puts the call's fields.
struct Writer {
  const char* name;
  std::string (*render)(const LastCallerRecord&);
  std::size_t bytes;  // with every field set
  std::size_t lines;
  bool onScreen;                   // its columns are those of its screen, escape sequences left out
  std::vector<FieldPlace> places;  // of every field written as NUL bytes when never set
  // A bulletin's heading line, counted from 1, with what stands before and
  // after the date on it; a date never set is left out. 0 where the date is
  // one of the places.
  std::size_t dateLine;
  std::string beforeDate, afterDate;
  std::size_t firstWide, lastWide;  // the lines of 78 columns, the heading aside
};

// Where the monochrome bulletin has the fields (kFieldPlaces), so many
// lines lower.
std::vector<FieldPlace> linesLower(std::size_t lines) {
  std::vector<FieldPlace> places(std::begin(test::kFieldPlaces), std::end(test::kFieldPlaces));
  for (FieldPlace& place : places) place.line += lines;
  return places;
}

// The fields of a recent-callers list's row of one call, on its line.
std::vector<FieldPlace> recentRow(std::size_t line) {
  return {{"callerName", line, 3, "Bartholomew J. Quillfeather-Ash"},
          {"nodeNumber", line, 36, "#8"},
          {"baudRate", line, 39, "Local"},
          {"logonTime", line, 45, "08:15"},
          {"logoffTime", line, 51, "09:40"},
          {"bulletinDate", line, 57, "12-31-99"}};
}

const std::string kHeadingIndent(24, ' ');

const Writer kWriters[] = {
    {"monochrome bulletin", renderMonochromeBulletin, test::kMonoBulletinBytes, 16, false,
     linesLower(0), 1, kHeadingIndent + "Last Caller Info for: ", "", 2, 16},
    // The line of asterisks above puts each field a line lower.
    {"activity log", renderActivityLogEntry, test::kLogEntryBytes, 14, false, linesLower(1), 2,
     std::string(23, ' ') + "Pellmarrowvantage for: ", "", 1, 14},
    // ESC "@CLS@" above the heading, and a framed blank row under the top
    // border, put each field two lines lower.
    {"ANSI bulletin", renderAnsiBulletin, test::kAnsiBulletinBytes, 20, true, linesLower(2), 2,
     kHeadingIndent + "Last Caller Info for: ", kHeadingIndent, 3, 18},
    {"monochrome recent list",
     [](const LastCallerRecord& r) {
       return renderMonochromeRecentList({&r, 1}, 10);
     },
     850, 11, false, recentRow(5), 0, "", "", 2, 11},
    {"ANSI recent list",
     [](const LastCallerRecord& r) {
       return renderAnsiRecentList({&r, 1}, 10);
     },
     1178, 14, true, recentRow(6), 0, "", "", 2, 12},
};

// The lines of a writer's output, as its screen shows them where it has
// one.
std::vector<std::string> shownLines(const Writer& writer, const std::string& rendered) {
  std::vector<std::string> lines = splitLines(rendered);
  if (writer.onScreen)
    for (std::string& line : lines) line = test::visibleText(line);
  return lines;
}

// Every field full, with byte c as its second byte.
LastCallerRecord recordWith(char c) {
  LastCallerRecord r = test::markedRecord();
  auto put = [c](auto& field) { field.bytes[1] = c; };
  put(r.callerName);
  put(r.logonTime);
  put(r.logoffTime);
  put(r.baudRate);
  put(r.terminalMode);
  put(r.newUser);
  put(r.droppedCarrier);
  put(r.exceededTime);
  put(r.keyboardTimeout);
  put(r.nodeNumber);
  CountTexts& count = r.countText;
  for (FixedText<3>* text :
       {&count.incorrectPasswords, &count.sysopPaged, &count.bulletinsRead, &count.uploads,
        &count.downloads, &count.messagesPosted, &count.doorsEntered, &count.doorBulletinsRead})
    put(*text);
  r.bulletinDate[1] = c;
  return r;
}

// A byte a caller typed into any field comes out of each writer as the
// byte shown in its place, and the output keeps its length. "@" opens the
// BBS's display codes (@CLS@, @PAUSE@), which would act on whoever reads the
// file; bytes 128 to 255 are the code page's letters and glyphs.
TEST(Layout, EveryWriterShowsCallerBytesHarmlessly) {
  const struct {
    const char* name;
    char typed, shown;
  } bytes[] = {
      {"ESC", '\x1b', '?'},     {"BEL", '\x07', '?'},     {"LF", '\n', '?'},   {"CR", '\r', '?'},
      {"Ctrl-A", '\x01', '?'},  {"Ctrl-Z", '\x1a', '?'},  {"US", '\x1f', '?'}, {"TAB", '\t', ' '},
      {"DEL", '\x7f', '?'},     {"@", '@', '?'},          {"NUL", '\0', '\0'}, {"blank", ' ', ' '},
      {"0x80", '\x80', '\x80'}, {"0xFF", '\xff', '\xff'},
  };
  for (const Writer& writer : kWriters) {
    for (const auto& byte : bytes) {
      SCOPED_TRACE(std::string(writer.name) + ", " + byte.name);
      const std::string rendered = writer.render(recordWith(byte.typed));
      EXPECT_EQ(rendered, writer.render(recordWith(byte.shown)));
      EXPECT_EQ(rendered.size(), writer.bytes);
      EXPECT_NE(rendered.find(std::string("B") + byte.shown + "rtholomew"), std::string::npos);
    }
  }
}

// A record whose every field is distinct and full shows where each writer
// puts each field; a field in another's place, or a column off, shows.
TEST(Layout, FieldsStandInTheirColumns) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    const std::vector<std::string> lines = shownLines(writer, writer.render(markedRecord()));
    ASSERT_EQ(lines.size(), writer.lines);
    for (const FieldPlace& place : writer.places) {
      EXPECT_EQ(lines[place.line - 1].substr(place.column - 1, place.marked.size()), place.marked)
          << place.field;
    }
    if (writer.dateLine != 0) {
      EXPECT_EQ(lines[writer.dateLine - 1], writer.beforeDate + "12-31-99" + writer.afterDate);
    }
  }
}

// A field never set is written as its NUL bytes, at its full width, and
// there is no NUL byte anywhere else: the output is that of a record with
// every field set, each field's bytes turned to NUL. A bulletin's date alone
// is left out, and its file is that much shorter.
TEST(Layout, UnsetFieldsAreWrittenAsTheirNulBytesAtFullWidth) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    const std::string rendered = writer.render(LastCallerRecord{});
    const std::vector<std::string> lines = splitLines(rendered);
    std::vector<std::string> expected = splitLines(writer.render(markedRecord()));
    ASSERT_EQ(lines.size(), writer.lines);
    ASSERT_EQ(expected.size(), writer.lines);
    EXPECT_EQ(rendered.size(), writer.bytes - (writer.dateLine != 0 ? test::kDateBytes : 0));

    std::size_t nulBytes = 0;
    for (const FieldPlace& place : writer.places) {
      std::string& line = expected[place.line - 1];
      const std::size_t at = line.find(place.marked);
      ASSERT_NE(at, std::string::npos) << place.field;
      line.replace(at, place.marked.size(), place.marked.size(), '\0');
      nulBytes += place.marked.size();
    }
    if (writer.dateLine != 0) {
      std::string& line = expected[writer.dateLine - 1];
      line.erase(line.find("12-31-99"), test::kDateBytes);
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(static_cast<std::size_t>(std::count(rendered.begin(), rendered.end(), '\0')),
              nulBytes);

    const std::vector<std::string> shown = shownLines(writer, rendered);
    if (writer.dateLine != 0) {
      EXPECT_EQ(shown[writer.dateLine - 1], writer.beforeDate + writer.afterDate);
    }
    for (std::size_t line = writer.firstWide; line <= writer.lastWide; ++line) {
      if (line == writer.dateLine) continue;
      EXPECT_EQ(shown[line - 1].size(), 78u) << "line " << line;
    }
  }
}

}  // namespace
}  // namespace zemvar

#pragma once

// What the tests of the writers share: line splitting, the visible text of
// an ANSI line, two sample records, and where the fields of one of them
// stand.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/record.h"

namespace zemvar::test {

// The lines of a file, each without its CR LF. Whatever follows the last
// CR LF comes back as one more line, so a missing or extra line end shows
// in the line count.
inline std::vector<std::string> splitLines(std::string_view file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find("\r\n", start)) != file.npos; start = end + 2) {
    lines.emplace_back(file.substr(start, end - start));
  }
  if (start != file.size()) lines.emplace_back(file.substr(start));
  return lines;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

// What a terminal puts on the screen: the line without its control
// sequences (ESC "[", parameters, one final character in @ to ~).
inline std::string visibleText(std::string_view line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
      continue;
    }
    text += line[i];
  }
  return text;
}

// Sets the count texts in the order the outputs show them: incorrect
// passwords to door bulletins read.
inline void setCountTexts(CountTexts& text, const std::array<std::string_view, 8>& values) {
  text.incorrectPasswords.assign(values[0]);
  text.sysopPaged.assign(values[1]);
  text.bulletinsRead.assign(values[2]);
  text.uploads.assign(values[3]);
  text.downloads.assign(values[4]);
  text.messagesPosted.assign(values[5]);
  text.doorsEntered.assign(values[6]);
  text.doorBulletinsRead.assign(values[7]);
}

// A call as a completed record holds it after a typical session.
inline LastCallerRecord filledRecord() {
  LastCallerRecord r;
  r.callerName.assign("Marta Quillfeather");
  r.logonTime.assign("19:02");
  r.logoffTime.assign("19:47");
  r.baudRate.assign("28800");
  r.terminalMode.assign("ANSI");
  r.nodeNumber.assign("3");
  r.newUser.assign("No");
  r.droppedCarrier.assign("Yes");
  r.exceededTime.assign("No");
  r.keyboardTimeout.assign("Yes");
  setCountTexts(r.countText, {"1", "2", "12", "345", "7", "42", "100", "1E+"});
  r.bulletinDate = "03-14-97";
  return r;
}

// Every field distinct from the others and filling its width, so that a
// field written in another's place, or a column off, shows.
inline LastCallerRecord markedRecord() {
  LastCallerRecord r;
  r.callerName.assign("Bartholomew J. Quillfeather-Ash");
  r.logonTime.assign("08:15");
  r.logoffTime.assign("09:40");
  r.baudRate.assign("Local");
  r.terminalMode.assign("RIPScrip");
  r.nodeNumber.assign("#8");
  r.newUser.assign("new");
  r.droppedCarrier.assign("drp");
  r.exceededTime.assign("exc");
  r.keyboardTimeout.assign("kbd");
  setCountTexts(r.countText, {"101", "202", "303", "404", "505", "606", "707", "808"});
  r.bulletinDate = "12-31-99";
  return r;
}

struct FieldPlace {
  const char* field;
  std::size_t line;         // counted from 1
  std::size_t column;       // of the first character, counted from 1
  std::string_view marked;  // what markedRecord() holds there
};

// Where the fields of a record stand in the monochrome bulletin, the date
// aside. All three writers put them in these columns; the activity log and
// the ANSI bulletin have them a line or two further down (the ANSI bulletin
// in the columns its screen shows).
inline constexpr FieldPlace kFieldPlaces[] = {
    {"callerName", 3, 16, "Bartholomew J. Quillfeather-Ash"},
    {"logonTime", 3, 56, "08:15"},
    {"logoffTime", 3, 72, "09:40"},
    {"baudRate", 5, 16, "Local"},
    {"terminalMode", 5, 34, "RIPScrip"},
    {"nodeNumber", 5, 56, "#8"},
    {"newUser", 5, 74, "new"},
    {"droppedCarrier", 9, 7, "drp"},
    {"exceededTime", 9, 20, "exc"},
    {"keyboardTimeout", 9, 33, "kbd"},
    {"countText.incorrectPasswords", 9, 47, "101"},
    {"countText.sysopPaged", 9, 59, "202"},
    {"countText.bulletinsRead", 9, 69, "303"},
    {"countText.uploads", 13, 11, "404"},
    {"countText.downloads", 13, 23, "505"},
    {"countText.messagesPosted", 13, 36, "606"},
    {"countText.doorsEntered", 13, 50, "707"},
    {"countText.doorBulletinsRead", 13, 64, "808"},
};

}  // namespace zemvar::test

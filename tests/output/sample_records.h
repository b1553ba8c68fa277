#pragma once

// What the tests of the three writers share: line splitting and two sample
// records.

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
  r.countText.incorrectPasswords.assign("1");
  r.countText.sysopPaged.assign("2");
  r.countText.bulletinsRead.assign("12");
  r.countText.uploads.assign("345");
  r.countText.downloads.assign("7");
  r.countText.messagesPosted.assign("42");
  r.countText.doorsEntered.assign("100");
  r.countText.doorBulletinsRead.assign("1E+");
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
  r.countText.incorrectPasswords.assign("101");
  r.countText.sysopPaged.assign("202");
  r.countText.bulletinsRead.assign("303");
  r.countText.uploads.assign("404");
  r.countText.downloads.assign("505");
  r.countText.messagesPosted.assign("606");
  r.countText.doorsEntered.assign("707");
  r.countText.doorBulletinsRead.assign("808");
  r.bulletinDate = "12-31-99";
  return r;
}

struct FieldPlace {
  const char* field;
  std::size_t line;         // counted from 1
  std::size_t column;       // of the first character, counted from 1
  std::string_view marked;  // what markedRecord() holds there
};

}  // namespace zemvar::test

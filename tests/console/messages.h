#pragma once

// The display's messages as the operator sees them: place, palette colour
// and text, for the tests that look at a screen.

#include <string>
#include <vector>

namespace zemvar::test {

struct Message {
  int row, column, foreground;
  std::string text;
};

inline const std::vector<Message> kBanner = {
    {1, 18, 15, "Pellmarrowvantage  (V 1.0)       October 16, 1994"},
    {3, 22, 15, "Brunelworks Software  BBS: (612) 555-0147"},
    {5, 17, 11, "Last caller bulletins for multi-node BBS systems"},
    {22, 16, 13, "Like Zemvar? A voluntary contribution is appreciated"},
};

inline const Message kLastCaller = {9, 29, 14, "Last Caller's Name: "};
inline const Message kSearching = {9, 49, 15, "Searching"};
inline const Message kLocated = {9, 49, 15, "Located  "};
inline const Message kReading = {11, 30, 12, "Reading Last Caller Data"};
inline const Message kMono = {18, 32, 7, "Creating MONO screen."};
inline const Message kAnsi = {19, 32, 9, "Creating ANSI screen."};
inline const Message kQuestion = {13, 28, 14, "Creating ZEMVAR.LOG File? "};
inline const Message kAnswerYes = {13, 54, 15, "Yes"};
inline const std::vector<Message> kSysopSkip = {
    {14, 31, 11, "Last Caller Was SysOp."},
    {15, 30, 11, "No New Bulletins Created."},
    {16, 27, 11, "ZEMVAR.LOG Was Not Appended To."},
};

// The line of a run that waits for another in directory (a path that needs
// no escapes), on its row and in its colour, as the screen fits it: centred,
// and a directory too long for the row cut to its end.
inline Message lockWait(const std::string& directory) {
  std::string shown = "\"" + directory + "\"";
  if (shown.size() > 38) shown = "\"..." + shown.substr(shown.size() - 34);
  std::string text = "Waiting for another zemvar run in " + shown + " to end";
  return {7, static_cast<int>(80 - text.size()) / 2 + 1, 7, text};
}

// The banner followed by more messages, and by a group of them.
inline std::vector<Message> withBanner(const std::vector<Message>& more,
                                       const std::vector<Message>& group = {}) {
  std::vector<Message> all = kBanner;
  all.insert(all.end(), more.begin(), more.end());
  all.insert(all.end(), group.begin(), group.end());
  return all;
}

// The 25 rows of 80 characters that the messages make on a blank screen.
inline std::vector<std::string> screenRows(const std::vector<Message>& messages) {
  std::vector<std::string> rows(25, std::string(80, ' '));
  for (const Message& m : messages) rows[m.row - 1].replace(m.column - 1, m.text.size(), m.text);
  return rows;
}

// Those rows as text, the way a run writes its screen out when its output
// is no terminal: each row without its trailing blanks and ended by a
// newline, up to the last row that shows anything.
inline std::string screenAsText(const std::vector<Message>& messages) {
  std::vector<std::string> rows = screenRows(messages);
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

}  // namespace zemvar::test

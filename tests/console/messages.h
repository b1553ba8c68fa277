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

// The banner followed by more messages.
inline std::vector<Message> withBanner(const std::vector<Message>& more) {
  std::vector<Message> all = kBanner;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// The 25 rows of 80 characters that the messages make on a blank screen.
inline std::vector<std::string> screenRows(const std::vector<Message>& messages) {
  std::vector<std::string> rows(25, std::string(80, ' '));
  for (const Message& m : messages) rows[m.row - 1].replace(m.column - 1, m.text.size(), m.text);
  return rows;
}

}  // namespace zemvar::test

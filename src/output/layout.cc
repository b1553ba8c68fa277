/*
 * Makes the pieces that the bulletins and the activity log share: cleaned field values, borders,
 * footer, headings and value rows. The renderers collect them with addLine, which extends the
 * output string in place and ends the line. The heading and value rows come without outer margins,
 * so each renderer adds its own, and a changed width here shifts the right edge in all of them.
 */
#include "output/layout.h"

namespace zemvar {

namespace {

// The pieces are views, often into temporary strings that live only until the calling statement
// ends, so their bytes are copied into the result.
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace

void addLine(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) out += piece;
  out += "\r\n";
}

std::string printable(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    // Tab is tested first because it also lies in the range 1 to 31 and would become a question
    // mark. Bytes from 128 up are negative where char is signed and above 31 where it is not, so
    // they stay either way. A tab followed by @ becomes a blank and a question mark, still two
    // bytes.
    if (c == '\t')
      c = ' ';
    else if ((c >= 1 && c <= 31) || c == 127 || c == '@')
      c = '?';
  }
  return text;
}

std::string cursorTo(int row) { return "\x1B[" + std::to_string(row) + "H"; }

std::string blanks(std::size_t n) { return std::string(n, ' '); }

std::string repeated(std::size_t n, std::string_view piece) {
  std::string text;
  text.reserve(n * piece.size());
  for (std::size_t i = 0; i < n; ++i) text += piece;
  return text;
}

std::string topBorder() { return join({kBoxTopLeft, repeated(76, kBoxHorizontal), kBoxTopRight}); }

std::string bottomBorder() {
  return join({kBoxBottomLeft, repeated(76, kBoxHorizontal), kBoxBottomRight});
}

// The version in the footer is the bulletins' own, fixed to the byte as the
// callers' screens show it, and not this build's (see --version).
std::string footer() { return join({"  Zemvar  (v 1.0)", blanks(48), "Brunelworks  "}); }

std::string eventHeadingTop() {
  return join({"Dropped", blanks(5), "Exceeded", blanks(5), "Keyboard", blanks(5), "Incorrect",
               blanks(5), "SysOp", blanks(4), "Bulletins"});
}

std::string eventHeadingBottom() {
  return join({"Carrier", blanks(7), "Time", blanks(7), "TimedOut", blanks(5), "Passwords",
               blanks(5), "Paged", blanks(6), "Read"});
}

// Callers indent this row two blanks more than its headings, which centres the values. Counted
// from 0 at the start of the headings, Exceeded covers columns 12 to 19 and its value 15 to 17.
// The gaps rely on each value being three characters wide.
std::string eventValues(const LastCallerRecord& record) {
  const CountTexts& count = record.countText;
  return join(
      {printable(record.droppedCarrier.text()), blanks(10), printable(record.exceededTime.text()),
       blanks(10), printable(record.keyboardTimeout.text()), blanks(11),
       printable(count.incorrectPasswords.text()), blanks(9), printable(count.sysopPaged.text()),
       blanks(7), printable(count.bulletinsRead.text())});
}

// The three total rows start in different columns: inside the bulletins' frame their margins are
// 7, 6 and 9 blanks.
std::string totalHeadingTop() {
  return join({"Total", blanks(7), "Total", blanks(7), "Messages", blanks(7), "Doors", blanks(5),
               "Door Bulletins"});
}

std::string totalHeadingBottom() {
  return join({"Uploads", blanks(4), "Downloads", blanks(6), "Posted", blanks(7), "Entered",
               blanks(9), "Read"});
}

std::string totalValues(const LastCallerRecord& record) {
  const CountTexts& count = record.countText;
  return join({printable(count.uploads.text()), blanks(9), printable(count.downloads.text()),
               blanks(10), printable(count.messagesPosted.text()), blanks(11),
               printable(count.doorsEntered.text()), blanks(11),
               printable(count.doorBulletinsRead.text())});
}

}  // namespace zemvar

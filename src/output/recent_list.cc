#include "output/recent_list.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "output/layout.h"

namespace zemvar {

namespace {

// Each row of the list is 76 columns between the two sides of the frame.
constexpr std::size_t kRowWidth = 76;
constexpr std::size_t kDateWidth = 8;

static_assert(kListHeading.size() == kRowWidth && kNoCallsRow.size() == kRowWidth);
static_assert(std::all_of(std::begin(kListLegend), std::end(kListLegend),
                          [](std::string_view row) { return row.size() == kRowWidth; }));

// Blanks before the title that centre it over the frame.
std::size_t titleIndent(std::string_view text) { return (kRowWidth + 2 - text.size()) / 2; }

bool yes(const FixedText<3>& flag) { return flag.text() == "Yes"; }

char letter(bool so, char shown) { return so ? shown : '-'; }

std::string callRow(const LastCallerRecord& call) {
  // The date is the one field kept as a plain string; held to its width,
  // a date never set is NUL bytes like every other field never set.
  std::string date = printable(call.bulletinDate);
  date.resize(kDateWidth, '\0');
  return " " + printable(call.callerName.text()) + "  " + printable(call.nodeNumber.text()) + " " +
         printable(call.baudRate.text()) + " " + printable(call.logonTime.text()) + " " +
         printable(call.logoffTime.text()) + " " + date + " " + actionLetters(call) + " ";
}

// The rows between heading and legend: a row per call, or the one that says
// there is none.
std::vector<std::string> bodyRows(std::span<const LastCallerRecord> calls, std::size_t most) {
  const std::span<const LastCallerRecord> shown = listedCalls(calls, most);
  if (shown.empty()) return {std::string(kNoCallsRow)};
  std::vector<std::string> rows(shown.size());
  std::transform(shown.begin(), shown.end(), rows.begin(), callRow);
  return rows;
}

}  // namespace

std::string recentListTitle(std::size_t most) {
  return most == 1 ? "The Last Caller" : "The Last " + std::to_string(most) + " Callers";
}

std::span<const LastCallerRecord> listedCalls(std::span<const LastCallerRecord> calls,
                                              std::size_t most) {
  return calls.first(std::min(calls.size(), most));
}

std::string actionLetters(const LastCallerRecord& call) {
  return {letter(yes(call.newUser), 'N'),        letter(call.uploads > 0, 'U'),
          letter(call.downloads > 0, 'D'),       letter(call.messagesPosted > 0, 'M'),
          letter(call.doorsEntered > 0, 'E'),    letter(call.bulletinsRead > 0, 'B'),
          letter(call.sysopPaged > 0, 'P'),      letter(call.incorrectPasswords > 0, 'I'),
          letter(yes(call.droppedCarrier), 'C'), letter(yes(call.exceededTime), 'T'),
          letter(yes(call.keyboardTimeout), 'K')};
}

std::string renderMonochromeRecentList(std::span<const LastCallerRecord> calls, std::size_t most) {
  const std::string_view side = kBoxVertical;
  const std::string heading = recentListTitle(most);
  std::string out;
  addLine(out, {blanks(titleIndent(heading)), heading});
  addLine(out, {topBorder()});
  addLine(out, {side, kListHeading, side});
  addLine(out, {side, blanks(kRowWidth), side});
  for (const std::string& row : bodyRows(calls, most)) addLine(out, {side, row, side});
  addLine(out, {side, blanks(kRowWidth), side});
  for (std::string_view row : kListLegend) addLine(out, {side, row, side});
  addLine(out, {bottomBorder()});
  addLine(out, {footer()});
  return out;
}

std::string renderAnsiRecentList(std::span<const LastCallerRecord> calls, std::size_t most) {
  const std::string_view side = kBoxVertical;
  const std::string heading = recentListTitle(most);
  const std::size_t indent = titleIndent(heading);
  // Each line sets the background back to black at its end, so that what
  // it leaves undrawn, its last two columns and a row that a long list
  // scrolls in under it, is black as on the erased screen.
  const std::string_view end = kBlackBackground;
  std::string out;
  addLine(out, {kClearScreenLine});
  // Erasing leaves the cursor where it was on some terminals; the rows
  // start from the top on all.
  addLine(out, {kBlackBackground, kEraseDisplay, cursorTo(1), kWhiteOnBlue, blanks(indent), heading,
                blanks(kRowWidth + 2 - indent - heading.size()), end});
  addLine(out, {kBlueOnWhite, topBorder(), end});
  addLine(out, {kBlueOnWhite, side, kBlackOnWhite, kListHeading, kBlueOnWhite, side, end});
  addLine(out, {kBlueOnWhite, side, blanks(kRowWidth), side, end});
  for (const std::string& row : bodyRows(calls, most))
    addLine(out, {kBlueOnWhite, side, kWhite, row, kBlueOnWhite, side, end});
  addLine(out, {kBlueOnWhite, side, blanks(kRowWidth), side, end});
  for (std::string_view row : kListLegend)
    addLine(out, {kBlueOnWhite, side, kBlackOnWhite, row, kBlueOnWhite, side, end});
  addLine(out, {kBlueOnWhite, bottomBorder(), end});
  addLine(out, {kWhiteOnBlue, footer(), end});
  addLine(out, {});
  addLine(out, {kReset, kPauseCode});
  return out;
}

}  // namespace zemvar

/*
 * Draws one call as a framed code page 437 text screen, built in a single string from the top
 * down, so the order of the addLine calls is the order of the rows.
 */
#include "output/mono_bulletin.h"

#include "output/layout.h"

namespace zemvar {

std::string renderMonochromeBulletin(const LastCallerRecord& record) {
  const std::string_view side = kBoxVertical;
  std::string out;
  // With an 8-character date, 24 + 22 + 8 leaves 24 of the 78 columns free on the right, which
  // centres the title.
  addLine(out, {blanks(24), "Last Caller Info for: ", printable(record.bulletinDate)});
  addLine(out, {topBorder()});
  // Between the sides each row must fill 76 columns or the right side shifts: here 14 + 31 for the
  // name + 9 + 5 + 3 + 8 + 5 + 1.
  addLine(out, {side, " Last Caller: ", printable(record.callerName.text()),
                "  Logon: ", printable(record.logonTime.text()), blanks(3),
                "Logoff: ", printable(record.logoffTime.text()), " ", side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {side, blanks(3), "Baud Rate: ", printable(record.baudRate.text()), blanks(7),
                "Mode: ", printable(record.terminalMode.text()), blanks(6),
                "Node #: ", printable(record.nodeNumber.text()), blanks(6),
                "New User: ", printable(record.newUser.text()), " ", side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {side, blanks(3), eventHeadingTop(), blanks(3), side});
  addLine(out, {side, blanks(3), eventHeadingBottom(), blanks(6), side});
  // The blanks make up what the shared run leaves: 5 + 6 here for 65 columns of values, 3 + 3
  // above for a 70-column heading.
  addLine(out, {side, blanks(5), eventValues(record), blanks(6), side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {side, blanks(7), totalHeadingTop(), blanks(6), side});
  addLine(out, {side, blanks(6), totalHeadingBottom(), blanks(11), side});
  addLine(out, {side, blanks(9), totalValues(record), blanks(11), side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {bottomBorder()});
  addLine(out, {footer()});
  return out;
}

}  // namespace zemvar

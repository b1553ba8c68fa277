/*
 * Draws one call as a coloured ANSI screen: a title row, a bordered box with the caller's data,
 * event counts and totals, then a footer and the pause code. From row 2 on, each row starts with
 * cursorTo, so its place does not depend on where the row before it ended. Colours carry over from
 * one piece of text to the next, so each box row sets the border's colour again before its right
 * edge.
 */
#include "output/ansi_bulletin.h"

#include <string>

#include "output/layout.h"

namespace zemvar {

// Of the control sequences, the bulletin holds those of layout.h alone, and
// no reset but the one before the pause code.
std::string renderAnsiBulletin(const LastCallerRecord& record) {
  const std::string_view side = kBoxVertical;
  std::string out;
  addLine(out, {kClearScreenLine});
  // With an eight-character date the row is 24 + 22 + 8 + 24 = 78 columns, as wide as the box;
  // bulletinDate has no fixed width, so another length moves the row's end.
  addLine(out, {kBlackBackground, kEraseDisplay, kWhiteOnBlue, blanks(24), "Last Caller Info for: ",
                kYellowOnBlue, printable(record.bulletinDate), blanks(24)});
  addLine(out, {cursorTo(2), kBlueOnWhite, topBorder()});
  addLine(out, {cursorTo(3), kBlueOnWhite, side, kYellowBoldTwice, blanks(76), kBlueOnWhite, side});
  // Between the borders stand 14 + 31 + 9 + 5 + 3 + 8 + 5 + 1 = 76 columns; a longer label needs a
  // smaller gap, or the right border moves.
  addLine(out, {cursorTo(4), kBlueOnWhite, side, kBlackOnWhite, " Last Caller: ", kWhite,
                printable(record.callerName.text()), kBlack, "  Logon: ", kWhite,
                printable(record.logonTime.text()), kBlack, blanks(3), "Logoff: ", kWhite,
                printable(record.logoffTime.text()), kBlueOnWhite, " ", side});
  addLine(out, {cursorTo(5), kBlueOnWhite, side, kReverseYellow, blanks(76), kReverseBlue, side});
  addLine(out, {cursorTo(6),
                kBlueOnWhite,
                side,
                kBlackOnWhite,
                blanks(3),
                "Baud Rate: ",
                kWhite,
                printable(record.baudRate.text()),
                kBlack,
                blanks(7),
                "Mode: ",
                kWhite,
                printable(record.terminalMode.text()),
                kBlack,
                blanks(6),
                "Node #: ",
                kWhite,
                printable(record.nodeNumber.text()),
                kBlack,
                blanks(6),
                "New User: ",
                kWhite,
                printable(record.newUser.text()),
                kBlueOnWhite,
                " ",
                side});
  addLine(out, {cursorTo(7), kBlueOnWhite, side, kReverseYellow, blanks(76), kBlueOnWhite, side});
  // Of the 76 inner columns, the margins leave 70 to this heading, 67 to the one below it and 65
  // to the values.
  addLine(out, {cursorTo(8), kBlueOnWhite, side, kBlackOnWhite, blanks(3), eventHeadingTop(),
                blanks(3), kBlueOnWhite, side});
  addLine(out, {cursorTo(9), kBlueOnWhite, side, kBlackOnWhite, blanks(3), eventHeadingBottom(),
                blanks(5), kBlueOnWhite, " ", side});
  addLine(out, {cursorTo(10), kBlueOnWhite, side, kWhite, blanks(5), eventValues(record),
                kBlueOnWhite, blanks(6), side});
  addLine(out, {cursorTo(11), kBlueOnWhite, side, kReverseYellow, blanks(76), kBlueOnWhite, side});
  addLine(out, {cursorTo(12), kBlueOnWhite, side, kBlackOnWhite, blanks(7), totalHeadingTop(),
                kBlueOnWhite, blanks(6), side});
  addLine(out, {cursorTo(13), kBlueOnWhite, side, kBlackOnWhite, blanks(6), totalHeadingBottom(),
                blanks(5), kBlueOnWhite, blanks(6), side});
  addLine(out, {cursorTo(14), kBlueOnWhite, side, kWhite, blanks(9), totalValues(record),
                kBlueOnWhite, blanks(11), side});
  addLine(out, {cursorTo(15), kBlueOnWhite, side, kReverseYellow, blanks(76), kBlueOnWhite, side});
  addLine(out, {cursorTo(16), kBlueOnWhite, bottomBorder()});
  addLine(out, {cursorTo(17), kWhiteOnBlue, footer()});
  addLine(out, {cursorTo(18)});
  // The reset comes before the pause code so that the footer's colours do not run on into what is
  // shown next.
  addLine(out, {cursorTo(19), kReset, kPauseCode});
  return out;
}

}  // namespace zemvar

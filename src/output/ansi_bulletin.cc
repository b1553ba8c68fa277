#include "output/ansi_bulletin.h"

#include <string>

#include "output/layout.h"
#include "platform/atomic_file.h"

namespace zemvar {

namespace {

constexpr std::string_view kEsc = "\x1B";

// The control sequences of the bulletin, renditions named by what they
// show. Each is written exactly so, parameters in this order; the bulletin
// holds no other sequence and no reset but the one before "@PAUSE@".
constexpr std::string_view kBlackBackground = "\x1B[40m";
constexpr std::string_view kEraseDisplay = "\x1B[2J";
constexpr std::string_view kWhiteOnBlue = "\x1B[1;37;44m";
constexpr std::string_view kYellowOnBlue = "\x1B[1;33;44m";
constexpr std::string_view kBlueOnWhite = "\x1B[1;34;47m";
constexpr std::string_view kYellowBoldTwice = "\x1B[1;1;33m";
constexpr std::string_view kBlackOnWhite = "\x1B[1;30;47m";
constexpr std::string_view kWhite = "\x1B[1;37m";
constexpr std::string_view kBlack = "\x1B[1;30m";
constexpr std::string_view kReverseYellow = "\x1B[7;1;33m";
constexpr std::string_view kReverseBlue = "\x1B[7;1;34m";
constexpr std::string_view kReset = "\x1B[0m";

// Cursor to column 1 of the row.
std::string cursorTo(int row) { return std::string(kEsc) + "[" + std::to_string(row) + "H"; }

}  // namespace

std::string renderAnsiBulletin(const LastCallerRecord& record) {
  const std::string_view side = kBoxVertical;
  std::string out;
  addLine(out, {kEsc, "@CLS@"});
  addLine(out, {kBlackBackground, kEraseDisplay, kWhiteOnBlue, blanks(24), "Last Caller Info for: ",
                kYellowOnBlue, printable(record.bulletinDate), blanks(24)});
  addLine(out, {cursorTo(2), kBlueOnWhite, topBorder()});
  addLine(out, {cursorTo(3), kBlueOnWhite, side, kYellowBoldTwice, blanks(76), kBlueOnWhite, side});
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
  addLine(out, {cursorTo(19), kReset, "@PAUSE@"});
  return out;
}

void writeAnsiBulletin(std::string_view path, const LastCallerRecord& record) {
  AtomicFile file(ansiBulletinFile(path));
  file.write(renderAnsiBulletin(record));
  file.commit();
}

void checkAnsiBulletin(std::string_view path) { checkReplaceable(ansiBulletinFile(path)); }

}  // namespace zemvar

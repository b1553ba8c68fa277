#include "output/activity_log.h"

#include "output/layout.h"

namespace zemvar {

// The heading of line 2 is fixed, and not the bulletins' "Last Caller Info
// for: ": every entry already in a sysop's zemvar.log has it, and what reads
// the log may look for it.
std::string renderActivityLogEntry(const LastCallerRecord& record) {
  std::string out;
  addLine(out, {repeated(78, "*")});
  addLine(out, {blanks(23), "Pellmarrowvantage for: ", printable(record.bulletinDate)});
  addLine(out, {repeated(78, "*")});
  // The widths 15 + 31 + 9 + 5 + 3 + 8 + 5 + 2 make 78 columns. With no frame here, the margins of
  // the field and heading rows are one blank wider than in the bulletins, which keeps the fields
  // in the same columns.
  addLine(out, {"  Last Caller: ", printable(record.callerName.text()),
                "  Logon: ", printable(record.logonTime.text()), blanks(3),
                "Logoff: ", printable(record.logoffTime.text()), "  "});
  addLine(out, {blanks(78)});
  addLine(out, {blanks(4), "Baud Rate: ", printable(record.baudRate.text()), blanks(7),
                "Mode: ", printable(record.terminalMode.text()), blanks(6),
                "Node #: ", printable(record.nodeNumber.text()), blanks(6),
                "New User: ", printable(record.newUser.text()), "  "});
  addLine(out, {blanks(78)});
  addLine(out, {blanks(4), eventHeadingTop(), blanks(4)});
  addLine(out, {blanks(4), eventHeadingBottom(), blanks(7)});
  addLine(out, {blanks(6), eventValues(record), blanks(7)});
  addLine(out, {blanks(78)});
  addLine(out, {blanks(8), totalHeadingTop(), blanks(7)});
  addLine(out, {blanks(7), totalHeadingBottom(), blanks(12)});
  addLine(out, {blanks(10), totalValues(record), blanks(12)});
  return out;
}

}  // namespace zemvar

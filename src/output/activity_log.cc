#include "output/activity_log.h"

#include "output/layout.h"
#include "platform/file.h"

namespace zemvar {

std::string renderActivityLogEntry(const LastCallerRecord& r) {
  std::string out;
  addLine(out, {times(78, "*")});
  addLine(out, {blanks(23), "Pellmarrowvantage for: ", printable(r.bulletinDate)});
  addLine(out, {times(78, "*")});
  addLine(out, {"  Last Caller: ", printable(r.callerName.text()),
                "  Logon: ", printable(r.logonTime.text()), blanks(3),
                "Logoff: ", printable(r.logoffTime.text()), "  "});
  addLine(out, {blanks(78)});
  addLine(out, {blanks(4), "Baud Rate: ", printable(r.baudRate.text()), blanks(7),
                "Mode: ", printable(r.terminalMode.text()), blanks(6),
                "Node #: ", printable(r.nodeNumber.text()), blanks(6),
                "New User: ", printable(r.newUser.text()), "  "});
  addLine(out, {blanks(78)});
  addLine(out, {blanks(4), eventHeadingTop(), blanks(4)});
  addLine(out, {blanks(4), eventHeadingBottom(), blanks(7)});
  addLine(out, {blanks(6), eventValues(r), blanks(7)});
  addLine(out, {blanks(78)});
  addLine(out, {blanks(8), totalHeadingTop(), blanks(7)});
  addLine(out, {blanks(7), totalHeadingBottom(), blanks(12)});
  addLine(out, {blanks(10), totalValues(r), blanks(12)});
  return out;
}

namespace {
constexpr const char* kWhat = "activity log";
}  // namespace

void appendActivityLogEntry(const LastCallerRecord& record) {
  appendAtEndMark(kActivityLogName, kWhat, renderActivityLogEntry(record));
}

void checkActivityLog() { checkAppendable(kActivityLogName, kWhat); }

}  // namespace zemvar

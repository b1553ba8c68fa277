#include "output/mono_bulletin.h"

#include "output/layout.h"
#include "platform/atomic_file.h"

namespace zemvar {

std::string renderMonochromeBulletin(const LastCallerRecord& r) {
  const std::string_view side = kBoxVertical;
  std::string out;
  addLine(out, {blanks(24), "Last Caller Info for: ", printable(r.bulletinDate)});
  addLine(out, {topBorder()});
  addLine(out, {side, " Last Caller: ", printable(r.callerName.text()),
                "  Logon: ", printable(r.logonTime.text()), blanks(3),
                "Logoff: ", printable(r.logoffTime.text()), " ", side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {side, blanks(3), "Baud Rate: ", printable(r.baudRate.text()), blanks(7),
                "Mode: ", printable(r.terminalMode.text()), blanks(6),
                "Node #: ", printable(r.nodeNumber.text()), blanks(6),
                "New User: ", printable(r.newUser.text()), " ", side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {side, blanks(3), eventHeadingTop(), blanks(3), side});
  addLine(out, {side, blanks(3), eventHeadingBottom(), blanks(6), side});
  addLine(out, {side, blanks(5), eventValues(r), blanks(6), side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {side, blanks(7), totalHeadingTop(), blanks(6), side});
  addLine(out, {side, blanks(6), totalHeadingBottom(), blanks(11), side});
  addLine(out, {side, blanks(9), totalValues(r), blanks(11), side});
  addLine(out, {side, blanks(76), side});
  addLine(out, {bottomBorder()});
  addLine(out, {footer()});
  return out;
}

namespace {
constexpr const char* kWhat = "monochrome bulletin";
}  // namespace

void writeMonochromeBulletin(std::string_view path, LastCallerRecord& record) {
  AtomicFile file(path, kWhat);
  // Completed once the file exists and before its first line; the ANSI
  // bulletin and the activity log then read the values it leaves.
  completeForOutput(record);
  file.write(renderMonochromeBulletin(record));
  file.commit();
}

void checkMonochromeBulletin(std::string_view path) { checkReplaceable(path, kWhat); }

}  // namespace zemvar

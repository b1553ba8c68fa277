#pragma once

// The sample BBS the tests run the program on: its calls, its
// configuration, and how long each output of its last call is.

#include <cstddef>
#include <string>
#include <string_view>

namespace zemvar::test {

// A last call that sets every field: ADA LOVELACE on node 2 at 14400 baud in
// ANSI mode, a new user who read a bulletin and a door bulletin, downloaded
// two files, uploaded one and dropped carrier.
inline const std::string kSampleCall =
    "****************************************\r\n"
    "Connected  14:02  at 14400 baud on Node 2\r\n"
    "ANSI graphics mode\r\n"
    "NEW USER added\r\n"
    "Read Bulletin 1\r\n"
    "Read Door Bulletin 4\r\n"
    "Downloaded GAME.ZIP\r\n"
    "Downloaded TOOLS.ZIP\r\n"
    "Uploaded file NEWS.TXT\r\n"
    "Loss of carrier\r\n"
    "ADA LOVELACE logged off at 12-22-26 14:35 \r\n";

// The sample caller log: a call of the sysop's, then the sample call.
inline const std::string kSampleLog =
    "****\r\nJ. SYSOP logged off at 12-21-26 23:59 \r\n" + kSampleCall;

// The same caller with no more than a connect line and a logoff line.
inline const std::string kShortCall =
    "*****\r\n"
    "Connected  14:02  at 14400 baud on Node 2\r\n"
    "ADA LOVELACE logged off at 12-22-26 14:35 \r\n";

// Earlier calls, as many as fill at least `bytes`, for a log long enough to
// take several reads.
inline std::string oldCalls(std::size_t bytes) {
  std::string log;
  while (log.size() < bytes)
    log +=
        "****************************************\r\n"
        "Connected  13:00  at 2400 baud on Node 1\r\n"
        "Read Bulletin 2\r\n"
        "JOHN DOE logged off at 12-20-26 13:10 \r\n";
  return log;
}

// A zemvar.cfg for the sysop SYSOP, whose own calls are skipped and every
// other call logged, with the bulletins at `bulletins` + ".BBS" and ".ANS".
inline std::string sampleConfig(std::string_view bulletins = "bull/LASTCALL") {
  const std::string base(bulletins);
  return "ZEMVAR\r\nSYSOP\r\n" + base + ".BBS\r\n" + base + ".ANS\r\nN\r\nY\r\n";
}

// The bytes of each output of the sample call. Every field has a fixed
// width, so every call with a logoff line gives these; one without has no
// date, and each output is kDateBytes shorter.
inline constexpr std::size_t kMonoBulletinBytes = 1256;
inline constexpr std::size_t kAnsiBulletinBytes = 1986;
inline constexpr std::size_t kLogEntryBytes = 1096;
inline constexpr std::size_t kDateBytes = 8;

}  // namespace zemvar::test

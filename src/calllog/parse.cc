#include "calllog/parse.h"

#include "calllog/text.h"
#include "platform/failure.h"

namespace zemvar {
namespace {

constexpr std::string_view kLogoffPhrase = "logged off at";
constexpr std::size_t kNameWindow = 60;

// The logon time stands 18 characters before the end of the pattern's
// length counted back from the end of the line.
struct LogonPattern {
  std::string_view pattern;
  std::size_t fromEnd;
};
constexpr LogonPattern kLogonPatterns[] = {
    {"at 0 baud", 27},      {"at 1200 baud", 30},  {"at 1200E baud", 31},  {"at 2400 baud", 30},
    {"at 2400E baud", 31},  {"at 4800 baud", 30},  {"at 4800E baud", 31},  {"at 9600 baud", 30},
    {"at 9600E baud", 31},  {"at 12000 baud", 31}, {"at 12000E baud", 32}, {"at 14400 baud", 31},
    {"at 14400E baud", 32}, {"at 16800 baud", 31}, {"at 16800E baud", 32}, {"at 19200 baud", 31},
    {"at 19200E baud", 32}, {"at 21600 baud", 31}, {"at 21600E baud", 32}, {"at 24000 baud", 31},
    {"at 24000E baud", 32}, {"at 26400 baud", 31}, {"at 26400E baud", 32}, {"at 28800 baud", 31},
    {"at 28800E baud", 32}, {"at 38400 baud", 31}, {"at 38400E baud", 32}, {"at 57600 baud", 31},
    {"at 57600E baud", 32},
};

struct ValuePattern {
  std::string_view pattern;
  std::string_view value;
};
// "at 1200" is also found in "at 12000": the longer speed comes later and
// wins.
constexpr ValuePattern kSpeeds[] = {
    {"at 0 baud", "Local"}, {"at 1200", "1200"},   {"at 2400", "2400"},   {"at 4800", "4800"},
    {"at 9600", "9600"},    {"at 12000", "12000"}, {"at 14400", "14400"}, {"at 16800", "16800"},
    {"at 19200", "19200"},  {"at 21600", "21600"}, {"at 24000", "24000"}, {"at 26400", "26400"},
    {"at 28800", "28800"},  {"at 38400", "38400"}, {"at 57600", "57600"},
};
constexpr ValuePattern kNodes[] = {
    {"baud on Node 1", "1"}, {"baud on Node 2", "2"}, {"baud on Node 3", "3"},
    {"baud on Node 4", "4"}, {"baud on Node 5", "5"}, {"baud on Node 6", "6"},
    {"baud on Node 7", "7"}, {"baud on Node 8", "8"},
};
constexpr ValuePattern kModes[] = {
    {"ASCII graphics mode", "ASCII"},
    {"ANSI graphics mode", "ANSI"},
    {"RIPScrip graphics mode", "RIPScrip"},
};

struct CounterPattern {
  std::string_view pattern;
  float LastCallerRecord::*counter;
};
constexpr CounterPattern kCounters[] = {
    {"Downloaded", &LastCallerRecord::downloads},
    {"Entered message", &LastCallerRecord::messagesPosted},
    {"Executed door", &LastCallerRecord::doorsEntered},
    {"Read Bulletin", &LastCallerRecord::bulletinsRead},
    {"Requested Chat", &LastCallerRecord::sysopPaged},
    {"Uploaded file", &LastCallerRecord::uploads},
    {"Incorrect password", &LastCallerRecord::incorrectPasswords},
    {"Read Door Bulletin", &LastCallerRecord::doorBulletinsRead},
};

struct FlagPattern {
  std::string_view pattern;
  FixedText<3> LastCallerRecord::*flag;
};
constexpr FlagPattern kFlags[] = {
    {"NEW USER added", &LastCallerRecord::newUser},
    {"Keyboard input", &LastCallerRecord::keyboardTimeout},
    {"Loss of carrier", &LastCallerRecord::droppedCarrier},
    {"Exceeded log on", &LastCallerRecord::exceededTime},
};

// The position of the phrase in the window that the name is taken from.
std::size_t namePhrasePosition(std::string_view line) {
  return position(lastChars(line, kNameWindow), kLogoffPhrase);
}

// The name stands between the window's first character and the character
// just before the phrase.
void takeCallerName(std::string_view line, LastCallerRecord& record) {
  std::string_view window = lastChars(line, kNameWindow);
  std::size_t p = namePhrasePosition(line);
  if (p < 2)
    throw Failure(
        "cannot take the caller's name from work file \"zemvar.dat\": a "
        "logoff line has \"logged off at\" more than 58 characters before "
        "its end");
  std::string_view upToPhrase = firstChars(window, p - 2);
  record.callerName.assign(upToPhrase.substr(upToPhrase.empty() ? 0 : 1));
}

}  // namespace

bool leavesNoRoomForName(std::string_view line) {
  return contains(line, kLogoffPhrase) && namePhrasePosition(line) < 2;
}

void parseCallLine(std::string_view line, LastCallerRecord& record) {
  bool logoff = contains(line, kLogoffPhrase);
  if (logoff) record.bulletinDate = firstChars(lastChars(line, 16), 8);
  for (const auto& logon : kLogonPatterns) {
    if (contains(line, logon.pattern))
      record.logonTime.assign(firstChars(lastChars(line, logon.fromEnd), 5));
  }
  if (logoff) {
    record.logoffTime.assign(firstChars(lastChars(line, 7), 5));
    takeCallerName(line, record);
  }
  for (const auto& speed : kSpeeds) {
    if (contains(line, speed.pattern)) record.baudRate.assign(speed.value);
  }
  for (const auto& node : kNodes) {
    if (contains(line, node.pattern)) record.nodeNumber.assign(node.value);
  }
  for (const auto& mode : kModes) {
    if (contains(line, mode.pattern)) record.terminalMode.assign(mode.value);
  }
  for (const auto& counter : kCounters) {
    if (contains(line, counter.pattern)) raise(record.*counter.counter);
  }
  for (const auto& flag : kFlags) {
    if (contains(line, flag.pattern)) (record.*flag.flag).assign("Yes");
  }
}

}  // namespace zemvar

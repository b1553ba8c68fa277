#include "calllog/parse.h"

#include <algorithm>
#include <iterator>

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

// Every logon and speed pattern holds the first of these, every node
// pattern the second and every mode pattern the third: a line without one
// needs no look at those tables, and most lines of a call have none.
constexpr std::string_view kSpeedMark = "at ";
constexpr std::string_view kNodeMark = "baud on Node ";
constexpr std::string_view kModeMark = " graphics mode";

template <typename Table>
constexpr bool allHold(const Table& table, std::string_view mark) {
  return std::all_of(std::begin(table), std::end(table), [mark](const auto& entry) {
    return entry.pattern.find(mark) != std::string_view::npos;
  });
}
static_assert(allHold(kLogonPatterns, kSpeedMark) && allHold(kSpeeds, kSpeedMark));
static_assert(allHold(kNodes, kNodeMark));
static_assert(allHold(kModes, kModeMark));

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

// The name stands between the window's first character and the character
// just before the phrase.
void takeCallerName(std::string_view line, LastCallerRecord& record) {
  std::string_view window = lastChars(line, kNameWindow);
  std::size_t p = position(window, kLogoffPhrase);
  if (p < 2)
    throw Failure(
        "cannot take the caller's name from work file \"zemvar.dat\": a "
        "logoff line has \"logged off at\" more than 58 characters before "
        "its end");
  std::string_view upToPhrase = firstChars(window, p - 2);
  record.callerName.assign(upToPhrase.substr(upToPhrase.empty() ? 0 : 1));
}

}  // namespace

void parseCallLine(std::string_view line, LastCallerRecord& record) {
  bool logoff = contains(line, kLogoffPhrase);
  bool hasSpeed = contains(line, kSpeedMark);
  if (logoff) record.bulletinDate = firstChars(lastChars(line, 16), 8);
  for (const auto& logon : kLogonPatterns) {
    if (hasSpeed && contains(line, logon.pattern))
      record.logonTime.assign(firstChars(lastChars(line, logon.fromEnd), 5));
  }
  if (logoff) {
    record.logoffTime.assign(firstChars(lastChars(line, 7), 5));
    takeCallerName(line, record);
  }
  for (const auto& speed : kSpeeds) {
    if (hasSpeed && contains(line, speed.pattern)) record.baudRate.assign(speed.value);
  }
  bool hasNode = contains(line, kNodeMark);
  for (const auto& node : kNodes) {
    if (hasNode && contains(line, node.pattern)) record.nodeNumber.assign(node.value);
  }
  bool hasMode = contains(line, kModeMark);
  for (const auto& mode : kModes) {
    if (hasMode && contains(line, mode.pattern)) record.terminalMode.assign(mode.value);
  }
  for (const auto& counter : kCounters) {
    if (contains(line, counter.pattern)) raise(record.*counter.counter);
  }
  for (const auto& flag : kFlags) {
    if (contains(line, flag.pattern)) (record.*flag.flag).assign("Yes");
  }
}

}  // namespace zemvar

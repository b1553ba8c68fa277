#include "calllog/parse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "calllog/text.h"

namespace zemvar {
namespace {

// Which pairs of neighbouring characters a text holds, each pair as one of
// 64 bits. A line that lacks a bit of a pattern's pairs cannot contain the
// pattern: one pass over the line rules out nearly every pattern it does
// not hold, where a search for each would cost more than the whole pass.
using PairBits = std::uint64_t;

constexpr PairBits pairBits(std::string_view text) {
  PairBits bits = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    unsigned pair =
        static_cast<unsigned char>(text[i - 1]) * 31u + static_cast<unsigned char>(text[i]);
    bits |= PairBits{1} << (pair % 64);
  }
  return bits;
}

// A pattern with its pairs.
struct Phrase {
  std::string_view text;
  PairBits pairs;
  constexpr explicit Phrase(std::string_view text) : text(text), pairs(pairBits(text)) {}
};

// Whether the line, whose pairs are given, contains the phrase.
bool holds(std::string_view line, PairBits linePairs, const Phrase& phrase) {
  return (linePairs & phrase.pairs) == phrase.pairs && contains(line, phrase.text);
}

constexpr std::size_t kNameWindow = 60;

// The speeds a connect line gives as "at <speed>", "at <speed> baud" or
// "at <speed>E baud", in the order their patterns are tried, so that a later
// one wins ("at 1200" is also found in "at 12000"). A call at the console is
// "at 0 baud", a speed of "Local".
constexpr std::string_view kLocalCall = "at 0 baud";
constexpr std::string_view kSpeedNumbers[] = {"1200",  "2400",  "4800",  "9600",  "12000",
                                              "14400", "16800", "19200", "21600", "24000",
                                              "26400", "28800", "38400", "57600"};
constexpr std::size_t kSpeedCount = std::size(kSpeedNumbers);

// A pattern joined from pieces at compile time, in a buffer of its own.
struct Pattern {
  std::array<char, 16> bytes{};
  std::size_t size = 0;

  constexpr Pattern() = default;
  constexpr Pattern(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces)
      for (char c : piece) bytes.at(size++) = c;
  }
  constexpr operator std::string_view() const { return {bytes.data(), size}; }
};

// A connect line ends "HH:MM  <pattern> on Node N", and the work file adds
// a closing quote: the logon time starts the pattern's length and 18
// characters before the end of the line.
struct LogonPattern {
  Pattern pattern;
  std::size_t fromEnd = 0;
};
constexpr LogonPattern logonPattern(std::initializer_list<std::string_view> pieces) {
  Pattern pattern(pieces);
  return {pattern, pattern.size + 18};
}
constexpr auto kLogonPatterns = [] {
  std::array<LogonPattern, 1 + 2 * kSpeedCount> patterns;
  std::size_t n = 0;
  patterns.at(n++) = logonPattern({kLocalCall});
  for (std::string_view speed : kSpeedNumbers) {
    patterns.at(n++) = logonPattern({"at ", speed, " baud"});
    patterns.at(n++) = logonPattern({"at ", speed, "E baud"});
  }
  return patterns;
}();

struct SpeedPattern {
  Pattern pattern;
  // Read in parseCallLine, where cppcheck does not see it.
  // cppcheck-suppress unusedStructMember
  std::string_view value;
};
constexpr auto kSpeeds = [] {
  std::array<SpeedPattern, 1 + kSpeedCount> patterns;
  std::size_t n = 0;
  patterns.at(n++) = {{kLocalCall}, "Local"};
  for (std::string_view speed : kSpeedNumbers) patterns.at(n++) = {{"at ", speed}, speed};
  return patterns;
}();

struct ValuePattern {
  std::string_view pattern;
  std::string_view value;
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
// pattern kNodeMark and every mode pattern the second: a line without one
// needs no look at those tables, and most lines of a call have none.
constexpr std::string_view kSpeedMark = "at ";
constexpr std::string_view kModeMark = " graphics mode";

template <typename Table>
constexpr bool allHold(const Table& table, std::string_view mark) {
  for (const auto& entry : table)
    if (std::string_view(entry.pattern).find(mark) == std::string_view::npos) return false;
  return true;
}
static_assert(allHold(kLogonPatterns, kSpeedMark) && allHold(kSpeeds, kSpeedMark));
static_assert(allHold(kNodes, kNodeMark));
static_assert(allHold(kModes, kModeMark));

struct CounterPattern {
  Phrase pattern;
  float LastCallerRecord::*counter;
  constexpr CounterPattern(std::string_view pattern, float LastCallerRecord::*counter)
      : pattern(pattern), counter(counter) {}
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
  Phrase pattern;
  FixedText<3> LastCallerRecord::*flag;
  constexpr FlagPattern(std::string_view pattern, FixedText<3> LastCallerRecord::*flag)
      : pattern(pattern), flag(flag) {}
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

// Each run of digits that follows `mark` in the line, with what follows it.
template <typename Each>
void digitsAfter(std::string_view line, std::string_view mark, Each each) {
  for (std::size_t at = line.find(mark); at != std::string_view::npos;
       at = line.find(mark, at + 1)) {
    std::string_view rest = line.substr(at + mark.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits > 0) each(rest.substr(0, digits), rest.substr(digits));
  }
}

}  // namespace

std::span<const std::string_view> knownSpeeds() { return kSpeedNumbers; }

void doubtCallLine(std::string_view line, CallLineDoubts& doubts) {
  if (contains(line, kLogoffPhrase)) {
    // What stands before the name's window, and the window's first
    // character, which the name leaves out; the line's first character is
    // the work file's quote.
    const std::size_t lost = line.size() - lastChars(line, kNameWindow).size() + 1;
    const std::string_view before = line.substr(1, lost - 1);
    const bool cut =
        namePhrasePosition(line) >= 2 && before.find_first_not_of(" \t") != std::string_view::npos;
    doubts.cutName = cut ? std::string(line) : std::string();
  }
  bool node = false, longNode = false;
  digitsAfter(line, kNodeMark, [&](std::string_view digits, std::string_view) {
    node = true;
    longNode = longNode || digits.size() > 1;
  });
  if (node) doubts.longNode = longNode ? std::string(line) : std::string();
  bool speed = false, unknown = false;
  digitsAfter(line, kSpeedMark, [&](std::string_view digits, std::string_view after) {
    if (!after.starts_with(" baud") && !after.starts_with("E baud")) return;
    speed = true;
    const auto speeds = knownSpeeds();
    unknown = unknown ||
              (digits != "0" && std::find(speeds.begin(), speeds.end(), digits) == speeds.end());
  });
  if (speed) doubts.unknownSpeed = unknown ? std::string(line) : std::string();
}

std::string tooLongForACall(std::uint64_t number, std::size_t length) {
  return "line " + std::to_string(number) + " has " + std::to_string(length) +
         " characters, and a line of a call may have at most " + std::to_string(kMaxCallLine);
}

// The name stands between the window's first character and the character
// just before the phrase.
std::optional<std::string> parseCallerName(std::string_view line, LastCallerRecord& record) {
  std::string_view window = lastChars(line, kNameWindow);
  std::size_t p = namePhrasePosition(line);
  if (p < 2)
    return "a logoff line has \"" + std::string(kLogoffPhrase) + "\" more than " +
           std::to_string(kNameWindow - 2) + " characters before its end";
  std::string_view upToPhrase = firstChars(window, p - 2);
  record.callerName.assign(upToPhrase.substr(upToPhrase.empty() ? 0 : 1));
  return std::nullopt;
}

std::optional<std::string> parseCallLine(std::string_view line, LastCallerRecord& record) {
  static constexpr Phrase kLogoff{kLogoffPhrase}, kSpeed{kSpeedMark}, kNode{kNodeMark},
      kMode{kModeMark};
  const PairBits pairs = pairBits(line);
  bool logoff = holds(line, pairs, kLogoff);
  bool hasSpeed = holds(line, pairs, kSpeed);
  if (logoff) record.bulletinDate = firstChars(lastChars(line, 16), 8);
  for (const auto& logon : kLogonPatterns) {
    if (hasSpeed && contains(line, logon.pattern))
      record.logonTime.assign(firstChars(lastChars(line, logon.fromEnd), 5));
  }
  if (logoff) {
    record.logoffTime.assign(firstChars(lastChars(line, 7), 5));
    if (std::optional<std::string> nameless = parseCallerName(line, record)) return nameless;
  }
  for (const auto& speed : kSpeeds) {
    if (hasSpeed && contains(line, speed.pattern)) record.baudRate.assign(speed.value);
  }
  bool hasNode = holds(line, pairs, kNode);
  for (const auto& node : kNodes) {
    if (hasNode && contains(line, node.pattern)) record.nodeNumber.assign(node.value);
  }
  bool hasMode = holds(line, pairs, kMode);
  for (const auto& mode : kModes) {
    if (hasMode && contains(line, mode.pattern)) record.terminalMode.assign(mode.value);
  }
  for (const auto& counter : kCounters) {
    if (holds(line, pairs, counter.pattern)) countUp(record.*counter.counter);
  }
  for (const auto& flag : kFlags) {
    if (holds(line, pairs, flag.pattern)) (record.*flag.flag).assign("Yes");
  }
  return std::nullopt;
}

}  // namespace zemvar

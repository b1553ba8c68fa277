/*
 * Turns parsed calls into JSON, either as one line for a single call or as a document that lists
 * recent calls. Both build each call with openCall, which leaves the object open so that the log
 * line can still add its time of writing. Objects grow as plain text through add, so values must
 * be valid JSON before they get there. The time is passed in, not read from the clock here.
 */
#include "output/json.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "output/recent_list.h"
#include "output/utf8.h"

namespace zemvar {
namespace {

// One member of an object, after those before it.
void add(std::string& object, std::string_view key, std::string_view value) {
  // The last character tells whether a member came before, so object must already hold its opening
  // brace.
  if (object.back() != '{') object += ',';
  object += jsonString(key);
  object += ':';
  // The value goes in unquoted and unescaped; strings must have passed through jsonString.
  object += value;
}

std::string text(std::string_view field) {
  const std::optional<std::string> shown = utf8Field(field);
  return shown ? jsonString(*shown) : "null";
}

// Only the exact text "Yes" is true, so an unset field and "No " both give false.
std::string flag(const FixedText<3>& field) { return field.text() == "Yes" ? "true" : "false"; }

// A counter raised by countUp stops at 16777216, which fits 32 bits and is written here in plain
// digits, not in countDecimal's exponent form.
std::string count(float counter) { return std::to_string(static_cast<std::uint32_t>(counter)); }

// The call's object, its closing brace left for the caller to add to.
std::string openCall(const LastCallerRecord& call) {
  std::string object = "{";
  add(object, "callerName", text(call.callerName.text()));
  add(object, "logonTime", text(call.logonTime.text()));
  add(object, "logoffTime", text(call.logoffTime.text()));
  add(object, "bulletinDate", text(call.bulletinDate));
  add(object, "baudRate", text(call.baudRate.text()));
  add(object, "nodeNumber", text(call.nodeNumber.text()));
  add(object, "terminalMode", text(call.terminalMode.text()));
  add(object, "newUser", flag(call.newUser));
  add(object, "droppedCarrier", flag(call.droppedCarrier));
  add(object, "exceededTime", flag(call.exceededTime));
  add(object, "keyboardTimeout", flag(call.keyboardTimeout));
  add(object, "downloads", count(call.downloads));
  add(object, "messagesPosted", count(call.messagesPosted));
  add(object, "doorsEntered", count(call.doorsEntered));
  add(object, "bulletinsRead", count(call.bulletinsRead));
  add(object, "sysopPaged", count(call.sysopPaged));
  add(object, "uploads", count(call.uploads));
  add(object, "incorrectPasswords", count(call.incorrectPasswords));
  add(object, "doorBulletinsRead", count(call.doorBulletinsRead));
  // A date that isoDate cannot read gives null here and leaves the bulletinDate member as it is.
  const std::optional<std::string> iso = isoDate(call.bulletinDate);
  add(object, "isoDate", iso ? jsonString(*iso) : "null");
  return object;
}

// The number of two digits at the start of text, or none.
std::optional<unsigned> twoDigits(std::string_view text) {
  // Characters after the first two are ignored, which lets isoDate pass the rest of the date from
  // each number on.
  if (text.size() < 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
    return std::nullopt;
  return static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0'));
}

}  // namespace

std::string jsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Without the cast, a UTF-8 byte above 0x7F would be negative where char is signed, and
        // would be escaped as a control character.
        if (static_cast<unsigned char>(c) < 0x20) {
          std::array<char, 7> escape{};
          (void)std::snprintf(escape.data(), escape.size(), "\\u%04x",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escape.data();
        } else {
          out += c;
        }
    }
  }
  return out += '"';
}

std::optional<std::string> isoDate(std::string_view date) {
  // The exact length also keeps both substr calls below within the text.
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return std::nullopt;
  const std::optional<unsigned> month = twoDigits(date), day = twoDigits(date.substr(3)),
                                year = twoDigits(date.substr(6));
  if (!month || !day || !year) return std::nullopt;
  // Years 00 to 68 become 2000 to 2068, and 69 to 99 become 1969 to 1999: "10-16-94" gives
  // "1994-10-16".
  const int fullYear = static_cast<int>(*year) + (*year < 69 ? 2000 : 1900);
  const std::chrono::year_month_day calendar{std::chrono::year{fullYear},
                                             std::chrono::month{*month}, std::chrono::day{*day}};
  // Refuses what two digits allow but the calendar does not, such as month 13 or 02-29-95.
  if (!calendar.ok()) return std::nullopt;
  return std::to_string(fullYear) + "-" + std::string(date.substr(0, 2)) + "-" +
         std::string(date.substr(3, 2));
}

std::string utcText(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, so the time of day below is never negative.
  const auto second = floor<seconds>(at);
  const auto day = floor<days>(second);
  const year_month_day date{day};
  const hh_mm_ss time{second - day};
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()));
  return text.data();
}

std::string renderJsonLogLine(const LastCallerRecord& call,
                              std::chrono::system_clock::time_point at) {
  std::string line = openCall(call);
  add(line, "writtenAt", jsonString(utcText(at)));
  // The line feed ends the record; one inside a string was escaped by jsonString, so each call
  // stays on one line.
  return line += "}\n";
}

std::string renderRecentJson(std::span<const LastCallerRecord> calls, std::size_t most,
                             std::chrono::system_clock::time_point at) {
  std::string out = "{";
  add(out, "title", jsonString(recentListTitle(most)));
  add(out, "writtenAt", jsonString(utcText(at)));
  // The array stays open until the final return, so no further member can be added to out after
  // this.
  add(out, "calls", "[");
  const std::span<const LastCallerRecord> listed = listedCalls(calls, most);
  // Each call starts on its own line, and the brace closes what openCall left open; with no calls
  // the array holds just a line feed.
  for (std::size_t i = 0; i < listed.size(); ++i)
    out += (i == 0 ? "\n" : ",\n") + openCall(listed[i]) + "}";
  return out += "\n]}\n";
}

}  // namespace zemvar

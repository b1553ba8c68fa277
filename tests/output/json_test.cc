/*
 * Compares the JSON made from call records with literal expected text, both as a single log line
 * and as a document of recent calls, and checks the string, date and time helpers on their own.
 * Records pass through completed() before they are rendered, and the fixed time kAt is handed in
 * as the moment of writing, so no expected text depends on the clock. The log line and list tests
 * share one expected object, so a change to a field's name, order or form shows in both.
 */
#include "output/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "output/sample_records.h"

namespace zemvar {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// 2027-01-03 04:05:06.789 UTC.
const std::chrono::system_clock::time_point kAt =
    sys_days{std::chrono::year{2027} / 1 / 3} + 4h + 5min + 6s + 789ms;

// Takes its record by value because completeForOutput changes it in place; the caller's own record
// stays as it was, and a temporary can be passed.
LastCallerRecord completed(LastCallerRecord call) {
  completeForOutput(call);
  return call;
}

// The sample session: every text set, two flags up, each count its own.
LastCallerRecord sampleCall() {
  LastCallerRecord call = test::filledRecord();
  call.downloads = 5;
  call.messagesPosted = 6;
  call.doorsEntered = 7;
  call.bulletinsRead = 3;
  call.sysopPaged = 2;
  call.uploads = 4;
  call.incorrectPasswords = 1;
  // Eight digits, to show that a large count is written in full, without grouping or an exponent.
  call.doorBulletinsRead = 16777216;
  return completed(call);
}

// The closing brace is left off on purpose: the log line goes on with writtenAt, while the list
// closes the object at once.
const std::string kSampleObject =
    R"({"callerName":"Marta Quillfeather","logonTime":"19:02","logoffTime":"19:47",)"
    R"("bulletinDate":"03-14-97","baudRate":"28800","nodeNumber":"3","terminalMode":"ANSI",)"
    R"("newUser":false,"droppedCarrier":true,"exceededTime":false,"keyboardTimeout":true,)"
    R"("downloads":5,"messagesPosted":6,"doorsEntered":7,"bulletinsRead":3,"sysopPaged":2,)"
    R"("uploads":4,"incorrectPasswords":1,"doorBulletinsRead":16777216,"isoDate":"1997-03-14")";

TEST(Json, LogLineOfACallByteForByte) {
  EXPECT_EQ(renderJsonLogLine(sampleCall(), kAt),
            kSampleObject + R"(,"writtenAt":"2027-01-03T04:05:06Z"})" + "\n");
}

// A call with no connect line and no logoff line: every text null, every
// flag false, as the bulletins show "No", every count 0.
TEST(Json, FieldsNeverSetAreNull) {
  EXPECT_EQ(renderJsonLogLine(completed(LastCallerRecord{}), kAt),
            R"({"callerName":null,"logonTime":null,"logoffTime":null,"bulletinDate":null,)"
            R"("baudRate":null,"nodeNumber":null,"terminalMode":null,"newUser":false,)"
            R"("droppedCarrier":false,"exceededTime":false,"keyboardTimeout":false,)"
            R"("downloads":0,"messagesPosted":0,"doorsEntered":0,"bulletinsRead":0,)"
            R"("sysopPaged":0,"uploads":0,"incorrectPasswords":0,"doorBulletinsRead":0,)"
            R"("isoDate":null,"writtenAt":"2027-01-03T04:05:06Z"})"
            "\n");
}

// What a caller typed ends up in a JSON string, whatever it holds: the
// quotes and backslashes escaped, the controls and "@" shown as "?" as in
// the bulletins, the code page's letters in UTF-8.
TEST(Json, CallersTextIsEscapedAndInUtf8) {
  LastCallerRecord call = sampleCall();
  // In code page 437 byte 0x82 is e acute, expected below as U+00E9. The escape byte and the "@"
  // each become one "?", while the "[2J" between them is plain text and stays.
  call.callerName.assign("\"Q\" \\ \x1b[2J@x \x82");
  const std::string line = renderJsonLogLine(call, kAt);
  // Cuts the line just before the logonTime member, so only the opening brace and the caller's
  // name are compared.
  EXPECT_EQ(line.substr(0, line.find(",\"logonTime\"")),
            "{\"callerName\":\"\\\"Q\\\" \\\\ ?[2J?x \u00e9\"");
}

// Each control below 0x20 takes the six-character form, even line feed and tab, for which JSON
// also has short escapes. DEL, the slash and UTF-8 letters pass unchanged. The control case gives
// its length, 6, because its leading NUL would otherwise end the text at once.
TEST(Json, StringsEscapeQuotesBackslashesAndControls) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"", R"("")"},
      {"plain \u00e9 \u2554", "\"plain \u00e9 \u2554\""},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {std::string("\0\x01\n\r\t\x1f", 6), R"("\u0000\u0001\u000a\u000d\u0009\u001f")"},
      {"\x7f/", "\"\x7f/\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(jsonString(c.text), c.json);
  }
}

// Years 69 to 99 fall in the 1900s and 00 to 68 in the 2000s, so 02-29-00 is a day, 2000 being a
// leap year, and 02-29-97 is not. The form must be exact too: "1-22-26 " has the right length, but
// its digits and dashes stand in the wrong places.
TEST(Json, IsoDateOfALogoffDateThatIsADay) {
  const struct {
    const char* date;
    std::optional<std::string> iso;
  } cases[] = {
      {"12-22-26", "2026-12-22"}, {"01-01-00", "2000-01-01"}, {"12-31-68", "2068-12-31"},
      {"01-01-69", "1969-01-01"}, {"03-14-97", "1997-03-14"}, {"02-29-96", "1996-02-29"},
      {"02-29-00", "2000-02-29"}, {"02-29-97", std::nullopt}, {"13-01-26", std::nullopt},
      {"00-10-26", std::nullopt}, {"04-31-26", std::nullopt}, {"04-00-26", std::nullopt},
      {"12@22@26", std::nullopt}, {"1-22-26 ", std::nullopt}, {"12-22-2", std::nullopt},
      {"", std::nullopt},         {"ab-cd-ef", std::nullopt}, {"12-22-026", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(isoDate(c.date), c.iso);
  }
}

TEST(Json, UtcTextToTheSecond) {
  EXPECT_EQ(utcText(kAt), "2027-01-03T04:05:06Z");
  EXPECT_EQ(utcText(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00Z");
  // The fraction is cut off, not rounded: rounding 23:59:59.999 would carry into March 1.
  EXPECT_EQ(utcText(sys_days{std::chrono::year{2028} / 2 / 29} + 23h + 59min + 59s + 999ms),
            "2028-02-29T23:59:59Z");
}

// The document holds the calls the text forms show, newest first, each an
// object of the log's shape without writtenAt, one to a line.
TEST(Json, RecentListHoldsTheListedCallsNewestFirst) {
  LastCallerRecord other;
  other.callerName.assign("J. RANDOM");
  other.logoffTime.assign("23:59");
  other.bulletinDate = "03-13-97";
  const std::vector<LastCallerRecord> calls = {sampleCall(), completed(other), sampleCall()};
  const std::string otherObject =
      R"({"callerName":"J. RANDOM","logonTime":null,"logoffTime":"23:59",)"
      R"("bulletinDate":"03-13-97","baudRate":null,"nodeNumber":null,"terminalMode":null,)"
      R"("newUser":false,"droppedCarrier":false,"exceededTime":false,"keyboardTimeout":false,)"
      R"("downloads":0,"messagesPosted":0,"doorsEntered":0,"bulletinsRead":0,"sysopPaged":0,)"
      R"("uploads":0,"incorrectPasswords":0,"doorBulletinsRead":0,"isoDate":"1997-03-13"})";
  // The third call lies past the limit of 2 and is left out. A comma follows each object but the
  // last.
  EXPECT_EQ(renderRecentJson(calls, 2, kAt),
            R"({"title":"The Last 2 Callers","writtenAt":"2027-01-03T04:05:06Z","calls":[)"
            "\n" +
                kSampleObject + "},\n" + otherObject + "\n]}\n");
  // The title follows the limit, not the number of calls given: a limit of 1 drops the number even
  // when the list is empty.
  EXPECT_EQ(renderRecentJson({}, 1, kAt),
            R"({"title":"The Last Caller","writtenAt":"2027-01-03T04:05:06Z","calls":[)"
            "\n]}\n");
}

}  // namespace
}  // namespace zemvar

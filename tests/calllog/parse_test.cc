/*
 * Feeds caller-log lines to parseCallLine and checks the fields it fills in a LastCallerRecord.
 * Tests for lines that should parse go through parse(), which runs a whole call through one record
 * and returns it; parses() serves where failure is an expected outcome. Expected text has a fixed
 * width: a field that was filled is padded with blanks, while one that no line touched still holds
 * NULs, so the two cases stay distinguishable.
 */
#include "calllog/parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zemvar {
namespace {

// Parses caller-log lines as the work file hands them over: in quotes.
LastCallerRecord parse(const std::vector<std::string>& callerLogLines) {
  // One record takes all the lines, so counters add up and a later match overwrites an earlier
  // one.
  LastCallerRecord record;
  // A true result from parseCallLine means failure. EXPECT rather than ASSERT, because ASSERT
  // cannot be used in a function that returns a value.
  for (const std::string& line : callerLogLines)
    EXPECT_FALSE(parseCallLine('"' + line + '"', record)) << line;
  return record;
}

// Whether the parse takes every line.
bool parses(const std::vector<std::string>& callerLogLines) {
  LastCallerRecord record;
  for (const std::string& line : callerLogLines)
    if (parseCallLine('"' + line + '"', record)) return false;
  return true;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }
// Built by count, since a "\0\0\0" literal would convert to an empty string.
const std::string kNul3(3, '\0');
const std::string kNul5(5, '\0');

TEST(ParseCallLine, LogoffLineGivesNameDateAndTimeOnly) {
  // A 10-character name, "logged off at", date, time, one final character.
  LastCallerRecord r = parse({"JOHN SMITH logged off at 12-22-26 14:35 "});
  // The name field is 31 wide: 10 characters plus 21 blanks.
  EXPECT_EQ(r.callerName.text(), "JOHN SMITH" + blanks(21));
  EXPECT_EQ(r.bulletinDate, "12-22-26");
  EXPECT_EQ(r.logoffTime.text(), "14:35");
  EXPECT_EQ(r.logonTime.text(), kNul5);
  EXPECT_EQ(r.baudRate.text(), kNul5);
  EXPECT_EQ(r.newUser.text(), kNul3);
  EXPECT_EQ(r.downloads, 0.0f);
}

TEST(ParseCallLine, NameWindowCountsFromTheEnd) {
  const std::string tail = "logged off at 12-22-26 14:35 ";  // 29 characters
  // With no name before the phrase the field is still written, so it holds blanks, not NULs.
  EXPECT_EQ(parse({tail}).callerName.text(), blanks(31));
  EXPECT_EQ(parse({"X " + tail}).callerName.text(), "X" + blanks(30));

  // 71 characters: only the last 17 of the first 30 fit the window.
  std::string first30 = "0123456789ABCDEFGHIJKLMNOPQRST";
  // The window is the last 58 characters: 17 + 1 + 10 for the name, a space, then the 29 of the
  // tail.
  LastCallerRecord r = parse({first30 + " NAMEOFTEN! " + tail});
  EXPECT_EQ(r.callerName.text(), "DEFGHIJKLMNOPQRST NAMEOFTEN!" + blanks(3));

  // Within the window, a 40-character name is cut to 31.
  std::string longName(40, 'N');
  // These 54 characters fit the window whole, so the field width does the cutting.
  EXPECT_EQ(parse({longName + " logged off at"}).callerName.text(), std::string(31, 'N'));
  // Beyond it, the window cuts first.
  EXPECT_EQ(parse({longName + " " + tail}).callerName.text(), std::string(28, 'N') + blanks(3));
}

TEST(ParseCallLine, PhraseTooFarFromTheEndFails) {
  // 70 characters, the phrase beginning at character 11, 12, 13 or 14.
  auto line = [](std::size_t at) {
    std::string s(70, '.');
    // Positions here count from 1, hence the - 1. Replacing 13 characters with 13 keeps the length
    // at 70.
    s.replace(at - 1, 13, "logged off at");
    return s;
  };
  EXPECT_FALSE(parses({line(11)}));
  EXPECT_FALSE(parses({line(12)}));
  // The last 58 of 70 characters begin at character 13, so the phrase just fits, with no room for
  // a name.
  EXPECT_TRUE(parses({line(13)}));
  EXPECT_EQ(parse({line(13)}).callerName.text(), blanks(31));
  EXPECT_EQ(parse({line(14)}).callerName.text(), blanks(31));
}

TEST(ParseCallLine, LastLogoffLineWins) {
  LastCallerRecord r =
      parse({"FIRST logged off at 01-01-26 10:00 ", "SECOND logged off at 02-02-26 11:11 "});
  EXPECT_EQ(r.callerName.text(), "SECOND" + blanks(25));
  EXPECT_EQ(r.bulletinDate, "02-02-26");
  EXPECT_EQ(r.logoffTime.text(), "11:11");
}

TEST(ParseCallLine, LogonTimeAndSpeed) {
  struct Case {
    std::string line, logonTime, baudRate;
  } cases[] = {
      // 40 characters: the time is at characters 12 to 16.
      {"Connected  14:02  at 2400 baud on Node 1", "14:02", "2400 "},
      {"Connect    14:02  at 2400E baud on Node 1", "14:02", "2400 "},
      {"Connect    14:02  at 12000 baud on Node 1", "14:02", "12000"},
      {"Connect    14:02  at 1200E baud on Node 1", "14:02", "1200 "},
      {"Local      09:15  at 0 baud on Node 1", "09:15", "Local"},
      {"Connected  14:02  at 57600E baud on Node 3", "14:02", "57600"},
      // Shorter than k - 1: the opening quote and the first 4 characters.
      {"ABCDEFGat 2400 baud on N", "\"ABCD", "2400 "},
      // A speed without " baud" sets the speed only.
      {"Modem reports at 2400 carrier", kNul5, "2400 "},
  };
  for (const auto& c : cases) {
    // A fresh record per case, so a logon time that was not found shows as NULs instead of the
    // previous case's value.
    LastCallerRecord r = parse({c.line});
    EXPECT_EQ(r.logonTime.text(), c.logonTime) << c.line;
    EXPECT_EQ(r.baudRate.text(), c.baudRate) << c.line;
  }
}

TEST(ParseCallLine, NodeAndMode) {
  LastCallerRecord r = parse({"at 14400 baud on Node 12"});
  // The expected value is the first digit and a blank, even for node 12.
  EXPECT_EQ(r.nodeNumber.text(), "1 ");
  r = parse({"at 14400 baud on Node 8", "ANSI graphics mode"});
  EXPECT_EQ(r.nodeNumber.text(), "8 ");
  EXPECT_EQ(r.terminalMode.text(), "ANSI    ");
  EXPECT_EQ(parse({"RIPScrip graphics mode"}).terminalMode.text(), "RIPScrip");
  EXPECT_EQ(parse({"ASCII graphics mode"}).terminalMode.text(), "ASCII   ");
  // The match is case-sensitive, so the lower-case line leaves the field untouched.
  EXPECT_EQ(parse({"ansi graphics mode"}).terminalMode.text(), std::string(8, '\0'));
}

TEST(ParseCallLine, CountersAndFlags) {
  LastCallerRecord r = parse({
      "Downloaded A.ZIP and Uploaded file B.ZIP",
      "Downloaded C.ZIP, Downloaded D.ZIP",
      "Entered message to ALL",
      "Executed door LORD",
      "Read Bulletin 1",
      "Read Door Bulletin 2",
      "Requested Chat",
      "Incorrect password",
      "Incorrect password",
      "NEW USER added",
      "Loss of carrier",
      "downloaded e.zip",
      "",
  });
  // A line counts once however often it repeats the word: the first two lines give 2, and the
  // lower-case one adds nothing.
  EXPECT_EQ(r.downloads, 2.0f);
  EXPECT_EQ(r.uploads, 1.0f);
  EXPECT_EQ(r.messagesPosted, 1.0f);
  EXPECT_EQ(r.doorsEntered, 1.0f);
  // The door bulletin line goes to its own counter and does not raise this one.
  EXPECT_EQ(r.bulletinsRead, 1.0f);
  EXPECT_EQ(r.doorBulletinsRead, 1.0f);
  EXPECT_EQ(r.sysopPaged, 1.0f);
  EXPECT_EQ(r.incorrectPasswords, 2.0f);
  EXPECT_EQ(r.newUser.text(), "Yes");
  EXPECT_EQ(r.droppedCarrier.text(), "Yes");
  EXPECT_EQ(r.exceededTime.text(), kNul3);
  EXPECT_EQ(r.keyboardTimeout.text(), kNul3);

  r = parse({"Keyboard input time-out", "Exceeded log on time"});
  EXPECT_EQ(r.keyboardTimeout.text(), "Yes");
  EXPECT_EQ(r.exceededTime.text(), "Yes");
}

TEST(ParseCallLine, EmptyLineMatchesNothing) {
  LastCallerRecord r = parse({""});
  // NULs rather than blanks show that no logoff line was recognised.
  EXPECT_EQ(r.callerName.text(), std::string(31, '\0'));
  EXPECT_TRUE(r.bulletinDate.empty());
}

}  // namespace
}  // namespace zemvar

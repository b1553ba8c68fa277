/*
 * Checks how a caller record's values become fixed-width text. Strings assigned to a field are cut
 * or blank-padded, float counters grow through countUp, and completeForOutput turns counters into
 * three-character texts and settles the flags. The count texts are read only after
 * completeForOutput has run on the record.
 */
#include "calllog/record.h"

#include <gtest/gtest.h>

#include <string>

namespace zemvar {
namespace {

TEST(FixedText, StartsAsNulBytesThenCutsOrPads) {
  FixedText<5> field;
  // NUL bytes, not blanks, so a field never assigned differs from one assigned an empty string.
  EXPECT_EQ(field.text(), std::string(5, '\0'));
  field.assign("1200");
  EXPECT_EQ(field.text(), "1200 ");
  field.assign("");
  EXPECT_EQ(field.text(), "     ");
  field.assign("123456789");
  EXPECT_EQ(field.text(), "12345");
  // The length 2 keeps the leading NUL; the bare literal would end there and give an empty string.
  field.assign(std::string("\0\xff", 2));
  EXPECT_EQ(field.text(), std::string("\0\xff   ", 5));

  FixedText<31> name;
  name.assign("BOB");
  EXPECT_EQ(name.text(), "BOB" + std::string(28, ' '));
}

float countedUp(long times) {
  float counter = 0;
  for (long i = 0; i < times; ++i) countUp(counter);
  return counter;
}

TEST(Counter, StopsAtTwoToThe24th) {
  EXPECT_EQ(countedUp(1234), 1234.0f);
  float top = 16777216.0f;
  // A float holds 24 bits of precision, so 16777217 rounds back to 16777216 and the last 84 of
  // 16777300 steps add nothing.
  countUp(top);
  EXPECT_EQ(top, 16777216.0f);
  EXPECT_EQ(countedUp(16777300), 16777216.0f);
}

TEST(CountText, DecimalThenExponentForm) {
  struct Case {
    float value;
    // From 10000000 up, seven significant digits: 10000004 rounds to 1E+07, 10000005 to
    // 1.000001E+07.
    const char* decimal;
    // The decimal form cut to three characters, so 1234 reads as 123.
    const char* text;
  } cases[] = {
      {0, "0", "0  "},
      {7, "7", "7  "},
      {42, "42", "42 "},
      {999, "999", "999"},
      {1000, "1000", "100"},
      {1234, "1234", "123"},
      {9999999, "9999999", "999"},
      {10000000, "1E+07", "1E+"},
      {10000004, "1E+07", "1E+"},
      {10000005, "1.000001E+07", "1.0"},
      {12345678, "1.234568E+07", "1.2"},
      {16777215, "1.677722E+07", "1.6"},
      {16777216, "1.677722E+07", "1.6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(countDecimal(c.value), c.decimal) << c.value;
    LastCallerRecord record;
    record.doorBulletinsRead = c.value;
    completeForOutput(record);
    EXPECT_EQ(record.countText.doorBulletinsRead.text(), c.text) << c.value;
  }
}

TEST(CompleteForOutput, SetsUnsetFlagsToNoAndEachCountText) {
  LastCallerRecord record;
  record.droppedCarrier.assign("Yes");
  record.newUser.assign("yes");  // letter case matters
  // Each count is different, so a text filled from the wrong counter shows.
  record.incorrectPasswords = 1;
  record.sysopPaged = 2;
  record.bulletinsRead = 3;
  record.uploads = 4;
  record.downloads = 5;
  record.messagesPosted = 6;
  record.doorsEntered = 7;
  record.doorBulletinsRead = 8;
  completeForOutput(record);

  EXPECT_EQ(record.droppedCarrier.text(), "Yes");
  EXPECT_EQ(record.newUser.text(), "No ");
  EXPECT_EQ(record.exceededTime.text(), "No ");
  EXPECT_EQ(record.keyboardTimeout.text(), "No ");
  const CountTexts& text = record.countText;
  EXPECT_EQ(text.incorrectPasswords.text(), "1  ");
  EXPECT_EQ(text.sysopPaged.text(), "2  ");
  EXPECT_EQ(text.bulletinsRead.text(), "3  ");
  EXPECT_EQ(text.uploads.text(), "4  ");
  EXPECT_EQ(text.downloads.text(), "5  ");
  EXPECT_EQ(text.messagesPosted.text(), "6  ");
  EXPECT_EQ(text.doorsEntered.text(), "7  ");
  EXPECT_EQ(text.doorBulletinsRead.text(), "8  ");
}

}  // namespace
}  // namespace zemvar

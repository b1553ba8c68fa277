#pragma once

#include <string>
#include <string_view>

#include "calllog/fixed_text.h"

namespace zemvar {

// The text each count is shown as, one per count of LastCallerRecord and of
// the same name.
struct CountTexts {
  FixedText<3> incorrectPasswords;
  FixedText<3> sysopPaged;
  FixedText<3> bulletinsRead;
  FixedText<3> uploads;
  FixedText<3> downloads;
  FixedText<3> messagesPosted;
  FixedText<3> doorsEntered;
  FixedText<3> doorBulletinsRead;
};

// Everything one run learns about the last call and prints about it.
struct LastCallerRecord {
  FixedText<31> callerName;
  FixedText<5> logonTime;
  FixedText<5> logoffTime;
  FixedText<5> baudRate;
  FixedText<8> terminalMode;
  FixedText<3> newUser;
  FixedText<3> droppedCarrier;
  FixedText<3> exceededTime;
  FixedText<3> keyboardTimeout;
  FixedText<2> nodeNumber;
  std::string bulletinDate;

  // Single precision on purpose: a count stops growing at 2^24, and the
  // count texts of large values follow from that.
  float downloads = 0;
  float messagesPosted = 0;
  float doorsEntered = 0;
  float bulletinsRead = 0;
  float sysopPaged = 0;
  float uploads = 0;
  float incorrectPasswords = 0;
  float doorBulletinsRead = 0;

  CountTexts countText;  // set by completeForOutput
};

// Adds 1; at 2^24 the value no longer changes, as single precision gives.
inline void countUp(float& counter) { counter += 1.0f; }

// The decimal text of a counter: plain digits up to 9,999,999, above that
// seven significant digits in exponent form ("1.234568E+07").
std::string countDecimal(float value);

// The sysop rule: whether the sysop's name occurs anywhere in all 31
// characters of the caller's name, the blanks that fill it included.
bool isSysopCall(const LastCallerRecord& record, std::string_view sysopName);

// Turns unset Yes/No fields into "No " and fills the count texts: what the
// outputs show, once every line of the call is parsed.
void completeForOutput(LastCallerRecord& record);

}  // namespace zemvar

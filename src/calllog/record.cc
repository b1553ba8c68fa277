/*
 * Turns the flags and counters of a parsed call into the fixed-width texts that the outputs print,
 * and tells whether the call is the sysop's own. The count texts are copies, so they must be
 * filled after the last line of the call is counted.
 */
#include "calllog/record.h"

#include <cstdint>

#include "calllog/text.h"

namespace zemvar {

std::string countDecimal(float value) {
  auto v = static_cast<std::uint32_t>(value);
  if (v < 10'000'000) return std::to_string(v);
  // Seven significant digits, rounded half up, trailing zeros dropped.
  std::string digits = std::to_string((v + 5) / 10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // For 16777216 the digits are 1677722, giving 1.677722E+07; for 10000000 only the 1 is left, and
  // no point is written. The exponent can be fixed because countUp stops at 2^24.
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text.append(".").append(digits, 1);
  return text + "E+07";
}

bool isSysopCall(const LastCallerRecord& record, std::string_view sysopName) {
  return contains(record.callerName.text(), sysopName);
}

void completeForOutput(LastCallerRecord& record) {
  for (FixedText<3>* flag :
       {&record.newUser, &record.keyboardTimeout, &record.droppedCarrier, &record.exceededTime}) {
    // An exact Yes alone survives, so blank or unset fields become No.
    if (flag->text() != "Yes") flag->assign("No");
  }
  CountTexts& text = record.countText;
  for (auto [count, shown] : {
           std::pair{record.incorrectPasswords, &text.incorrectPasswords},
           std::pair{record.sysopPaged, &text.sysopPaged},
           std::pair{record.bulletinsRead, &text.bulletinsRead},
           std::pair{record.uploads, &text.uploads},
           std::pair{record.downloads, &text.downloads},
           std::pair{record.messagesPosted, &text.messagesPosted},
           std::pair{record.doorsEntered, &text.doorsEntered},
           std::pair{record.doorBulletinsRead, &text.doorBulletinsRead},
       })
    shown->assign(countDecimal(count));
}

}  // namespace zemvar

/*
 * Holds the pending break signal and throws it as an exception.
 */
#include "platform/interrupt.h"

#include "platform/failure.h"

namespace zemvar {

volatile std::sig_atomic_t pendingBreakSignal = 0;

void throwBreak() { throw Break(pendingBreakSignal); }

}  // namespace zemvar

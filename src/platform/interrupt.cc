/*
 * Holds the pending signal number and throws it as a Failure's text.
 */
#include "platform/interrupt.h"

#include <string>

#include "platform/failure.h"

namespace zemvar {

volatile std::sig_atomic_t pendingBreakSignal = 0;

void throwBreak() { throw Failure("stopped by signal " + std::to_string(pendingBreakSignal)); }

}  // namespace zemvar

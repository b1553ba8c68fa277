#pragma once

// Windows: the ways a finished temporary file takes the place of a
// bulletin, and which one to try after another failed. Renaming over it is
// whole or nothing; a bulletin that the BBS holds open (showing it to a
// caller) refuses that, and then the system's own replacement, and as a last
// resort the new content is written into the open file.

namespace zemvar {

enum class ReplaceStep { rename, replaceFile, rewriteInPlace, giveUp };

// The step after `failed` failed with the Win32 error code `error`; giveUp
// when the failure is the run's.
ReplaceStep nextReplaceStep(ReplaceStep failed, unsigned long error);

}  // namespace zemvar

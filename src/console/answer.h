#pragma once

namespace zemvar {

// What a Y/N line of zemvar.cfg says: yes for exactly "Y" or "y", no for
// exactly "N" or "n", neither for any other text, the empty line included.
// The run acts on it, and the display shows it.
enum class Answer { yes, no, neither };

}  // namespace zemvar

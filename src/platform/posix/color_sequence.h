#pragma once

#include <string>

namespace zemvar {

// The select-graphic-rendition sequence that draws in two palette colours on
// a terminal: red and blue trade places against the ANSI order, and 8 to 15
// are the bright forms (bold for the foreground).
std::string colorSequence(int foreground, int background);

}  // namespace zemvar

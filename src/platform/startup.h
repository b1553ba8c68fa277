#pragma once

#include <string>
#include <vector>

namespace zemvar {

// The program's arguments after its name, as the byte strings the rest of
// the program works with. On Windows they come from the wide command line,
// converted to the OEM code page (the one zemvar.cfg is written in and
// messages are shown in), and standard output and error are put into binary
// mode, so that the program writes the same bytes there as on POSIX.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace zemvar

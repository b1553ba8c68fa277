#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace zemvar {

// Readies standard output and error before anything is written to them.
// On POSIX, SIGPIPE is ignored: a write to a pipe whose reader has gone then
// fails like any other write instead of ending the program, so that a run
// still ends with its own status and its failure line. On Windows, which
// has no such signal, both are put into binary mode, so that the program
// writes the same bytes there as on POSIX.
void prepareStandardStreams();

// Writes all of text to standard output; returns why it could not, or none.
SystemError writeStandardOutput(std::string_view text);

// The program's arguments after its name, as the byte strings the rest of
// the program works with. On Windows they come from the wide command line,
// converted to the OEM code page (the one zemvar.cfg is written in and
// messages are shown in).
std::vector<std::string> programArguments(int argc, char** argv);

// Whether the program runs with rights that pass over files' permissions
// (as root on POSIX), so that what it may write says little of what the
// BBS's user may.
bool runsWithAllRights();

// Whether "/?" asks a program for help, as it does on Windows; elsewhere it
// is a file name like any other.
#ifdef _WIN32
inline constexpr bool kSlashQuestionMarkAsksForHelp = true;
#else
inline constexpr bool kSlashQuestionMarkAsksForHelp = false;
#endif

}  // namespace zemvar

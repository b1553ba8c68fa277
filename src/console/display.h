#pragma once

#include <string>
#include <string_view>

#include "console/answer.h"
#include "platform/console.h"

namespace zemvar {

// The status display of a run: each operation draws its fixed messages at
// their rows, columns and colours. The display never shows anything taken
// from the caller log. Before each message it looks for a break, so a run
// that was broken off shows nothing more.

// Clears the screen and draws the four banner lines.
void showBanner(ConsolePort& console);

// That the run waits for another run in directory (as messages name it),
// on row 7, centred, a directory too long for the row cut to its end; the
// cursor and colours stay where they were, so that what comes next (a
// "*Break*") goes where it would have gone.
void showLockWait(ConsolePort& console, std::string_view directory);

// The same line blanked once the run's turn has come, so that the screen
// goes on as that of a run that did not wait.
void clearLockWait(ConsolePort& console, std::string_view directory);

// That the run waits for another program to close a file it replaces (as
// messages name it, in quotes), and the line blanked again, as for the
// lock.
void showHeldFileWait(ConsolePort& console, std::string_view file);
void clearHeldFileWait(ConsolePort& console, std::string_view file);

// "Last Caller's Name: " and "Searching", between the two passes over the
// caller log.
void showSearching(ConsolePort& console);

// The progress pair, once for every work-file line: "Located  " covers
// "Searching" exactly.
void showReading(ConsolePort& console);

// The three messages of the sysop's own call being skipped.
void showSysopSkip(ConsolePort& console);

// An empty line where the cursor is, then the two "Creating" messages,
// before the bulletins are written.
void showCreating(ConsolePort& console);

// The activity-log question, after the work file is deleted.
void showLogQuestion(ConsolePort& console);

// The answer after the question, as line 6 of zemvar.cfg gives it: "Yes",
// "No", or nothing for a line that is neither.
void showLogAnswer(ConsolePort& console, Answer activityLog);

}  // namespace zemvar

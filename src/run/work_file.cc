#include "run/work_file.h"

#include "console/display.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/line_reader.h"
#include "platform/run_files.h"

namespace zemvar {
namespace {

// The line in double quotes, as the work file holds it and the parse takes
// it.
void quote(std::string& into, std::string_view line) {
  into.assign(1, '"').append(line).append(1, '"');
}

}  // namespace

Failure unparsableWorkLine(std::string_view why) {
  return fileFailure("take the caller's name from", workFile(), why);
}

WorkFileSink::~WorkFileSink() {
  // Written out as far as it can be, and closed before it may be deleted.
  work_.reset();
  if (pendingBreakSignal != 0) removeQuietly(workFile());
}

void WorkFileSink::start() {
  started_ = false;
  // Every entry the name matches ignoring case, so that the new work file is
  // created under its own name; first the one the run matched, then any
  // other.
  if (old_) {
    FileName old = oldWorkFile();
    old.matched = file_.matched;
    if (removeIfPresent(old) || old.matched != old.path) {
      while (removeIfPresent(oldWorkFile())) {
      }
    }
  }
  file_.matched = file_.path;
  work_.emplace(file_);
}

void WorkFileSink::add(std::string_view line) {
  quote(line_, line);
  if (!started_) work_->create();
  started_ = true;
  line_.append("\r\n");
  work_->append(line_);
}

void WorkFileSink::flush() {
  if (work_) work_->flush();
}

void WorkFileSink::finish() {
  if (!work_) return;
  work_->close();
  work_.reset();
}

LastCallerRecord parseWorkFile(ConsolePort& console) {
  LastCallerRecord record;
  LineReader work(workFile());
  while (!work.atEnd()) {
    pollBreak();
    std::string_view line = work.readLine();
    pollBreak();
    if (std::optional<std::string> refused = parseCallLine(line, record))
      fail(unparsableWorkLine(*refused));
    showReading(console);
  }
  work.close();
  return record;
}

void ParseSink::start() {
  *this = ParseSink();
  removal = findingOf([] { lookBeforeRemoving(oldWorkFile()); });
}

void ParseSink::add(std::string_view line) {
  quote(line_, line);
  // A run creates the work file only once the old one is gone.
  if (!started_ && !removal) {
    creation = findingOf([] { lookBeforeCreating(workFile()); });
    creates = !creation;
  }
  started_ = true;
  doubtCallLine(line_, doubts);
  // A run parses the work file once it is complete, so a line that fails
  // the parse stops it only after every failure of the copy.
  if (parseFailure) return;
  if (std::optional<std::string> refused = parseCallLine(line_, record))
    parseFailure = unparsableWorkLine(*refused);
}

}  // namespace zemvar

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/parse.h"
#include "calllog/recent_calls.h"
#include "calllog/record.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/line_ends.h"
#include "platform/line_reader.h"
#include "platform/record_writer.h"
#include "platform/run_files.h"

namespace zemvar {

// Whether the program writes or only looks ahead: a run writes its files; a
// check (a dry run) reads as a run does and, at each step where a run
// writes, looks at what that step would meet instead, writing nothing.
enum class Mode { run, check };

// Whether a caller-log line opens a call: its first five characters are
// asterisks.
bool isSeparatorLine(std::string_view line);

// A separator line that the scan remembers for a list, and the line from
// which the copy pass reads to meet it and every separator line that the
// scan passed before it since the one it remembered last: the line itself,
// or the first of the buffer that the scan passed whole and found it in.
struct RememberedSeparator {
  FoundLine line;
  std::uint64_t readFrom = 0;
};

// What the scan pass found, and the file it found it in.
struct CallerLogScan {
  std::uint64_t lastSeparatorLine = 0;  // from 1; 0 when the log has none
  std::uint64_t separatorOffset = 0;    // where in the log that line starts
  FileStamp log;                        // as the scan left it
  // For a recent-callers list: the last separator lines found, oldest
  // first, at most as many as asked for; and whether the log has others
  // before where the copy pass reads from for the list.
  std::deque<RememberedSeparator> recent;
  bool earlierSeparators = false;
};

// Scan pass: finds the last separator line of the caller log. Reads the log
// once from its start, a buffer of lines at a time, and keeps no line.
// For a list (remember > 0) it also remembers the last `remember`
// separator lines, and for that takes the last stretch of the log (what
// was left of its size at the open, less than two buffers) a line at a
// time; before it, the last separator of each buffer.
CallerLogScan findLastSeparator(const FileName& log, std::size_t remember = 0);

// What a check tells of the caller log that its copy pass read: the line
// ends, once the log is open; the lines and calls (separator lines), once
// it has been read to its end, past the last call too.
struct LogSurvey {
  std::optional<LineEnds> ends;
  CallLineDoubts doubts = {};  // of the lines of the last call
  bool counted = false;
  std::uint64_t lines = 0;
  std::uint64_t calls = 0;
};

// Where the copy pass puts the lines of the last call.
// In a run, the work file: every entry of its name is deleted before the
// first line, the file is created with that line, and the lines go out in
// batches of whole lines, each written before the log is read further; the
// driver then reads the file back for the parse. After a failure the file
// stays for the sysop to look at; a run stopped by a break deletes it when
// the sink goes, which is while the run still holds the directory, so that
// it cannot be another run's work file (one may begin while main waits for
// a key).
// In a check, the parse of each line as it comes, with a look, where the
// run deletes and creates the work file, at what that would meet (see
// lookBeforeRemoving and lookBeforeCreating), whose failure is noted among the
// problems and the copy goes on; nothing is kept and nothing written, and
// the copy pass notes in the survey what it reads of the log.
class CallSink {
 public:
  // survey and problems: where a check notes what the copy pass reads of
  // the log and the failures a run would meet at the work file, which must
  // outlive the sink; a run notes nothing.
  explicit CallSink(Mode mode, LogSurvey* survey = nullptr,
                    std::vector<Failure>* problems = nullptr)
      : mode_(mode), survey_(survey), problems_(problems) {}
  CallSink(const CallSink&) = delete;
  CallSink& operator=(const CallSink&) = delete;
  ~CallSink();

  // The survey, in a check; nullptr in a run.
  LogSurvey* survey() const { return mode_ == Mode::check ? survey_ : nullptr; }

  // Before the first line of the call.
  void start();
  // Each line of the call, as the log read it last; fails, naming that
  // line, when the work file could not be read back with it.
  void add(const LineReader& log, std::string_view line);
  // Before the log is read further, when that may wait for more.
  void flush();
  // After the last line.
  void finish();

  // In a check: the last call as the run's parse of the work file gives
  // it, or the failure that parse would meet, thrown now, after those of
  // the copy, as the run meets it.
  LastCallerRecord parsed();

  // In a check: whether a run would have written the work file, with the
  // first line of the call, before it met any problem.
  bool wroteWorkFirst() const { return wroteFirst_; }

  // The work file deleted, once the run is done with it. A check made none;
  // deleting the one a run makes needs what creating it needs, which the
  // check looked at then.
  void remove();

 private:
  // In a check: runs a look at the work file, noting its failure; returns
  // whether it passed.
  template <typename Look>
  bool passes(Look look);

  Mode mode_;
  LogSurvey* survey_;
  std::vector<Failure>* problems_;
  bool removable_ = true;
  bool wroteFirst_ = false;
  std::optional<RecordWriter> work_;
  std::string line_;  // the line in double quotes, as the work file holds it
  bool started_ = false;
  LastCallerRecord record_;
  std::optional<Failure> parseFailure_;
};

// Copy pass: reads the log again, passing over the lines up to the scan's
// last separator line a buffer at a time (in a check, one at a time, to
// count them), and hands each line after it to the sink: the lines up to
// the end of the log, or up to the next separator line, which opens a call
// another node added since the scan and is left for that call's own run.
// Returns the number of lines handed over. Fails, with no work file left,
// when no line of the call follows that line or there is none. When the
// log is no longer the file the scan read, is shorter, or no longer has
// that separator line where the scan found it (the BBS rotated, cut or
// rewrote it in between), returns nothing, and has neither handed over a
// line nor noted anything in the survey.
// With a list (recent->most > 0), the calls from the earliest separator
// line the scan remembers (from where it says to read for that one), up to
// the last call and with it, go to the list as they are read (see
// RecentCalls), one line at a time.
std::optional<std::uint64_t> copyLastCall(const FileName& log, const CallerLogScan& scan,
                                          CallSink& sink, RecentCalls* recent = nullptr);

// The failure when the log changed between the two passes, and again
// between the two passes made anew.
[[noreturn]] void failChangingLog(const FileName& log);

}  // namespace zemvar

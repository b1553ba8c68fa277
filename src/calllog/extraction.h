#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "calllog/recent_calls.h"
#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/line_ends.h"
#include "platform/line_reader.h"

namespace zemvar {

// Whether a caller-log line opens a call: its first five characters are
// asterisks.
bool isSeparatorLine(std::string_view line);

// What a call tells of its node, its lines read one at a time: a call, its
// separator line and the lines after it, is node N's (1 to 8) when one of
// those lines holds "baud on Node N" with no digit right after it; or when
// none of them is a connect line (one that holds "baud on Node " and a
// digit) and its separator line holds "Node N" with no digit right after.
struct NodeCall {
  int node = 0;
  bool named = false;           // a line holds "baud on Node N"
  bool connected = false;       // a line is a connect line
  bool separatorNames = false;  // the separator line holds "Node N"
  bool loggedOff = false;       // a line holds the logoff line's phrase
};

// The call that separator line `line` opens, judged for node `node`.
NodeCall nodeCallAt(int node, std::string_view line);

// The next line of the call.
void addNodeCallLine(NodeCall& call, std::string_view line);

// Whether the call, as far as its lines were added, is its node's.
inline bool isNodesCall(const NodeCall& call) {
  return call.named || (!call.connected && call.separatorNames);
}

// A separator line that the scan remembers for a list, and the line from
// which the copy pass reads to meet it and every separator line that the
// scan passed before it since the one it remembered last: the line itself,
// or the first of the buffer that the scan passed whole and found it in.
struct RememberedSeparator {
  FoundLine line;
  FoundLine readFrom;
};

// What the scan pass found, and the file it found it in.
struct CallerLogScan {
  std::uint64_t lastSeparatorLine = 0;  // from 1; 0 when the log has none
  std::uint64_t separatorOffset = 0;    // where in the log that line starts
  FileStamp log;                        // its size: as far as the scan read it
  std::uint64_t lines = 0;              // as far as the scan read them
  // The separator lines among them, where the scan counted them (for a
  // check's survey).
  std::optional<std::uint64_t> calls;
  // The bytes just before the separator line that the copy pass reads
  // from, by which it tells that the log is still the one scanned.
  std::string before;
  // For a recent-callers list: the last separator lines found, oldest
  // first, at most as many as asked for; and whether the log has others
  // before where the copy pass reads from for the list.
  std::deque<RememberedSeparator> recent;
  bool earlierSeparators = false;
  // With a node: which, the separator line of its last call (number 0: the
  // log has none), and whether the log's last call has a logoff line.
  int node = 0;
  FoundLine nodeSeparator;
  bool lastLoggedOff = false;

  // The separator line of the call the copy pass copies: node N's last
  // call's, or the log's last.
  FoundLine copied() const {
    return node != 0 ? nodeSeparator : FoundLine{lastSeparatorLine, separatorOffset};
  }
};

// What the scan looks for besides the last separator line.
struct ScanFor {
  std::size_t remember = 0;  // the last separator lines, for a list
  bool countCalls = false;   // the separator lines, for a check's survey
  int node = 0;              // the node whose last call is copied, 1 to 8
};

// Scan pass: finds the last separator line of the caller log, read from its
// start to its end through `lines`, which the copy pass then reads again: a
// buffer of lines at a time, keeping no line.
// For a list (remember > 0) it also remembers the last `remember`
// separator lines, and for that takes the last stretch of the log (what
// was left of its size at the open, less than two buffers) a line at a
// time; before it, the last separator of each buffer. With countCalls, as
// a check asks for its survey, it takes every line one at a time and counts
// the separator lines. With a node, it finds that node's last call too:
// after each buffer of lines it passes, it judges their calls from the last
// back as far as it takes to find that node's latest (see NodeCall), and
// the call still open at their end with the next; in a check, which takes
// every line one at a time, every call as it comes.
CallerLogScan findLastSeparator(LineReader& lines, const ScanFor& what = {});

// What a check tells of the caller log that its passes read: the line ends,
// once the copy pass has it open, and the lines and calls (separator lines)
// the scan counted, as far as it read.
struct LogSurvey {
  std::optional<LineEnds> ends;
  bool counted = false;
  std::uint64_t lines = 0;
  std::uint64_t calls = 0;
};

// Where the copy pass puts the lines of the last call, as it reads them:
// the run's work file, or the parse of each line that a check makes in its
// place (run/work_file.h). The copy pass calls start before the first line
// of the call, add with each line, flush before it reads the log further
// where that may wait for more, and finish after the last line.
class CallSink {
 public:
  virtual void start() = 0;
  virtual void add(std::string_view line) = 0;
  virtual void flush() = 0;
  virtual void finish() = 0;

 protected:
  CallSink() = default;
  CallSink(const CallSink&) = default;
  CallSink& operator=(const CallSink&) = default;
  ~CallSink() = default;
};

// Copy pass: reads the log the scan read again, through the same `lines`,
// so that a log the BBS rotated in between (renamed away, a new one made
// under its name) is still the one read; and reads the call it copies (the
// log's last, or with a node that node's last) from its separator line on,
// reading at that line's offset, not the lines before it. First it makes
// sure that the log is still the one scanned: no shorter than the scan read
// it, with the bytes before that line as the scan found them, and a
// separator line where the scan found that line. Then it hands each line
// after it to the sink: the lines up to the end of the log, or up to the
// next separator line, which opens another call: with a node, a later call
// of any node; without, a call another node added since the scan, left for
// that call's own run. Returns the number of lines handed over, and closes
// the log. Fails when no line of the call follows that line or there is
// none, or with a node, when no call is that node's (the sink then has
// nothing but its start), and on a line longer than kMaxCallLine, before
// the sink gets it. When the log is not the one scanned (the BBS cut it or
// wrote it anew in the same file in between), returns nothing, and has
// neither handed over a line nor noted anything in the survey. A change
// further before that line than the bytes it looks at is not seen.
// With a list (recent->most > 0), the list's calls are read too: from the
// earliest separator line the scan remembers (from where the scan says to
// read for that one) up to the log's last call and with it, one line at a
// time, to the list as they are read (see RecentCalls), together with the
// call copied where that is the last; those separator lines too must be
// where the scan found them. Where those calls hold fewer that count than
// the list asks for, it looks for the rest among the calls before them,
// from the log's start, however far back they lie.
std::optional<std::uint64_t> copyLastCall(LineReader& lines, const CallerLogScan& scan,
                                          CallSink& sink, RecentCalls* recent = nullptr,
                                          LogSurvey* survey = nullptr);

// The failure when the log changed between the two passes, and again
// between the two passes made anew.
[[noreturn]] void failChangingLog(const FileName& log);

}  // namespace zemvar

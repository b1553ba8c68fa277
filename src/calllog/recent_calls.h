#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/record.h"
#include "platform/line_reader.h"

namespace zemvar {

// How many of the last separator lines the scan remembers for a list of
// `most` calls: room for three left out beside each listed one.
inline std::size_t separatorsToRemember(std::size_t most) { return 4 * most + 16; }

// Why a call of the log is not in the recent-callers list.
enum class LeftOut {
  inProgress,  // the log ends before its logoff line: still going on, or cut off
  cutOff,      // the next call begins before its logoff line
  sysop,       // the sysop's own call, which line 5 of zemvar.cfg skips
  unreadable,  // a line of it fails, as it would fail a run as the last call
};

// A call that the list holds: the number of the separator line it follows,
// and the call parsed and completed for output.
struct ListedCall {
  std::uint64_t separatorLine = 0;
  LastCallerRecord record;
};

// The line that makes a call unreadable, and why: longer than a line of a
// call may be (tooLong), or refused by the parse, which would refuse it so
// in the last call; the reason as tooLongForACall or parseCallLine gives it.
struct CallLineFailure {
  std::uint64_t line = 0;
  bool tooLong = false;
  std::string reason;
};

// A call that the list leaves out, and why.
struct LeftOutCall {
  std::uint64_t separatorLine = 0;
  LeftOut why = LeftOut::inProgress;
  LastCallerRecord record;                 // as far as it was parsed
  std::optional<CallLineFailure> failure;  // for an unreadable call
};

// A call as the list reads it: the separator line it follows, and what
// its lines gave so far.
struct ListCall {
  std::uint64_t line = 0;
  LastCallerRecord record;
  bool loggedOff = false;
  std::optional<CallLineFailure> failure;
};

// The last completed calls of the log, gathered as the copy pass reads the
// calls after the earliest separator line the scan remembers: each call is
// parsed as the run parses the last one, in memory, and only the last
// `most` completed calls are kept, with the calls left out after the
// oldest of them (while fewer than `most` are found, those since the first
// call read), at most separatorsToRemember(most) of those, so that what is
// held stays bounded whatever the log holds. Where those calls hold fewer
// than `most` that count and the log has calls before them, the copy pass
// looks for the rest from the log's start (see EarlierCalls) and reads the
// calls again from the first it needs.
struct RecentCalls {
  std::size_t most = 0;              // how many calls the list holds; 0: no list
  std::string sysopName;             // the sysop rule's name, line 2 of zemvar.cfg
  bool skipSysop = false;            // line 5 says N: the sysop's calls are left out
  std::deque<ListedCall> listed;     // oldest first
  std::deque<LeftOutCall> leftOut;   // oldest first
  std::uint64_t leftOutDropped = 0;  // left out, and too many to be kept
  std::uint64_t droppedUpTo = 0;     // the newest of those
  std::uint64_t firstLine = 0;       // the first separator line read; 0: none
  // Whether the log may have calls before firstLine, which were not read.
  bool earlierUnread = false;
  // The separator line before which the copy pass looked for more calls
  // from the log's start, as the calls from there on held too few; 0: it
  // did not.
  std::uint64_t searchedBefore = 0;

  bool reading = false;
  ListCall call;  // the call being read
  std::string quoted;
};

// Starts afresh, as for a new copy pass, keeping what the list is for.
void clearCalls(RecentCalls& calls);

// A call begins after separator line `separatorLine`; the one before ends
// there, cut off by it.
void beginCall(RecentCalls& calls, std::uint64_t separatorLine);

// A line of the call being read, line number `number` of the log.
void addCallLine(RecentCalls& calls, std::uint64_t number, std::string_view line);

// The call being read ends: at the end of the log (atLogEnd), or cut off by
// a call that another node began since the scan.
void endCall(RecentCalls& calls, bool atLogEnd);

// A look for the calls that count before the first separator line a list
// read, from the log's start: each call is judged by its logoff lines
// alone, which alone give the name the sysop rule looks at and alone can
// fail the parse, so that few lines are parsed; of the last `wanted` calls
// that count, only their separator lines are kept, from which the list's
// calls are then read again whole.
struct EarlierCalls {
  // A call that counts: its separator line, and how many calls came before
  // it.
  struct Counting {
    FoundLine separator;
    std::uint64_t callsBefore = 0;
  };

  std::size_t wanted = 0;
  std::string sysopName;
  bool skipSysop = false;
  std::deque<Counting> counting;  // the last `wanted` that count, oldest first
  std::uint64_t calls = 0;        // the calls met

  bool reading = false;
  FoundLine separator;  // of the call being read
  ListCall call;
  std::string quoted;
};

// The look for as many calls as the list lacks.
EarlierCalls earlierCallsFor(const RecentCalls& calls);

// A call begins at `separator`; the one before ends there.
void beginEarlierCall(EarlierCalls& calls, FoundLine separator);

// A line of the call being read, line number `number` of the log.
void addEarlierLine(EarlierCalls& calls, std::uint64_t number, std::string_view line);

// The call being read ends, cut off by the first call the list read.
void endEarlierCall(EarlierCalls& calls);

// The calls the list holds, newest first, each completed for output.
std::vector<LastCallerRecord> newestFirst(const RecentCalls& calls);

}  // namespace zemvar

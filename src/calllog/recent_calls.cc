/*
 * Sorts the calls of a log, fed in line by line, into the newest ones to list and those left out,
 * each with its reason. beginCall opens a call, addCallLine parses its lines into the record, and
 * endCall files the result; all state between them lives in the caller's RecentCalls.
 */
#include "calllog/recent_calls.h"

#include <algorithm>
#include <iterator>

#include "calllog/parse.h"
#include "calllog/text.h"
#include "platform/failure.h"
#include "platform/line_reader.h"

namespace zemvar {
namespace {

// What makes a call complete: a line that holds the logoff phrase.
constexpr std::string_view kLogoffPhrase = "logged off at";
// A call's lines must fit the work file between two quotes, as the last
// call's do.
constexpr std::size_t kMaxCallLine = kMaxLineLength - 2;

void keepLeftOut(RecentCalls& calls, LeftOut why) {
  calls.leftOut.push_back({calls.line, why, calls.record, calls.failure.value_or("")});
  if (calls.leftOut.size() > separatorsToRemember(calls.most)) {
    // Noted before the entry goes, so that keepListed can tell when the dropped calls no longer
    // matter.
    calls.droppedUpTo = calls.leftOut.front().separatorLine;
    calls.leftOut.pop_front();
    ++calls.leftOutDropped;
  }
}

void keepListed(RecentCalls& calls) {
  calls.listed.push_back({calls.line, calls.record});
  if (calls.listed.size() <= calls.most) return;
  calls.listed.pop_front();
  // Only those left out after the oldest call listed still tell why the
  // list holds what it holds.
  const std::uint64_t oldest = calls.listed.front().separatorLine;
  while (!calls.leftOut.empty() && calls.leftOut.front().separatorLine < oldest)
    calls.leftOut.pop_front();
  if (calls.droppedUpTo < oldest) calls.leftOutDropped = 0;
}

}  // namespace

void clearCalls(RecentCalls& calls) {
  RecentCalls fresh;
  fresh.most = calls.most;
  fresh.sysopName = std::move(calls.sysopName);
  fresh.skipSysop = calls.skipSysop;
  calls = std::move(fresh);
}

void beginCall(RecentCalls& calls, std::uint64_t separatorLine) {
  // A new separator ends the open call; without a logoff line it counts as cut off, not as in
  // progress.
  if (calls.reading) endCall(calls, false);
  if (calls.firstLine == 0) calls.firstLine = separatorLine;
  calls.reading = true;
  calls.line = separatorLine;
  calls.record = {};
  calls.loggedOff = false;
  calls.failure.reset();
}

void addCallLine(RecentCalls& calls, std::uint64_t number, std::string_view line) {
  // After a failure the call's other lines are passed over, so the first failure is the one
  // reported.
  if (!calls.reading || calls.failure) return;
  if (line.size() > kMaxCallLine) {
    calls.failure = "line " + std::to_string(number) + " has " + std::to_string(line.size()) +
                    " characters, and a line of a call may have at most " +
                    std::to_string(kMaxCallLine);
    return;
  }
  // The parse counts positions from the line's end, closing quote included.
  calls.quoted.assign(1, '"').append(line).append(1, '"');
  calls.loggedOff |= contains(line, kLogoffPhrase);
  try {
    parseCallLine(calls.quoted, calls.record);
  } catch (const Failure& failure) {
    calls.failure = "line " + std::to_string(number) + " fails as it would fail the last call (" +
                    failure.what() + ")";
  }
}

void endCall(RecentCalls& calls, bool atLogEnd) {
  if (!calls.reading) return;
  calls.reading = false;
  completeForOutput(calls.record);
  // A failure outranks a missing logoff, and the sysop test comes last, so an unfinished sysop
  // call is filed as unfinished.
  if (calls.failure)
    keepLeftOut(calls, LeftOut::unreadable);
  else if (!calls.loggedOff)
    keepLeftOut(calls, atLogEnd ? LeftOut::inProgress : LeftOut::cutOff);
  else if (calls.skipSysop && isSysopCall(calls.record, calls.sysopName))
    keepLeftOut(calls, LeftOut::sysop);
  else
    keepListed(calls);
}

std::vector<LastCallerRecord> newestFirst(const RecentCalls& calls) {
  std::vector<LastCallerRecord> records;
  records.reserve(calls.listed.size());
  std::transform(calls.listed.rbegin(), calls.listed.rend(), std::back_inserter(records),
                 [](const ListedCall& call) { return call.record; });
  return records;
}

}  // namespace zemvar

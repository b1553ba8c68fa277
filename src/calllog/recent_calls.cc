#include "calllog/recent_calls.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "calllog/parse.h"
#include "calllog/text.h"

namespace zemvar {
namespace {

// A line of the call, line number `number` of the log, in double quotes as
// the last call's lines are parsed; where `whole` is false, only the name
// of a logoff line.
void addLine(ListCall& call, std::uint64_t number, std::string_view line, std::string& quoted,
             bool whole) {
  if (call.failure) return;
  // The same lines as the last call's: each must fit between two quotes.
  if (line.size() > kMaxCallLine) {
    call.failure = {number, true, tooLongForACall(number, line.size())};
    return;
  }
  const bool logoff = contains(line, kLogoffPhrase);
  call.loggedOff |= logoff;
  if (!whole && !logoff) return;
  quoted.assign(1, '"').append(line).append(1, '"');
  if (std::optional<std::string> refused =
          whole ? parseCallLine(quoted, call.record) : parseCallerName(quoted, call.record))
    call.failure = {number, false, std::move(*refused)};
}

// Why the list leaves out a call that ended (at the end of the log, or cut
// off by the next call), or nothing where it counts.
std::optional<LeftOut> leftOutWhy(const ListCall& call, bool atLogEnd, bool skipSysop,
                                  std::string_view sysopName) {
  if (call.failure) return LeftOut::unreadable;
  if (!call.loggedOff) return atLogEnd ? LeftOut::inProgress : LeftOut::cutOff;
  if (skipSysop && isSysopCall(call.record, sysopName)) return LeftOut::sysop;
  return std::nullopt;
}

void keepLeftOut(RecentCalls& calls, LeftOut why) {
  calls.leftOut.push_back({calls.call.line, why, calls.call.record, calls.call.failure});
  if (calls.leftOut.size() > separatorsToRemember(calls.most)) {
    calls.droppedUpTo = calls.leftOut.front().separatorLine;
    calls.leftOut.pop_front();
    ++calls.leftOutDropped;
  }
}

void keepListed(RecentCalls& calls) {
  calls.listed.push_back({calls.call.line, calls.call.record});
  if (calls.listed.size() < calls.most) return;
  if (calls.listed.size() > calls.most) calls.listed.pop_front();
  // Once the list is full, only those left out after the oldest call listed
  // still tell why the list holds what it holds.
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
  if (calls.reading) endCall(calls, false);
  if (calls.firstLine == 0) calls.firstLine = separatorLine;
  calls.reading = true;
  calls.call = {};
  calls.call.line = separatorLine;
}

void addCallLine(RecentCalls& calls, std::uint64_t number, std::string_view line) {
  if (calls.reading) addLine(calls.call, number, line, calls.quoted, true);
}

void endCall(RecentCalls& calls, bool atLogEnd) {
  if (!calls.reading) return;
  calls.reading = false;
  completeForOutput(calls.call.record);
  if (std::optional<LeftOut> why =
          leftOutWhy(calls.call, atLogEnd, calls.skipSysop, calls.sysopName))
    keepLeftOut(calls, *why);
  else
    keepListed(calls);
}

EarlierCalls earlierCallsFor(const RecentCalls& calls) {
  EarlierCalls earlier;
  earlier.wanted = calls.most - std::min(calls.most, calls.listed.size());
  earlier.sysopName = calls.sysopName;
  earlier.skipSysop = calls.skipSysop;
  return earlier;
}

void beginEarlierCall(EarlierCalls& calls, FoundLine separator) {
  if (calls.reading) endEarlierCall(calls);
  calls.reading = true;
  calls.separator = separator;
  calls.call = {};
}

void addEarlierLine(EarlierCalls& calls, std::uint64_t number, std::string_view line) {
  if (calls.reading) addLine(calls.call, number, line, calls.quoted, false);
}

void endEarlierCall(EarlierCalls& calls) {
  if (!calls.reading) return;
  calls.reading = false;
  if (!leftOutWhy(calls.call, false, calls.skipSysop, calls.sysopName)) {
    calls.counting.push_back({calls.separator, calls.calls});
    if (calls.counting.size() > calls.wanted) calls.counting.pop_front();
  }
  ++calls.calls;
}

std::vector<LastCallerRecord> newestFirst(const RecentCalls& calls) {
  std::vector<LastCallerRecord> records;
  records.reserve(calls.listed.size());
  std::transform(calls.listed.rbegin(), calls.listed.rend(), std::back_inserter(records),
                 [](const ListedCall& call) { return call.record; });
  return records;
}

}  // namespace zemvar

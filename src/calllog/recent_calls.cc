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

void keepLeftOut(RecentCalls& calls, LeftOut why) {
  calls.leftOut.push_back({calls.line, why, calls.record, calls.failure});
  if (calls.leftOut.size() > separatorsToRemember(calls.most)) {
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
  if (calls.reading) endCall(calls, false);
  if (calls.firstLine == 0) calls.firstLine = separatorLine;
  calls.reading = true;
  calls.line = separatorLine;
  calls.record = {};
  calls.loggedOff = false;
  calls.failure.reset();
}

void addCallLine(RecentCalls& calls, std::uint64_t number, std::string_view line) {
  if (!calls.reading || calls.failure) return;
  // The same lines as the last call's: each must fit between two quotes.
  if (line.size() > kMaxCallLine) {
    calls.failure = {number, true, tooLongForACall(number, line.size())};
    return;
  }
  calls.quoted.assign(1, '"').append(line).append(1, '"');
  calls.loggedOff |= contains(line, kLogoffPhrase);
  if (std::optional<std::string> refused = parseCallLine(calls.quoted, calls.record))
    calls.failure = {number, false, std::move(*refused)};
}

void endCall(RecentCalls& calls, bool atLogEnd) {
  if (!calls.reading) return;
  calls.reading = false;
  completeForOutput(calls.record);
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

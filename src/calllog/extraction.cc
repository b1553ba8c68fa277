#include "calllog/extraction.h"

#include <algorithm>
#include <string>

#include "calllog/parse.h"
#include "calllog/text.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/line_scan.h"

namespace zemvar {
namespace {

// What a line that opens a call begins with.
constexpr std::string_view kSeparator = "*****";
// How many bytes before the separator line of the call to copy the scan
// notes, for the copy pass to tell the log it scanned from one written anew
// in the same file: a log of calls of the same lengths under other names has a
// separator line there too, but not the same call before it.
constexpr std::size_t kBeforeSeparator = 4096;

// The bytes of the log just before offset, kBeforeSeparator of them where
// it has as many.
std::string bytesBefore(const LineReader& log, std::uint64_t offset) {
  const std::uint64_t from = offset - std::min<std::uint64_t>(offset, kBeforeSeparator);
  std::string bytes(offset - from, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n =
        readSomeAt(log.file(), bytes.data() + got, bytes.size() - got, from + got, log.name());
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// Whether the log is still the one the scan read, as far as the copy pass
// looks: as long as the scan read it, and the same just before the
// separator line of the call it copies. A log cut short or written anew in
// the same file rarely is.
bool stillAsScanned(const LineReader& log, const CallerLogScan& scan) {
  return stampOf(log.file(), log.name()).size >= scan.log.size &&
         bytesBefore(log, scan.copied().offset) == scan.before;
}

// Whether the line the log read last is the separator line the scan found
// at `separator`: a separator line at the offset where the scan found it.
bool isScannedSeparator(const LineReader& log, std::string_view line, FoundLine separator) {
  return isSeparatorLine(line) && log.lineNumber() == separator.number &&
         log.lineOffset() == separator.offset;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text holds the prefix and right after it node `node`'s digit,
// with no further digit after that.
bool namesNode(std::string_view text, std::string_view prefix, int node) {
  const char digit = static_cast<char>('0' + node);
  for (std::size_t at = text.find(prefix); at != std::string_view::npos;
       at = text.find(prefix, at + 1)) {
    const std::size_t after = at + prefix.size();
    if (after < text.size() && text[after] == digit &&
        (after + 1 == text.size() || !isDigit(text[after + 1])))
      return true;
  }
  return false;
}

// Whether a line of a call is a connect line: it holds "baud on Node " and
// a digit.
bool isConnectLine(std::string_view line) {
  for (std::size_t at = line.find(kNodeMark); at != std::string_view::npos;
       at = line.find(kNodeMark, at + 1)) {
    const std::size_t after = at + kNodeMark.size();
    if (after < line.size() && isDigit(line[after])) return true;
  }
  return false;
}

// The raw bytes of a line as its text, NUL bytes dropped.
std::string_view withoutNuls(std::string_view raw, std::string& text) {
  if (raw.find('\0') == std::string_view::npos) return raw;
  text.assign(raw);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

// Adds raw lines of a call, whole lines after its separator line with
// their line ends, to what it tells of its node; as addNodeCallLine does
// with each, but where they hold no NUL byte all at once, as a phrase holds
// no line end.
void addNodeCallLines(NodeCall& call, std::string_view raw) {
  if (call.named) return;
  if (raw.find('\0') == std::string_view::npos) {
    call.named = namesNode(raw, kNodeMark, call.node);
    if (!call.connected) call.connected = isConnectLine(raw);
    return;
  }
  std::string text;
  for (std::string_view rest = raw; !rest.empty() && !call.named;) {
    const std::size_t start = lastLineStart(rest);
    addNodeCallLine(call, withoutNuls(rest.substr(start), text));
    rest = rest.substr(0, start);
  }
}

// A call that the node scan has met the separator line of and not yet the
// end: where it begins, and what its lines tell so far.
struct OpenCall {
  // Read through std::optional, where cppcheck does not see them.
  // cppcheck-suppress unusedStructMember
  FoundLine separator;
  // cppcheck-suppress unusedStructMember
  NodeCall call;
};

// After each skipLines of a node's scan: the calls among the lines it
// passed (whose last separator line is `marked`, number 0: none), looked
// at from the last back only as far as it takes to find the latest of the
// node's calls that ended there; the call open at their end, which `open`
// becomes, and the one open before, which the first of them ends. So the
// scan finds the node's last call exactly whatever lies after it, and
// where the node's calls are frequent, looks at few calls of each buffer.
void judgePassed(const LineReader& lines, FoundLine marked, std::optional<OpenCall>& open,
                 CallerLogScan& scan) {
  const std::string_view passed = lines.passed();
  if (marked.number == 0) {
    if (open) addNodeCallLines(open->call, passed);
    return;
  }
  std::optional<OpenCall> last;
  std::string text;
  std::uint64_t number = lines.lineNumber();  // of the line that ends at `at`
  std::size_t callEnd = passed.size();        // of the call after that line
  for (std::size_t at = passed.size(); at > 0; --number) {
    const std::size_t start = lastLineStart(passed.substr(0, at));
    const std::string_view line = passed.substr(start, at - start);
    if (lineBeginsWith(line, kSeparator)) {
      NodeCall call = nodeCallAt(scan.node, withoutNuls(line, text));
      addNodeCallLines(call, passed.substr(at, callEnd - at));
      const FoundLine separator{number, lines.passedOffset(start)};
      if (!last) {
        last = OpenCall{separator, call};
      } else if (isNodesCall(call)) {
        scan.nodeSeparator = separator;
        open = last;
        return;
      }
      callEnd = start;
    }
    at = start;
  }
  // The lines before the first separator line end the call open before.
  if (open) {
    addNodeCallLines(open->call, passed.substr(0, callEnd));
    if (isNodesCall(open->call)) scan.nodeSeparator = open->separator;
  }
  open = last;
}

// The scan's note of a separator line it found: the last so far, counted
// where it counts them, and for a list remembered, with the line the copy
// pass reads from to meet it.
void noteSeparator(CallerLogScan& scan, FoundLine separator, FoundLine readFrom,
                   std::size_t remember) {
  if (scan.calls.has_value()) ++*scan.calls;
  scan.lastSeparatorLine = separator.number;
  scan.separatorOffset = separator.offset;
  if (remember == 0) return;
  scan.recent.push_back({separator, readFrom});
  if (scan.recent.size() > remember) {
    scan.recent.pop_front();
    scan.earlierSeparators = true;
  }
}

// The scan for a node in a check, which takes every line one at a time
// anyway: every line read and every call judged (see NodeCall), each
// separator line noted as it comes, and whether the last call has its
// logoff line.
void scanJudgingEveryCall(LineReader& lines, CallerLogScan& scan, std::size_t remember) {
  std::optional<NodeCall> call;
  FoundLine separator;
  auto judged = [&] {
    if (call && isNodesCall(*call)) scan.nodeSeparator = separator;
  };
  while (!lines.atEnd()) {
    pollBreak();
    std::string_view line = lines.readLine();
    if (!isSeparatorLine(line)) {
      if (call) addNodeCallLine(*call, line);
      continue;
    }
    judged();
    separator = {lines.lineNumber(), lines.lineOffset()};
    noteSeparator(scan, separator, separator, remember);
    call = nodeCallAt(scan.node, line);
  }
  judged();
  scan.lastLoggedOff = call && call->loggedOff;
}

// Reads the calls from line `from` on up to the last call, a line at a time,
// into the list: from where the scan says to read for the earliest
// separator line it remembers, or from a separator line before. False when
// that separator line is no longer the one the scan found there, or the log
// ends before the last call: the log is not the one scanned.
bool readEarlierCalls(LineReader& log, FoundLine from, const CallerLogScan& scan,
                      RecentCalls& recent) {
  const FoundLine first = scan.recent.front().line;
  log.seek(from);
  while (log.lineNumber() + 1 < scan.lastSeparatorLine) {
    if (log.atEnd()) return false;
    pollBreak();
    std::string_view line = log.readLine();
    const std::uint64_t number = log.lineNumber();
    if (!isSeparatorLine(line)) {
      if (number == first.number) return false;
      addCallLine(recent, number, line);
      continue;
    }
    if (number == first.number && log.lineOffset() != first.offset) return false;
    beginCall(recent, number);
  }
  return true;
}

// The scan for a list: as findLastSeparator's own, and each separator line
// found remembered, the last `remember` of them. Far from the end of the log
// it passes a buffer at a time, which gives only the last separator line of
// each buffer; in the last stretch (what was left of its size at the open,
// less than two buffers), a line at a time gives every one. In between, in
// as many bytes as twice `remember` calls seem to take, it passes a step of
// lines at a time: half as many lines as lay between the last two separator
// lines found, at least kMinStepLines, so that a step seldom holds more than
// one call and the remembered ones reach back little further than the last
// `remember` calls, however long they are. How long a call seems comes from
// the lines after the last separator line of each buffer passed, about half
// a call where a buffer holds several; calls longer than that are about one
// to a buffer, which the buffers then remember closely enough. Where it
// counts the calls, it takes every line one at a time.
void scanRemembering(LineReader& lines, CallerLogScan& scan, std::size_t remember,
                     std::optional<OpenCall>* open) {
  constexpr std::uint64_t kMinStepLines = 64;
  const std::uint64_t size = scan.log.size;
  double callLines = 0;
  std::uint64_t step = kMinStepLines;
  while (!lines.atEnd()) {
    pollBreak();
    const std::uint64_t left = size - std::min(size, lines.passedBytes());
    const bool oneByOne = scan.calls.has_value() || left <= 2 * kReadBufferSize;
    const double lineBytes = static_cast<double>(lines.passedBytes()) /
                             static_cast<double>(std::max<std::uint64_t>(lines.lineNumber(), 1));
    const bool stepwise =
        !oneByOne && static_cast<double>(left - 2 * kReadBufferSize) <=
                         2.0 * static_cast<double>(remember) * callLines * lineBytes;
    const std::uint64_t from = lines.lineNumber() + 1;
    const std::uint64_t fromByte = lines.passedBytes();
    FoundLine marked = lines.skipLines(oneByOne   ? from
                                       : stepwise ? from - 1 + step
                                                  : UINT64_MAX,
                                       kSeparator);
    if (open) judgePassed(lines, marked, *open, scan);
    if (marked.number == 0) continue;
    if (scan.lastSeparatorLine != 0)
      step = std::max(kMinStepLines, (marked.number - scan.lastSeparatorLine) / 2);
    if (!stepwise && !oneByOne && lines.passedBytes() - fromByte >= kReadBufferSize / 2) {
      const auto seen = static_cast<double>(2 * (lines.lineNumber() - marked.number) + 1);
      callLines = callLines == 0 ? seen : (7 * callLines + seen) / 8;
    }
    noteSeparator(scan, marked, oneByOne ? marked : FoundLine{from, fromByte}, remember);
  }
}

// The failure when the log, read to its end or to the separator line of
// another call (nextCall), held no line after the separator line of the
// call to copy, or there is none: with a node, none of that node's.
[[noreturn]] void failNoCall(const LineReader& log, const CallerLogScan& scan, bool nextCall) {
  const std::uint64_t lastSeparatorLine = scan.lastSeparatorLine;
  const std::string node = std::to_string(scan.node);
  std::string reason;
  if (scan.lines == 0)
    reason = "it has no lines";
  else if (lastSeparatorLine == 0)
    reason = "no line starts with \"*****\"";
  else if (scan.node != 0 && scan.nodeSeparator.number == 0)
    reason = "none of its calls is node " + node + "'s: no line of a call holds \"baud on Node " +
             node + "\", and no call without a connect line has \"Node " + node +
             "\" in its line starting with \"*****\"";
  else if (scan.node != 0)
    reason = "its last call of node " + node + ", after line " +
             std::to_string(scan.nodeSeparator.number) + ", has no lines";
  else if (nextCall)
    reason = "its last line starting with \"*****\" was line " + std::to_string(lastSeparatorLine) +
             " when it was searched, and the next line, added since, starts another call";
  else
    reason = "its last line starting with \"*****\" is line " + std::to_string(lastSeparatorLine) +
             ", and no line follows it";
  failFile(scan.node != 0 ? "find node " + node + "'s last call in" : "find the last call in",
           log.name(), reason + log.lineEndHint());
}

}  // namespace

bool isSeparatorLine(std::string_view line) { return line.substr(0, 5) == kSeparator; }

NodeCall nodeCallAt(int node, std::string_view line) {
  NodeCall call;
  call.node = node;
  call.separatorNames = namesNode(line, "Node ", node);
  return call;
}

void addNodeCallLine(NodeCall& call, std::string_view line) {
  if (!call.named) call.named = namesNode(line, kNodeMark, call.node);
  if (!call.connected) call.connected = isConnectLine(line);
  if (!call.loggedOff) call.loggedOff = contains(line, kLogoffPhrase);
}

void failChangingLog(const FileName& log) {
  failFile("read", log,
           "it was replaced or cut short while it was read, and again after a new search");
}

CallerLogScan findLastSeparator(LineReader& lines, const ScanFor& what) {
  CallerLogScan scan;
  // Taken as the reader opened the log, where it did: nothing was read since.
  scan.log = lines.opened() ? *lines.opened() : stampOf(lines.file(), lines.name());
  scan.node = what.node;
  if (what.countCalls) scan.calls = 0;
  // With a node, the call open as the scan goes: the node's last call is
  // that one or the last found before it.
  std::optional<OpenCall> open;
  const bool judging = what.node != 0 && !what.countCalls;
  if (what.node != 0 && what.countCalls)
    scanJudgingEveryCall(lines, scan, what.remember);
  else if (what.remember > 0)
    scanRemembering(lines, scan, what.remember, judging ? &open : nullptr);
  while (!lines.atEnd()) {
    pollBreak();
    FoundLine marked =
        lines.skipLines(what.countCalls ? lines.lineNumber() + 1 : UINT64_MAX, kSeparator);
    if (judging) judgePassed(lines, marked, open, scan);
    if (marked.number != 0) noteSeparator(scan, marked, marked, 0);
  }
  if (open && isNodesCall(open->call)) scan.nodeSeparator = open->separator;
  scan.lines = lines.lineNumber();
  // Not the size the file has by now, which may hold more than was read.
  scan.log.size = lines.bytesRead();
  if (scan.copied().number != 0) scan.before = bytesBefore(lines, scan.copied().offset);
  return scan;
}

namespace {

// Reads the lines of a call after its separator line, which the log read
// last: to the sink, where there is one, and to the list, where there is
// one; up to the end of the log or to the next separator line (nextCall).
// Returns how many.
std::uint64_t readCall(LineReader& lines, CallSink* sink, RecentCalls* recent, bool& nextCall) {
  std::uint64_t read = 0;
  nextCall = false;
  for (;;) {
    // Each line is out before the program can wait for more of the log.
    if (sink && !lines.lineInBuffer()) sink->flush();
    if (lines.atEnd()) break;
    pollBreak();
    std::string_view line = lines.readLine();
    pollBreak();
    nextCall = isSeparatorLine(line);
    if (nextCall) break;
    if (sink && line.size() > kMaxCallLine)
      failFile("copy the last call of", lines.name(),
               tooLongForACall(lines.lineNumber(), line.size()));
    if (sink) sink->add(line);
    if (recent) addCallLine(*recent, lines.lineNumber(), line);
    ++read;
  }
  return read;
}

// Reads the list's calls up to the log's last separator line, and that
// line, from `from` on: false where a separator line is not where the scan
// found it, or the log ends before: the log is not the one scanned.
bool readListUpToLastCall(LineReader& lines, FoundLine from, const CallerLogScan& scan,
                          RecentCalls& recent) {
  const FoundLine last{scan.lastSeparatorLine, scan.separatorOffset};
  if (from.number < last.number) {
    if (!readEarlierCalls(lines, from, scan, recent)) return false;
  } else {
    lines.seek(last);
  }
  pollBreak();
  if (lines.atEnd() || !isScannedSeparator(lines, lines.readLine(), last)) return false;
  recent.earlierUnread = scan.earlierSeparators;
  beginCall(recent, last.number);
  return true;
}

// Ends the list's last call, and with it the list. Where the calls read
// hold fewer that count than the list asks for and the log has calls
// before them, looks for the rest from the log's start (see EarlierCalls),
// and reads the list again from the first call it needs, the last call
// aside: that one is kept as it was read, with the call copied where that
// is the one, whatever the log has gained since. False where the log is
// not the one scanned.
bool endList(LineReader& lines, const CallerLogScan& scan, RecentCalls& recent, bool atLogEnd) {
  const ListCall last = recent.call;
  endCall(recent, atLogEnd);
  if (!recent.earlierUnread || recent.listed.size() >= recent.most) return true;
  EarlierCalls earlier = earlierCallsFor(recent);
  const std::uint64_t firstRead = recent.firstLine;
  lines.seek({1, 0});
  while (lines.lineNumber() + 1 < firstRead) {
    if (lines.atEnd()) return false;
    pollBreak();
    std::string_view line = lines.readLine();
    if (isSeparatorLine(line))
      beginEarlierCall(earlier, {lines.lineNumber(), lines.lineOffset()});
    else
      addEarlierLine(earlier, lines.lineNumber(), line);
  }
  endEarlierCall(earlier);
  // The calls before the first one found that counts: none of them counts
  // where the list still holds fewer than it asks for, and they are then
  // left out after the calls it kept, too many to be kept.
  std::uint64_t leftOutBefore = earlier.calls;
  if (!earlier.counting.empty()) {
    leftOutBefore = earlier.counting.front().callsBefore;
    clearCalls(recent);
    if (!readListUpToLastCall(lines, earlier.counting.front().separator, scan, recent))
      return false;
    recent.call = last;
    endCall(recent, atLogEnd);
  }
  if (recent.listed.size() < recent.most) recent.leftOutDropped += leftOutBefore;
  recent.earlierUnread = false;
  recent.searchedBefore = firstRead;
  return true;
}

}  // namespace

std::optional<std::uint64_t> copyLastCall(LineReader& lines, const CallerLogScan& scan,
                                          CallSink& sink, RecentCalls* recent, LogSurvey* survey) {
  if (recent && recent->most == 0) recent = nullptr;
  if (recent) clearCalls(*recent);
  if (!stillAsScanned(lines, scan)) return std::nullopt;
  if (survey) *survey = {lines.lineEnds(), true, scan.lines, scan.calls.value_or(0)};
  // A log that is not the scanned one after all has nothing noted of it.
  auto changed = [&]() -> std::optional<std::uint64_t> {
    if (survey) *survey = {};
    if (recent) clearCalls(*recent);
    return std::nullopt;
  };
  const FoundLine copiedFrom = scan.copied();
  if (copiedFrom.number == 0) failNoCall(lines, scan, false);

  bool nextCall = false;
  // The list ends with the log's last call: read with the call copied where
  // that is the one, else on its own first.
  const bool listWithCall = recent && copiedFrom.number == scan.lastSeparatorLine;
  if (recent && !readListUpToLastCall(lines, scan.recent.front().readFrom, scan, *recent))
    return changed();
  if (recent && !listWithCall) {
    readCall(lines, nullptr, recent, nextCall);
    if (!endList(lines, scan, *recent, !nextCall)) return changed();
  }
  if (!listWithCall) {
    lines.seek(copiedFrom);
    pollBreak();
    if (lines.atEnd() || !isScannedSeparator(lines, lines.readLine(), copiedFrom)) return changed();
  }

  sink.start();
  const std::uint64_t copied = readCall(lines, &sink, listWithCall ? recent : nullptr, nextCall);
  if (copied == 0) failNoCall(lines, scan, nextCall);
  sink.finish();
  if (listWithCall && !endList(lines, scan, *recent, !nextCall)) return changed();
  lines.close();
  return copied;
}

}  // namespace zemvar

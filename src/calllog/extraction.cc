#include "calllog/extraction.h"

#include <algorithm>
#include <string>

#include "calllog/parse.h"
#include "platform/failure.h"
#include "platform/interrupt.h"

namespace zemvar {
namespace {

// What a line that opens a call begins with.
constexpr std::string_view kSeparator = "*****";
// How many bytes before the last separator line the scan notes, for the
// copy pass to tell the log it scanned from one written anew in the same
// file: a log of calls of the same lengths under other names has a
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
// looks: as long as the scan read it, and the same just before its last
// separator line. A log cut short or written anew in the same file rarely
// is.
bool stillAsScanned(const LineReader& log, const CallerLogScan& scan) {
  return stampOf(log.file(), log.name()).size >= scan.log.size &&
         bytesBefore(log, scan.separatorOffset) == scan.before;
}

// Whether the line the log read last, line lastSeparatorLine, is the
// separator the scan found: a separator line at the offset where the scan
// found it.
bool isScannedSeparator(const LineReader& log, std::string_view line, const CallerLogScan& scan) {
  return isSeparatorLine(line) && log.lineOffset() == scan.separatorOffset;
}

// Reads the calls from the earliest separator line the scan remembers up to
// the last call, a line at a time from where the scan says to, into the
// list. False when that separator line is no longer the one the scan found
// there, or the log ends before the last call: the log is not the one
// scanned.
bool readEarlierCalls(LineReader& log, const CallerLogScan& scan, RecentCalls& recent) {
  const RememberedSeparator& first = scan.recent.front();
  log.seek(first.readFrom);
  while (log.lineNumber() + 1 < scan.lastSeparatorLine) {
    if (log.atEnd()) return false;
    pollBreak();
    std::string_view line = log.readLine();
    const std::uint64_t number = log.lineNumber();
    if (!isSeparatorLine(line)) {
      if (number == first.line.number) return false;
      addCallLine(recent, number, line);
      continue;
    }
    if (number == first.line.number && log.lineOffset() != first.line.offset) return false;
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
void scanRemembering(LineReader& lines, CallerLogScan& scan, std::size_t remember) {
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
    if (marked.number == 0) continue;
    if (scan.calls.has_value()) ++*scan.calls;
    if (scan.lastSeparatorLine != 0)
      step = std::max(kMinStepLines, (marked.number - scan.lastSeparatorLine) / 2);
    if (!stepwise && !oneByOne && lines.passedBytes() - fromByte >= kReadBufferSize / 2) {
      const auto seen = static_cast<double>(2 * (lines.lineNumber() - marked.number) + 1);
      callLines = callLines == 0 ? seen : (7 * callLines + seen) / 8;
    }
    scan.lastSeparatorLine = marked.number;
    scan.separatorOffset = marked.offset;
    scan.recent.push_back({marked, oneByOne ? marked : FoundLine{from, fromByte}});
    if (scan.recent.size() > remember) {
      scan.recent.pop_front();
      scan.earlierSeparators = true;
    }
  }
}

// The failure when the log, read to its end or to the separator line of
// another call (nextCall), held no line after the scan's last separator
// line, or it has none.
[[noreturn]] void failNoCall(const LineReader& log, const CallerLogScan& scan, bool nextCall) {
  const std::uint64_t lastSeparatorLine = scan.lastSeparatorLine;
  std::string reason;
  if (nextCall)
    reason = "its last line starting with \"*****\" was line " + std::to_string(lastSeparatorLine) +
             " when it was searched, and the next line, added since, starts another call";
  else if (lastSeparatorLine > 0)
    reason = "its last line starting with \"*****\" is line " + std::to_string(lastSeparatorLine) +
             ", and no line follows it";
  else if (scan.lines == 0)
    reason = "it has no lines";
  else
    reason = "no line starts with \"*****\"";
  failFile("find the last call in", log.name(), reason + log.lineEndHint());
}

}  // namespace

bool isSeparatorLine(std::string_view line) { return line.substr(0, 5) == kSeparator; }

void failChangingLog(const FileName& log) {
  failFile("read", log,
           "it was replaced or cut short while it was read, and again after a new search");
}

CallerLogScan findLastSeparator(LineReader& lines, std::size_t remember, bool countCalls) {
  CallerLogScan scan;
  scan.log = stampOf(lines.file(), lines.name());
  if (countCalls) scan.calls = 0;
  if (remember > 0) scanRemembering(lines, scan, remember);
  while (!lines.atEnd()) {
    pollBreak();
    FoundLine marked =
        lines.skipLines(countCalls ? lines.lineNumber() + 1 : UINT64_MAX, kSeparator);
    if (marked.number == 0) continue;
    if (scan.calls.has_value()) ++*scan.calls;
    scan.lastSeparatorLine = marked.number;
    scan.separatorOffset = marked.offset;
  }
  scan.lines = lines.lineNumber();
  // Not the size the file has by now, which may hold more than was read.
  scan.log.size = lines.bytesRead();
  if (scan.lastSeparatorLine != 0) scan.before = bytesBefore(lines, scan.separatorOffset);
  return scan;
}

std::optional<std::uint64_t> copyLastCall(LineReader& lines, const CallerLogScan& scan,
                                          CallSink& sink, RecentCalls* recent, LogSurvey* survey) {
  if (recent && recent->most == 0) recent = nullptr;
  if (recent) clearCalls(*recent);
  const std::uint64_t lastSeparatorLine = scan.lastSeparatorLine;
  if (!stillAsScanned(lines, scan)) return std::nullopt;
  if (survey) *survey = {lines.lineEnds(), true, scan.lines, scan.calls.value_or(0)};
  // A log that is not the scanned one after all has nothing noted of it.
  auto changed = [&]() -> std::optional<std::uint64_t> {
    if (survey) *survey = {};
    if (recent) clearCalls(*recent);
    return std::nullopt;
  };
  if (lastSeparatorLine == 0) failNoCall(lines, scan, false);

  if (recent && !scan.recent.empty() && scan.recent.front().readFrom.number < lastSeparatorLine) {
    if (!readEarlierCalls(lines, scan, *recent)) return changed();
  } else {
    lines.seek({lastSeparatorLine, scan.separatorOffset});
  }
  pollBreak();
  if (lines.atEnd() || !isScannedSeparator(lines, lines.readLine(), scan)) return changed();
  if (recent) {
    recent->earlierUnread = scan.earlierSeparators;
    beginCall(*recent, lastSeparatorLine);
  }

  sink.start();
  std::uint64_t copied = 0;
  bool nextCall = false;
  for (;;) {
    // Each line is out before the program can wait for more of the log.
    if (!lines.lineInBuffer()) sink.flush();
    if (lines.atEnd()) break;
    pollBreak();
    std::string_view line = lines.readLine();
    pollBreak();
    nextCall = isSeparatorLine(line);
    if (nextCall) break;
    if (line.size() > kMaxCallLine)
      failFile("copy the last call of", lines.name(),
               tooLongForACall(lines.lineNumber(), line.size()));
    sink.add(line);
    if (recent) addCallLine(*recent, lines.lineNumber(), line);
    ++copied;
  }
  if (recent) endCall(*recent, !nextCall);
  if (copied == 0) failNoCall(lines, scan, nextCall);
  sink.finish();
  lines.close();
  return copied;
}

}  // namespace zemvar

#include "run/driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/recent_calls.h"
#include "calllog/record.h"
#include "console/display.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/run_files.h"
#include "platform/run_lock.h"
#include "platform/startup.h"
#include "run/config.h"
#include "run/outputs.h"
#include "run/work_file.h"

namespace zemvar {
namespace {

// The lock, taken at once where no other run holds it. A run that has to
// wait says so after kRunLockNotice, and where, since a silent wait of up
// to a minute looks like a hang: on its screen and, where that is no
// terminal (an event log), on standard output at once, as its screen is
// only written at its end; a check on standard error, as its report is all
// of standard output. A quiet one says so only on its screen, which no one
// sees.
DirectoryLock lockForRun(Mode mode, bool quiet, ConsolePort& console) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<DirectoryLock> lock = lockWorkingDirectoryBy(start + kRunLockNotice);
  if (lock) return std::move(*lock);
  const std::string where = workingDirectoryText();
  const std::string shown = workingDirectory().path.empty() ? "the working directory" : where;
  showLockWait(console, shown);
  if (!quiet && mode == Mode::check)
    (void)std::fprintf(stderr, "zemvar: waiting for another zemvar run in %s to end\n",
                       where.c_str());
  else if (!quiet && console.terminal() == kNoHandle)
    (void)writeStandardOutput("Waiting for another zemvar run in " + where + " to end\n");
  DirectoryLock held = lockWorkingDirectory(kRunLockLimit, start);
  clearLockWait(console, shown);
  return held;
}

// The replaced outputs, held for their replacement once no other program
// holds one so that it cannot be replaced (on Windows, a node that shows a
// bulletin to a caller sharing nothing but reading), so that both
// bulletins change or neither. A run that has to wait says so as it does
// for the lock; a break ends the wait, and after kHeldFileLimit it fails.
Holds holdForWriting(std::span<const Output> outputs, ConsolePort& console) {
  const auto start = std::chrono::steady_clock::now();
  Holds holds = holdReplaced(outputs, start + kRunLockNotice);
  if (!holds.busy) return holds;
  const std::string shown = inQuotes(holds.busy->opened());
  showHeldFileWait(console, shown);
  if (console.terminal() == kNoHandle)
    (void)writeStandardOutput("Waiting for another program to close " +
                              describeFileByName(*holds.busy) + "\n");
  holds = holdReplaced(outputs, start + kHeldFileLimit);
  clearHeldFileWait(console, shown);
  if (holds.busy) failFile("replace", *holds.busy, heldFor("another program", kHeldFileLimit));
  return holds;
}

// A failure a run would meet, noted among a check's problems. The same
// failure again (on Windows, a missing zemvar.cfg fails the lock and then
// its reading) is one problem.
void note(RunState& state, const std::optional<Failure>& failure) {
  if (!failure) return;
  const std::vector<Failure>& noted = state.problems;
  if (std::none_of(noted.begin(), noted.end(), [&](const Failure& problem) {
        return std::string_view(problem.what()) == failure->what();
      }))
    state.problems.push_back(*failure);
}

// What a look found: the end of a run, or a problem of a check.
void meet(Mode mode, RunState& state, const std::optional<Failure>& failure) {
  if (mode == Mode::run && failure) fail(*failure);
  note(state, failure);
}

// A step of a check that fails is found, and the check goes on; a run stops
// at its first failure. Returns whether the step passed.
template <typename Step>
bool passes(Mode mode, std::optional<Failure>& found, Step step) {
  if (mode == Mode::run) {
    step();
    return true;
  }
  found = findingOf(step);
  return !found;
}

// The same, the failure noted among the problems.
template <typename Step>
bool passes(Mode mode, RunState& state, Step step) {
  std::optional<Failure> found;
  const bool passed = passes(mode, found, step);
  note(state, found);
  return passed;
}

// Each name the run goes by, matched ignoring letter case once for the run
// (the state's files and outputs keep their matches), each folder read once
// for them all, and where each leads before the caller log is read: the
// run's own files (zemvar.cfg where it led as it was read), and in entries
// each output's entry.
OwnFiles matchNamesOf(RunState& state, std::string_view callerLogKey, const RunConfig& config,
                      std::vector<EntryLook>& entries) {
  EntryLook log, activityLog, work;
  std::vector<NameLookup> names = {
      {&state.log, callerLogKey, true, &log},
      {&state.activityLog, state.activityLog.path, false, &activityLog},
      {&state.work, state.work.path, false, &work}};
  std::vector<Output>& outputs = state.outputs;
  entries.resize(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i)
    names.push_back({&outputs[i].file, outputs[i].file.path, false, &entries[i]});
  matchNames(names);
  return {{state.log, log},
          ownConfig(config.entry),
          {state.activityLog, activityLog},
          {state.work, work},
          std::nullopt};
}

}  // namespace

void runSteps(const CommandLine& command, const Mode mode, ConsolePort& console, RunState& state) {
  showBanner(console);
  pollBreak();
  // Every file of the run is found from the directory it works in, so a
  // check that cannot enter it has nothing more to look at.
  if (!command.directory.empty()) {
    FileName folder = givenDirectoryFile(command.directory);
    folder.found = foundName(folder, folder.path);
    if (!passes(mode, state, [&] { enterDirectory(folder); })) return;
    pollBreak();
  }
  // The nodes of a BBS may end their calls at once: their runs take turns
  // in this directory, each holding the lock until its last write is done.
  passes(mode, state, [&] { state.lock = lockForRun(mode, command.quiet, console); });
  pollBreak();
  RunConfig config;
  passes(mode, state, [&] { readRunConfig(config, mode == Mode::check); });
  state.config = config;
  FileName& log = state.log;
  log = callerLogFile(command.callerLogName);
  std::vector<Output>& outputs = state.outputs;
  outputs = outputsOf(config, command);
  std::vector<EntryLook> entries;
  const OwnFiles own = matchNamesOf(state, command.callerLogKey, config, entries);
  if (!own.callerLog.entry.exists) log.hint = command.callerLogHint;
  // Each output that the lines read and the options name, refused where it
  // leads to a file the run must keep.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    outputs[i].refusal = refusalOf(outputs[i], entries[i], outputs, own);
    meet(mode, state, outputs[i].refusal);
  }
  // With a list, the copy pass gathers its calls too, by the sysop rule.
  const bool listAsked = std::any_of(outputs.begin(), outputs.end(), showsTheList);
  RecentCalls* recent = nullptr;
  if (listAsked) {
    recent = &state.recent;
    recent->most = command.recent;
    recent->sysopName = config.sysopName;
    recent->skipSysop = config.lines >= 5 && config.sysopBulletinsAnswer == Answer::no;
  }
  const ScanFor scanFor{.remember = listAsked ? separatorsToRemember(command.recent) : 0,
                        .countCalls = mode == Mode::check,
                        .node = command.node};

  pollBreak();
  CallerLogScan& scan = state.scan;
  // A run writes the last call to the work file; a check parses it as it
  // goes, and notes what a run would meet at the work file.
  std::optional<WorkFileSink> work;
  ParseSink parse;
  CallSink* sink = &parse;
  // The run matched the work file's name since it took the directory, so
  // what it found there still holds: where it found neither an old work
  // file nor a link in its place (which leads elsewhere), it looks for none.
  const bool oldWork = own.work.entry.exists || own.work.entry.path != state.work.matched;
  if (mode == Mode::run) sink = &work.emplace(state.work, oldWork);
  LogSurvey* survey = mode == Mode::check ? &state.survey : nullptr;
  const bool firstProblem = state.problems.empty();
  std::optional<Failure> copyFailure;
  const bool copied = passes(mode, copyFailure, [&] {
    // Open from the scan to the end of the copy, so that the call the scan
    // found is copied from the file it found it in, however the BBS renames
    // that file meanwhile.
    LineReader lines(log);
    scan = findLastSeparator(lines, scanFor);
    showSearching(console);
    std::optional<std::uint64_t> copiedLines = copyLastCall(lines, scan, *sink, recent, survey);
    if (!copiedLines) {
      // The log was cut short or written anew in the same file between the
      // passes, so the line the scan found is no longer the one to copy
      // from: both passes again, on the file the name leads to now.
      pollBreak();
      const NameLookup name[] = {{&log, command.callerLogKey, true}};
      matchNames(name);
      lines = LineReader(log);
      scan = findLastSeparator(lines, scanFor);
      copiedLines = copyLastCall(lines, scan, *sink, recent, survey);
      if (!copiedLines) failChangingLog(log);
    }
    state.callLines = copiedLines;
  });
  if (work) state.work = work->file();
  note(state, parse.removal);
  note(state, parse.creation);
  note(state, copyFailure);
  state.workWrittenFirst = firstProblem && parse.creates;
  state.doubts = parse.doubts;

  pollBreak();
  // A run parses the work file it wrote; the sink of a check parsed each
  // line as it went. The sysop rule needs lines 2 and 5.
  if (copied) note(state, parse.parseFailure);
  if (copied && !parse.parseFailure) {
    LastCallerRecord record = mode == Mode::run ? parseWorkFile(console) : parse.record;
    completeForOutput(record);
    if (config.lines >= 5) {
      state.sysopCall = isSysopCall(record, config.sysopName);
      state.skipped = state.sysopCall && config.sysopBulletinsAnswer == Answer::no;
    }
    state.record = record;
  }

  if (state.skipped) {
    showSysopSkip(console);
    pollBreak();
    if (mode == Mode::run) {
      removeFile(workFile());
      return;
    }
  } else {
    showCreating(console);
    pollBreak();
  }
  // Looked at again now that the caller log has been read, and before
  // anything is written: an output that has come to be one of the run's own
  // files, or that is no regular file. What a write would meet is looked at
  // here for all of them, so that a check, which writes nothing, ends here.
  // A check looks at the outputs of a call that a run skips too, to report
  // them; what it finds there is no problem, as the run writes nothing. A
  // refused output is looked at no further.
  const std::optional<FileStamp> read =
      state.callLines ? std::optional<FileStamp>(scan.log) : std::nullopt;
  const OwnFiles now = ownFilesAt(log, read, config.file, state.activityLog, state.work);
  FolderLooks folders;
  for (Output& output : outputs) {
    if (output.refusal) continue;
    output.kept = keptFilesOf(output, outputs, now);
    output.look = lookBeforeWriting(output, now, folders);
    if (!state.skipped) meet(mode, state, output.look->failure);
  }
  if (mode == Mode::check) return;

  const LastCallerRecord& record = *state.record;
  const std::vector<LastCallerRecord> calls =
      listAsked ? newestFirst(state.recent) : std::vector<LastCallerRecord>{};
  std::vector<std::string> contents(outputs.size());
  std::transform(outputs.begin(), outputs.end(), contents.begin(), [&](const Output& output) {
    return render(output, record, calls, command.recent);
  });
  writeOutputs(outputs, contents, Writing::replaced, holdForWriting(outputs, console));
  pollBreak();
  removeFile(workFile());

  showLogQuestion(console);
  showLogAnswer(console, config.activityLogAnswer);
  writeOutputs(outputs, contents, Writing::appended);
}

void runZemvar(const CommandLine& command, ConsolePort& console) {
  RunState state;
  runSteps(command, Mode::run, console, state);
}

}  // namespace zemvar

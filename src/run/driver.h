#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/recent_calls.h"
#include "calllog/record.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/run_files.h"
#include "platform/run_lock.h"
#include "run/command_line.h"
#include "run/config.h"
#include "run/outputs.h"

namespace zemvar {

// Whether the program writes or only looks ahead: a run writes its files; a
// check (a dry run) reads as a run does and, at each step where a run
// writes, looks at what that step would meet instead, writing nothing.
enum class Mode { run, check };

// What a run holds and has found, each part set once its step is done, so
// that after a failure it holds what was learnt up to there.
struct RunState {
  // Held until the state goes: by a run until its last write is done, by a
  // check until its report is made.
  WorkingDirectoryMemo where;  // from before the lock, whose wait names it
  DirectoryLock lock;
  std::optional<RunConfig> config;           // read as far as it could be (its lines)
  FileName log;                              // the caller log, under the name found for it
  FileName activityLog = activityLogFile();  // zemvar.log, whether or not the run writes it
  FileName work = workFile();                // zemvar.dat
  CallerLogScan scan;                        // the scan the last call was copied after
  LogSurvey survey;                          // a check's: what the passes read of the log
  CallLineDoubts doubts;                     // a check's: of the lines of the last call
  std::optional<std::uint64_t> callLines;    // the lines of the last call, once copied
  std::optional<LastCallerRecord> record;    // parsed and completed for output
  bool sysopCall = false;                    // the sysop rule, once the record is set
  bool skipped = false;                      // the sysop's own call, which is skipped
  RecentCalls recent;                        // with a list: its calls, once copied
  std::vector<Output> outputs;               // asked for, with what each look found
  // A check's: each failure a run would meet, in the order it would meet
  // them (a run stops at the first), and whether a run would have written
  // the work file before the first.
  std::vector<Failure> problems;
  bool workWrittenFirst = false;
};

// The steps of a run on the caller log that the command line names, once and in
// order, with their messages on the console: the directory that -C names, the
// lock, zemvar.cfg, the outputs it and the options ask for (kOutputForms) with
// the refusal of those whose paths lead to the run's own files, the scan, the
// copy (the two passes made anew once for a log rotated in between, and with a
// list, the calls before the last read with it), the parse and the sysop rule;
// then the look at each output before the first is written, and the writes: the
// replaced outputs in the table's order, then the appended ones. In a check
// (mode), each step is taken as a run takes it, except that where a run writes,
// the check looks at what the write would meet and writes nothing (see
// ParseSink): the work file's steps where the run takes them, the outputs'
// before the first is written, which is where a check ends. Each finding is
// recorded once in the state. In a run, a failed step throws Failure, and a
// break looked for between any two actions throws Break; nothing after it runs.
// In a check, a failed step is noted in the state's problems and the steps that
// do not need what it failed to give are still taken: the outputs the lines
// read of zemvar.cfg and the options name are looked at whatever became of the
// caller log, and the caller log whatever became of zemvar.cfg.
void runSteps(const CommandLine& command, Mode mode, ConsolePort& console, RunState& state);

// One whole run.
void runZemvar(const CommandLine& command, ConsolePort& console);

}  // namespace zemvar

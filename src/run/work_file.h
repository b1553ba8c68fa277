#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/record.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file_name.h"
#include "platform/record_writer.h"
#include "platform/run_files.h"

// The work file zemvar.dat: the lines of the last call, each between two
// double quotes, as a run copies them from the caller log, reads them back
// for the parse and then deletes the file; and what a check makes in its
// place, which writes nothing.

namespace zemvar {

// The failure of a work-file line that the parse refuses, for why
// parseCallLine gives.
Failure unparsableWorkLine(std::string_view why);

// The work file as a run's copy pass writes it: every entry of its name is
// deleted before the first line, the file is created with that line, and
// the lines go out in batches of whole lines, each written before the log
// is read further. After a failure the file stays for the sysop to look
// at; a run stopped by a break deletes it when the sink goes, which is
// while the run still holds the directory, so that it cannot be another
// run's work file (one may begin while main waits for a key). work is the
// work file as the run matched its name before reading the caller log, and
// old whether an entry of that name (in any letter case) was there then:
// where none was, none is looked for.
class WorkFileSink final : public CallSink {
 public:
  explicit WorkFileSink(FileName work = workFile(), bool old = true)
      : file_(std::move(work)), old_(old) {}
  WorkFileSink(const WorkFileSink&) = delete;
  WorkFileSink& operator=(const WorkFileSink&) = delete;
  ~WorkFileSink();

  void start() override;
  void add(std::string_view line) override;
  void flush() override;
  void finish() override;

  // The work file, under its own name once it is created.
  const FileName& file() const { return file_; }

 private:
  FileName file_;
  bool old_;
  std::optional<RecordWriter> work_;
  std::string line_;  // the line in double quotes, as the work file holds it
  bool started_ = false;
};

// A run's parse: the work file read back, each line parsed into the record
// and the progress shown after it. Fails on a line the parse refuses.
LastCallerRecord parseWorkFile(ConsolePort& console);

// A check's sink: each line parsed as it comes, as a run's parse of the
// work file would parse it, and, where a run deletes and creates the work
// file, a look at what that would meet (see lookBeforeRemoving and
// lookBeforeCreating). Nothing is kept and nothing written.
class ParseSink final : public CallSink {
 public:
  void start() override;
  void add(std::string_view line) override;
  void flush() override {}
  void finish() override {}

  // What it found, as far as the copy pass got: the looks at deleting the
  // old work file and at creating the new one, where they failed (a run
  // meets those failures in this order, and the copy pass's own after
  // them); whether a run would have created the work file, both looks
  // passed, with the first line of the call; the lines that the parse reads
  // otherwise than they seem to mean; and the last call as a run's parse
  // gives it, or the failure that parse meets at the first line it refuses,
  // which a run meets only once the copy is done.
  std::optional<Failure> removal;
  std::optional<Failure> creation;
  bool creates = false;
  CallLineDoubts doubts;
  LastCallerRecord record;
  std::optional<Failure> parseFailure;

 private:
  std::string line_;
  bool started_ = false;
};

}  // namespace zemvar

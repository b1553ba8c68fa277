#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/record.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/kept_file.h"

// The run's outputs as data. Each form an output can take is a row of
// kOutputForms, which tells the driver, the command line, the help and the
// check all they need to know of it; each output of a run is an Output,
// built once from zemvar.cfg and the command line. A new form is a new
// OutputKind, its row, its renderer, and a case in each switch over the
// kind, which the compiler lists (outputs.cc).

namespace zemvar {

struct RunConfig;    // run/config.h
struct CommandLine;  // run/command_line.h

enum class OutputKind {
  monoBulletin,
  ansiBulletin,
  monoList,
  ansiList,
  jsonList,
  htmlList,
  activityLog,
  jsonLog,
};

// Where an output's file is named.
enum class Naming {
  configLine,  // by a line of zemvar.cfg
  option,      // by an option before the caller log
  ownFile,     // the program's own file in the working directory, switched by a Y/N line
};

// How a run writes it.
enum class Writing {
  replaced,  // anew, whole, in the old file's place (AtomicFile)
  appended,  // an entry added at its end (appendAtEndMark)
};

// What it shows.
enum class Content {
  lastCall,     // the last call
  recentCalls,  // the last calls, newest first, as many as --recent says
};

// Which of the run's files it must not be, as its write would change them.
enum class Keeps {
  runFiles,   // the caller log, zemvar.cfg, zemvar.log and zemvar.dat
  readFiles,  // the caller log and zemvar.cfg
};

struct OutputForm {
  OutputKind kind;
  std::string_view what = {};  // as messages name its file; an own file's is its own
  Naming naming = Naming::configLine;
  int line = 0;                  // the line of zemvar.cfg that names it, or that switches it
  std::string_view option = {};  // the option that names its file, for Naming::option
  std::string_view value = {};   // what that option takes, as the usage shows it
  std::string_view help = {};    // what the option writes, as --help says it
  Writing writing = Writing::replaced;
  Content content = Content::lastCall;
  Keeps keeps = Keeps::runFiles;
  bool keepsOutputsBefore = false;  // nor may it be an output that a row before it names
};

// The forms, in the order a run writes them (the replaced before the
// appended) and the check reports them.
inline constexpr OutputForm kOutputForms[] = {
    {.kind = OutputKind::monoBulletin,
     .what = "monochrome bulletin",
     .naming = Naming::configLine,
     .line = 3},
    {.kind = OutputKind::ansiBulletin,
     .what = "ANSI bulletin",
     .naming = Naming::configLine,
     .line = 4},
    {.kind = OutputKind::monoList,
     .what = "monochrome list",
     .naming = Naming::option,
     .option = "--recent-mono",
     .value = "PATH",
     .help = "as code page 437 text",
     .content = Content::recentCalls,
     .keepsOutputsBefore = true},
    {.kind = OutputKind::ansiList,
     .what = "ANSI list",
     .naming = Naming::option,
     .option = "--recent-ansi",
     .value = "PATH",
     .help = "as ANSI",
     .content = Content::recentCalls,
     .keepsOutputsBefore = true},
    {.kind = OutputKind::jsonList,
     .what = "JSON list",
     .naming = Naming::option,
     .option = "--recent-json",
     .value = "PATH",
     .help = "as JSON",
     .content = Content::recentCalls,
     .keepsOutputsBefore = true},
    {.kind = OutputKind::htmlList,
     .what = "web page",
     .naming = Naming::option,
     .option = "--recent-html",
     .value = "PATH",
     .help = "as a web page",
     .content = Content::recentCalls,
     .keepsOutputsBefore = true},
    {.kind = OutputKind::activityLog,
     .naming = Naming::ownFile,
     .line = 6,
     .writing = Writing::appended,
     .keeps = Keeps::readFiles},
    {.kind = OutputKind::jsonLog,
     .what = "JSON log",
     .naming = Naming::option,
     .option = "--json-log",
     .value = "PATH",
     .help = "also adds the last call to PATH as a line of JSON (JSON Lines, UTF-8) in each run "
             "that writes the bulletins",
     .writing = Writing::appended,
     .keepsOutputsBefore = true},
};

// The form of a kind, and the form whose option this is, or nullptr.
const OutputForm& formOf(OutputKind kind);
const OutputForm* formOfOption(std::string_view option);

// What the look before writing an output found: where the write would
// fail, the failure it would meet; else, for a replaced output, how it
// would be replaced.
struct Look {
  std::optional<Failure> failure;
  Replacement how;
};

// One output of a run, and what the run has found of it, each part set
// once its step is done.
struct Output {
  const OutputForm* form = nullptr;
  FileName file;
  std::string source;  // where it is named: "line 3", "--recent-mono"
  std::string where;   // the same for a message: "line 3 of zemvar.cfg", "--recent-mono"
  // Its path leads to a file the run must keep, as found before the caller
  // log is read.
  std::optional<Failure> refusal;
  std::vector<KeptFile> kept;  // the files it must not be, as its look found them
  std::optional<Look> look;    // before the first write
  std::string written;         // the file a replacement wrote, links followed
};

// Whether the output is a form of the recent-callers list.
inline bool showsTheList(const Output& output) {
  return output.form->content == Content::recentCalls;
}

// The outputs that zemvar.cfg, as far as it was read, and the command line
// ask for, in the order of kOutputForms.
std::vector<Output> outputsOf(const RunConfig& config, const CommandLine& command);

// One of the run's own files, which its outputs must not be, as one look
// at the outputs finds it: the file as refusals name it, and where the
// name matched for it leads then (see lookAtEntry).
struct OwnFile {
  FileName file;
  EntryLook entry;
};

// The run's own files at one look at the outputs, each found once for all
// of them: the caller log (and, once the run has read it, the file it
// read), zemvar.cfg, zemvar.log and the work file.
struct OwnFiles {
  OwnFile callerLog, config, activityLog, work;
  std::optional<FileStamp> callerLogRead;
};

// zemvar.cfg as one of the run's own files, where its name led (entry):
// named in refusals as written, whatever name it was found under.
OwnFile ownConfig(const EntryLook& entry);

OwnFiles ownFilesAt(const FileName& callerLog, std::optional<FileStamp> callerLogRead,
                    const FileName& config, const FileName& activityLog, const FileName& work);

// The files that the output must not be, each with the reason that
// refusing it gives: the run's own files its form keeps, and the outputs
// before it that its form keeps.
std::vector<KeptFile> keptFilesOf(const Output& output, std::span<const Output> outputs,
                                  const OwnFiles& own);

// The output's refusal where its path names one of those files, found
// ignoring letter case, through a link, or (for one that does not exist
// yet) as it would be created; entry is where the output's name leads at
// the look that found own. Reads and writes nothing.
std::optional<Failure> refusalOf(const Output& output, const EntryLook& entry,
                                 std::span<const Output> outputs, const OwnFiles& own);

// What the write would meet before its first byte, with the kept files
// the output holds, looked at without writing anything, at the look that
// found own and the folders (looked at once for all the outputs).
Look lookBeforeWriting(const Output& output, const OwnFiles& own, FolderLooks& folders);

// What the output holds: the last call, or for a list the recent calls
// (newest first, as many as `most`).
std::string render(const Output& output, const LastCallerRecord& last,
                   std::span<const LastCallerRecord> recent, std::size_t most);

// The replaced outputs, held for their replacement (holdFiles), waiting
// until deadline while another program holds one so that it cannot be
// replaced.
Holds holdReplaced(std::span<const Output> outputs, std::chrono::steady_clock::time_point deadline);

// Writes the outputs that are written so, each with its content (one for
// each output, rendered), refusing a file that is one of its kept files:
// the replaced ones together (replaceTogether), as holdReplaced held them,
// so that a failure before their first rename leaves all of them as they
// were, each output keeping the file it wrote; the appended ones one after
// another, each name, matched before anything was written, matched again
// where an output written since may have made the entry it matches.
void writeOutputs(std::span<Output> outputs, std::span<const std::string> contents, Writing writing,
                  Holds holds = {});

}  // namespace zemvar

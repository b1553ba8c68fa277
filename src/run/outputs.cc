#include "run/outputs.h"

#include <algorithm>
#include <chrono>

#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/json.h"
#include "output/mono_bulletin.h"
#include "output/recent_list.h"
#include "output/recent_page.h"
#include "platform/interrupt.h"
#include "platform/run_files.h"
#include "run/command_line.h"
#include "run/config.h"

namespace zemvar {
namespace {

// The program's own file that an own-file form writes; a form named
// otherwise has none.
FileName ownFileOf(OutputKind kind) {
  switch (kind) {
    case OutputKind::activityLog:
      return activityLogFile();
    case OutputKind::monoBulletin:
    case OutputKind::ansiBulletin:
    case OutputKind::monoList:
    case OutputKind::ansiList:
    case OutputKind::jsonList:
    case OutputKind::htmlList:
    case OutputKind::jsonLog:
      break;
  }
  return {};
}

// The output of a form, where zemvar.cfg and the command line ask for it.
std::optional<Output> outputOf(const OutputForm& form, const RunConfig& config,
                               const CommandLine& command) {
  Output output;
  output.form = &form;
  const bool byOption = form.naming == Naming::option;
  output.source = byOption ? std::string(form.option) : "line " + std::to_string(form.line);
  output.where = byOption ? output.source : output.source + " of zemvar.cfg";
  switch (form.naming) {
    case Naming::configLine:
      if (config.lines < form.line) return std::nullopt;
      output.file = {form.what, std::string(configLine(config, form.line))};
      return output;
    case Naming::option: {
      const auto path = command.paths.find(form.kind);
      if (path == command.paths.end()) return std::nullopt;
      output.file = {form.what, path->second};
      return output;
    }
    case Naming::ownFile:
      if (config.lines < form.line || answerOf(configLine(config, form.line)) == Answer::no)
        return std::nullopt;
      output.file = ownFileOf(form.kind);
      return output;
  }
  return std::nullopt;
}

// What refusing the output for being the file `kept` says, after the
// output: the name that leads there.
std::string keptReason(const Output& output, const FileName& kept) {
  switch (output.form->naming) {
    case Naming::configLine:
      return "line " + std::to_string(output.form->line) + " of " + describeFile(configFile()) +
             " names the " + describeFileByName(kept);
    case Naming::option:
      // The option does not say where the program's own files are, as a
      // line of zemvar.cfg does by naming zemvar.cfg: each says it of itself.
      return output.source + " names the " + describeFile(kept);
    case Naming::ownFile:
      // Said of the own file, whose message names the working directory.
      return "it is the same file as the " + describeFileByName(kept);
  }
  return {};
}

// The refusal of the output where its path, which leads to entry, leads to
// one of the files.
std::optional<Failure> refusalAmong(const Output& output, const EntryLook& entry,
                                    std::span<const KeptFile> kept) {
  if (const KeptFile* own = keptFileAt(entry, std::nullopt, kept))
    return fileFailure("use", output.file, own->reason);
  return std::nullopt;
}

// Where the output's name leads at the look that found own: zemvar.log as
// own found it, any other output looked at now.
EntryLook entryAt(const Output& output, const OwnFiles& own) {
  if (output.form->naming == Naming::ownFile && output.file.path == own.activityLog.file.path)
    return own.activityLog.entry;
  return lookAtEntry(output.file);
}

}  // namespace

const OutputForm& formOf(OutputKind kind) {
  return *std::find_if(std::begin(kOutputForms), std::end(kOutputForms),
                       [&](const OutputForm& form) { return form.kind == kind; });
}

const OutputForm* formOfOption(std::string_view option) {
  const auto* form =
      std::find_if(std::begin(kOutputForms), std::end(kOutputForms), [&](const OutputForm& each) {
        return each.naming == Naming::option && each.option == option;
      });
  return form == std::end(kOutputForms) ? nullptr : form;
}

std::vector<Output> outputsOf(const RunConfig& config, const CommandLine& command) {
  std::vector<Output> outputs;
  for (const OutputForm& form : kOutputForms)
    if (std::optional<Output> output = outputOf(form, config, command))
      outputs.push_back(std::move(*output));
  return outputs;
}

OwnFile ownConfig(const EntryLook& entry) { return {configFile(), entry}; }

OwnFiles ownFilesAt(const FileName& callerLog, std::optional<FileStamp> callerLogRead,
                    const FileName& config, const FileName& activityLog, const FileName& work) {
  auto at = [](const FileName& file) { return OwnFile{file, lookAtEntry(file)}; };
  return {at(callerLog), ownConfig(lookAtEntry(config)), at(activityLog), at(work), callerLogRead};
}

std::vector<KeptFile> keptFilesOf(const Output& output, std::span<const Output> outputs,
                                  const OwnFiles& own) {
  auto kept = [&](const OwnFile& file, std::optional<FileStamp> read = std::nullopt) {
    return KeptFile{file.entry.path, read, keptReason(output, file.file)};
  };
  std::vector<KeptFile> files = {kept(own.callerLog, own.callerLogRead), kept(own.config)};
  if (output.form->keeps == Keeps::runFiles) {
    files.push_back(kept(own.activityLog));
    files.push_back(kept(own.work));
  }
  if (!output.form->keepsOutputsBefore) return files;
  for (const Output& before : outputs) {
    if (before.form >= output.form) break;
    if (before.form->naming == Naming::ownFile || before.file.path.empty()) continue;
    files.push_back({findEntry(before.file), std::nullopt,
                     keptReason(output, before.file) + " (" + before.where + ")"});
  }
  return files;
}

std::optional<Failure> refusalOf(const Output& output, const EntryLook& entry,
                                 std::span<const Output> outputs, const OwnFiles& own) {
  return refusalAmong(output, entry, keptFilesOf(output, outputs, own));
}

Look lookBeforeWriting(const Output& output, const OwnFiles& own, FolderLooks& folders) {
  Look look;
  switch (output.form->writing) {
    case Writing::replaced:
      look.failure =
          findingOf([&] { look.how = lookBeforeReplacing(output.file, output.kept, folders); });
      break;
    case Writing::appended:
      // The kept files, as the name now leads; the append looks again at
      // the file it opens.
      look.failure = refusalAmong(output, entryAt(output, own), output.kept);
      if (!look.failure)
        look.failure = findingOf([&] { lookBeforeAppending(output.file, folders); });
      break;
  }
  return look;
}

std::string render(const Output& output, const LastCallerRecord& last,
                   std::span<const LastCallerRecord> recent, std::size_t most) {
  switch (output.form->kind) {
    case OutputKind::monoBulletin:
      return renderMonochromeBulletin(last);
    case OutputKind::ansiBulletin:
      return renderAnsiBulletin(last);
    case OutputKind::monoList:
      return renderMonochromeRecentList(recent, most);
    case OutputKind::ansiList:
      return renderAnsiRecentList(recent, most);
    case OutputKind::jsonList:
      return renderRecentJson(recent, most, std::chrono::system_clock::now());
    case OutputKind::htmlList:
      return renderRecentPage(recent, most);
    case OutputKind::activityLog:
      return renderActivityLogEntry(last);
    case OutputKind::jsonLog:
      return renderJsonLogLine(last, std::chrono::system_clock::now());
  }
  return {};
}

namespace {

// The output's name matched again where an output written before it may
// have made the entry it matches: the lines of zemvar.cfg may name one new
// file in two letter cases.
void matchAgain(Output& output, std::span<const Output> outputs) {
  for (const Output& before : outputs) {
    if (!mayMatchNow(output.file, before.written)) continue;
    const NameLookup name[] = {{&output.file, output.file.path}};
    matchNames(name);
    return;
  }
}

}  // namespace

Holds holdReplaced(std::span<const Output> outputs,
                   std::chrono::steady_clock::time_point deadline) {
  std::vector<FileName> replaced;
  for (const Output& output : outputs)
    if (output.form->writing == Writing::replaced) replaced.push_back(output.file);
  return holdFiles(replaced, deadline);
}

void writeOutputs(std::span<Output> outputs, std::span<const std::string> contents, Writing writing,
                  Holds holds) {
  std::vector<Replacing> replaced;
  std::vector<Output*> replacing;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    Output& output = outputs[i];
    if (output.form->writing != writing) continue;
    switch (writing) {
      case Writing::replaced:
        replaced.push_back({output.file, output.kept, contents[i]});
        replacing.push_back(&output);
        break;
      case Writing::appended:
        pollBreak();
        matchAgain(output, outputs);
        appendAtEndMark(output.file, contents[i], kAppendLockLimit, output.kept);
        break;
    }
  }
  if (replaced.empty()) return;
  const std::vector<std::string> written = replaceTogether(replaced, std::move(holds));
  for (std::size_t i = 0; i < written.size(); ++i) replacing[i]->written = written[i];
}

}  // namespace zemvar

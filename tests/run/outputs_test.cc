#include "run/outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/run_files.h"
#include "run/command_line.h"
#include "run/config.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

class Outputs : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::WorkingDirectory cwd{dir.path()};

  Outputs() {
    for (const char* name : {"caller.log", "zemvar.cfg", "zemvar.log", "zemvar.dat"})
      test::writeFile(name, "x\r\n");
    config.lines = 6;
    config.monoBulletinPath = "mono.bbs";
    config.ansiBulletinPath = "ansi.ans";
    config.activityLogSwitch = "Y";
    for (const OutputForm& form : kOutputForms)
      if (form.naming == Naming::option)
        command.paths[form.kind] = std::string(form.option.substr(2)) + ".out";
  }

  // Every form's output, with the path of the one of `kind` set to path.
  std::vector<Output> asked(OutputKind kind, const std::string& path) {
    RunConfig lines = config;
    CommandLine options = command;
    if (formOf(kind).naming == Naming::option)
      options.paths[kind] = path;
    else
      (kind == OutputKind::monoBulletin ? lines.monoBulletinPath : lines.ansiBulletinPath) = path;
    return outputsOf(lines, options);
  }

  RunConfig config;
  CommandLine command;
  const OwnFiles own = ownFilesAt(callerLogFile("caller.log"), std::nullopt, configFile(),
                                  activityLogFile(), workFile());
};

// The files each output must never be, whichever names it: every output
// keeps the caller log and zemvar.cfg; every one but zemvar.log itself,
// also zemvar.log and the work file; one named by an option, also every
// output named before it. Each refusal names the file, in another letter case too; a
// file of the output's own is none.
TEST_F(Outputs, EachIsRefusedOnTheFilesItMustNotBe) {
  std::vector<Output> all = outputsOf(config, command);
  ASSERT_EQ(all.size(), std::size(kOutputForms));
  for (const Output& named : all) {
    const OutputForm& form = *named.form;
    if (form.naming == Naming::ownFile) continue;
    SCOPED_TRACE(form.what);
    std::vector<std::pair<std::string, std::string>> kept = {{"CALLER.LOG", "caller log"},
                                                             {"Zemvar.Cfg", "configuration"}};
    if (form.keeps == Keeps::runFiles) {
      kept.emplace_back("zemvar.LOG", "activity log");
      kept.emplace_back("ZEMVAR.dat", "work file");
    }
    if (form.naming == Naming::option)
      for (const Output& before : all)
        if (before.form < named.form && before.form->naming != Naming::ownFile)
          kept.emplace_back(before.file.path, before.form->what);
    for (const auto& [path, what] : kept) {
      SCOPED_TRACE(path);
      std::vector<Output> outputs = asked(form.kind, path);
      const Output& output = *std::find_if(outputs.begin(), outputs.end(),
                                           [&](const Output& each) { return each.form == &form; });
      std::optional<Failure> refusal = refusalOf(output, lookAtEntry(output.file), outputs, own);
      ASSERT_TRUE(refusal);
      EXPECT_NE(std::string(refusal->what()).find(" names the " + what + " \""), std::string::npos)
          << refusal->what();
    }
    EXPECT_FALSE(refusalOf(named, lookAtEntry(named.file), all, own));
  }
}

}  // namespace
}  // namespace zemvar

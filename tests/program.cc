/*
 * Runs the built program in a forked child and returns its status and output, captured in
 * temporary files that are read only after the child has ended, so no full pipe can stall it.
 */
#include "program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "temp_dir.h"

namespace zemvar::test {

Outcome runProgram(const std::string& dir, const std::vector<std::string>& arguments,
                   const Start& start) {
  const std::vector<std::string>& environment = start.environment;
  const std::vector<std::string>& launcher = start.launcher;
  TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");
  int pipeEnds[2] = {-1, -1};
  // With the read end closed before the fork, the pipe has no reader, so the program's writes to
  // standard output fail.
  if (start.closedOutput && pipe(pipeEnds) == 0) close(pipeEnds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    int out = start.closedOutput ? pipeEnds[1] : open(outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // putenv() keeps the pointer, not a copy, so the strings must live until execvp() hands them
    // on.
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> argv;
    argv.reserve(launcher.size() + arguments.size() + 2);
    for (const std::string& word : launcher) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(ZEMVAR_BINARY));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // With a launcher, its first word is what runs, and the program's path becomes one of its
    // arguments.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  Outcome outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number: SIGTERM (15) gives 143.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!start.closedOutput) outcome.out = readFile(outPath);
  outcome.err = readFile(errPath);
  return outcome;
}

}  // namespace zemvar::test

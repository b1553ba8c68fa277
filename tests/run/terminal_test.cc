// The built program on a real terminal: run inside tmux at 80 x 25, its
// screen read back with capture-pane, text, colours and cursor compared.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/messages.h"
#include "fault/trace.h"
#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using namespace std::chrono_literals;
using test::kBanner;
using test::Message;
using test::readFile;
using test::writeFile;

// One cell as tmux shows it: ANSI colour numbers (-1 the default) and bold.
struct Cell {
  char character = ' ';
  int foreground = -1, background = -1;
  bool bold = false;
};
using Screen = std::vector<std::vector<Cell>>;

// Reads capture-pane -e output: text with select-graphic-rendition
// sequences, one line per row.
Screen parseCapture(const std::string& capture) {
  Screen screen(25, std::vector<Cell>(80));
  Cell pen;
  std::size_t row = 0, column = 0;
  for (std::size_t i = 0; i < capture.size() && row < 25; ++i) {
    char c = capture[i];
    if (c == '\n') {
      ++row;
      column = 0;
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = capture.find('m', i);
      std::string params = capture.substr(i + 2, end - i - 2) + ";";
      for (std::size_t start = 0, semi; (semi = params.find(';', start)) != std::string::npos;
           start = semi + 1) {
        int code = semi == start ? 0 : std::stoi(params.substr(start, semi - start));
        if (code == 0)
          pen = Cell{};
        else if (code == 1)
          pen.bold = true;
        else if (code == 22)
          pen.bold = false;
        else if (code >= 30 && code <= 37)
          pen.foreground = code - 30;
        else if (code == 39)
          pen.foreground = -1;
        else if (code >= 40 && code <= 47)
          pen.background = code - 40;
        else if (code == 49)
          pen.background = -1;
      }
      i = end;
    } else if (column < 80) {
      pen.character = c;
      screen[row][column++] = pen;
    }
  }
  return screen;
}

std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen[row - 1]) text += cell.character;
  return text;
}

// Runs a program and returns its standard output. The output goes through
// a file, not a pipe: the tmux server that a command starts keeps it open.
std::string runCommand(const std::vector<std::string>& argv) {
  test::TempDir capture;
  std::string outPath = capture.file("out");
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    int null = open("/dev/null", O_RDWR);
    if (out < 0 || null < 0) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return readFile(outPath);
}

const std::string& kLog = test::kShortCall;

class Terminal : public ::testing::Test {
 protected:
  test::TempDir bbs, server;
  std::string socket = server.file("tmux");
  bool started = false;

  void SetUp() override {
    if (runCommand({"tmux", "-V"}).rfind("tmux", 0) != 0)
      GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
    std::filesystem::create_directory(bbs.file("bull"));
    writeFile(file("zemvar.cfg"), test::sampleConfig("bull/A"));
  }
  void TearDown() override {
    if (started) runCommand({"tmux", "-S", socket, "kill-server"});
  }
  std::string file(const std::string& name) const { return bbs.file(name); }
  std::string tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-S", socket});
    return runCommand(args);
  }

  // Starts the program on CALLER.LOG in an 80 x 25 pane, under a shell
  // that notes its exit status and the terminal settings around it, then
  // keeps the pane open. `around` comes before the program's name,
  // `options` before CALLER.LOG and `after` after its command line.
  void start(const std::string& around = "", const std::string& after = "",
             const std::string& options = "") {
    writeFile(server.file("pane.sh"),
              "trap : INT\n"
              "stty -g > '" +
                  server.file("stty.before") + "'\n" + around + " '" ZEMVAR_BINARY "' " + options +
                  " CALLER.LOG " + after +
                  "\n"
                  "echo $? > '" +
                  server.file("status") +
                  "'\n"
                  "stty -g > '" +
                  server.file("stty.after") +
                  "'\n"
                  "exec sleep 600\n");
    tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "zemvar", "-c", bbs.path(),
          "sh '" + server.file("pane.sh") + "'"});
    started = true;
  }
  Screen capture() { return parseCapture(tmux({"capture-pane", "-p", "-e", "-t", "zemvar"})); }
  // Row and column of the cursor, from 1.
  std::pair<int, int> cursor() {
    std::string place = tmux({"display-message", "-p", "-t", "zemvar", "#{cursor_y} #{cursor_x}"});
    std::size_t blank = place.find(' ');
    if (blank == std::string::npos) return {0, 0};
    return {std::stoi(place) + 1, std::stoi(place.substr(blank + 1)) + 1};
  }
  bool waitFor(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms))
      if (done()) return true;
    return false;
  }
  bool showing(int row, const std::string& text) {
    return rowText(capture(), row).find(text) != std::string::npos;
  }
  // The number that the shim gives to the first read of the caller log, or
  // with `last` to the last one, in a run traced in a copy of the BBS.
  long readOfCallerLog(bool last) {
    long number = 0;
    for (const test::TracedCall& call : test::callsOfACopy(bbs.path(), server.file("trace")))
      if (call.path == "/caller.log" && (call.name == "read" || call.name == "pread") &&
          (last || number == 0))
        number = call.number;
    return number;
  }
  // Starts the program held by the shim before its call `number`, and
  // returns the descriptor on which it tells that it stands there. A
  // signal the program catches ends the pause, as it ends a read that waits.
  int startPausedAt(long number) {
    for (const char* fifo : {"paused", "resume"})
      EXPECT_EQ(mkfifo(server.file(fifo).c_str(), 0600), 0);
    std::vector<std::string> variables = test::shimVariables(bbs.path());
    variables.push_back("ZEMVAR_FAULT_PAUSE=" + std::to_string(number) + ":3:4");
    std::string around = "env";
    for (const std::string& variable : variables) around += " '" + variable + "'";
    start(around, "3<>'" + server.file("paused") + "' 4<>'" + server.file("resume") + "'");
    return open(server.file("paused").c_str(), O_RDONLY | O_NONBLOCK);
  }
  bool reachesPause(int paused) {
    char byte = 0;
    return waitFor([&] { return read(paused, &byte, 1) == 1; });
  }
  std::string status() {
    return test::exists(server.file("status")) ? readFile(server.file("status")) : "";
  }

  // Each message at its place, in the palette colour's ANSI form on black.
  static void expectMessages(const Screen& screen, const std::vector<Message>& messages) {
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (const Message& m : messages) {
      EXPECT_EQ(rowText(screen, m.row).substr(m.column - 1, m.text.size()), m.text);
      for (std::size_t i = 0; i < m.text.size(); ++i) {
        const Cell& cell = screen[m.row - 1][m.column - 1 + i];
        if (cell.character == ' ') continue;  // tmux may leave out trailing blanks' colours
        EXPECT_EQ(cell.foreground, kAnsi[m.foreground & 7]) << m.text << " at " << i;
        EXPECT_EQ(cell.bold, m.foreground >= 8) << m.text << " at " << i;
        EXPECT_EQ(cell.background, 0) << m.text << " at " << i;
      }
    }
  }
};

TEST_F(Terminal, NormalRunDrawsEveryMessageInItsColourAndLeavesTheCursorBelow) {
  writeFile(file("caller.log"), kLog);
  start();
  ASSERT_TRUE(waitFor([&] { return !status().empty(); })) << "the run did not end";
  EXPECT_EQ(status(), "0\n");

  std::vector<Message> messages =
      test::withBanner({test::kLastCaller, test::kLocated, test::kReading, test::kQuestion,
                        test::kAnswerYes, test::kMono, test::kAnsi});
  Screen screen = capture();
  expectMessages(screen, messages);
  std::vector<std::string> rows = test::screenRows(messages);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), rows[row - 1]) << row;
  EXPECT_EQ(cursor(), std::make_pair(23, 1));
  EXPECT_EQ(readFile(file("bull/A.BBS")).size(), test::kMonoBulletinBytes);
}

// A quiet run draws nothing: the terminal stays as the shell left it.
TEST_F(Terminal, QuietRunDrawsNothing) {
  writeFile(file("caller.log"), kLog);
  start("", "", "--quiet");
  ASSERT_TRUE(waitFor([&] { return !status().empty(); })) << "the run did not end";
  EXPECT_EQ(status(), "0\n");
  Screen screen = capture();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), std::string(80, ' ')) << row;
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  EXPECT_EQ(readFile(file("bull/A.BBS")).size(), test::kMonoBulletinBytes);
}

// A run that waits for another run in its directory says so, and where, on
// a row of its own between the banner and the search; once its turn comes
// the row is blank again, so that its screen ends as that of a run that
// did not wait.
TEST_F(Terminal, WaitForAnotherRunIsShownUntilTheTurnComes) {
  writeFile(file("caller.log"), kLog);
  int other = open(bbs.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  start();
  const Message waiting = test::lockWait(test::workingPath(bbs.path()));
  bool shown = waitFor([&] { return showing(7, waiting.text); });
  Screen screen = capture();
  close(other);
  ASSERT_TRUE(shown) << rowText(screen, 7);
  std::vector<Message> messages = test::withBanner({waiting});
  expectMessages(screen, messages);
  std::vector<std::string> rows = test::screenRows(messages);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), rows[row - 1]) << row;

  ASSERT_TRUE(waitFor([&] { return !status().empty(); })) << "the run did not end";
  EXPECT_EQ(status(), "0\n");
  screen = capture();
  rows = test::screenRows(
      test::withBanner({test::kLastCaller, test::kLocated, test::kReading, test::kQuestion,
                        test::kAnswerYes, test::kMono, test::kAnsi}));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), rows[row - 1]) << row;
  EXPECT_EQ(cursor(), std::make_pair(23, 1));
}

TEST_F(Terminal, FailureLeavesTheScreenAsFarAsItGotAndReportsBelowIt) {
  writeFile(file("caller.log"), kLog);
  writeFile(file("zemvar.cfg"), "x\r\nSYSOP\r\nnone/A.BBS\r\nbull/A.ANS\r\nN\r\nY\r\n");
  start();
  ASSERT_TRUE(waitFor([&] { return !status().empty(); })) << "the run did not end";
  EXPECT_EQ(status(), "1\n");

  Screen screen = capture();
  std::vector<Message> messages = test::withBanner(
      {test::kLastCaller, test::kLocated, test::kReading, test::kMono, test::kAnsi});
  expectMessages(screen, messages);
  std::vector<std::string> rows = test::screenRows(messages);
  // From column 1 of row 23, wrapped by the terminal.
  const std::string message =
      "zemvar: cannot create monochrome bulletin \"none/A.BBS\": No such file or directory";
  rows[22] = message.substr(0, 80);
  rows[23].replace(0, message.size() - 80, message.substr(80));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), rows[row - 1]) << row;
  // The message is in the terminal's own colours.
  EXPECT_EQ(screen[22][0].foreground, -1);
  EXPECT_FALSE(screen[22][0].bold);
}

// The shim holds the run at its first read of the caller log, as a slow
// disk would.
TEST_F(Terminal, BreakShowsItsMessagesWaitsForAKeyAndEndsInterrupted) {
  writeFile(file("caller.log"), kLog);
  writeFile(file("zemvar.log"), "old log\r\n");
  long firstRead = readOfCallerLog(false);
  ASSERT_GT(firstRead, 0);
  int paused = startPausedAt(firstRead);
  ASSERT_GE(paused, 0);
  ASSERT_TRUE(reachesPause(paused)) << "the run never got there";
  ASSERT_TRUE(waitFor([&] { return showing(22, "Like Zemvar?"); }));
  // The break ends the read that waits.
  tmux({"send-keys", "-t", "zemvar", "C-c"});
  ASSERT_TRUE(waitFor([&] { return showing(24, "Hit any key to return to system"); }))
      << rowText(capture(), 23);
  close(paused);
  Screen screen = capture();
  EXPECT_EQ(rowText(screen, 23), "*Break*" + std::string(73, ' '));
  EXPECT_EQ(rowText(screen, 24).substr(0, 32), "Hit any key to return to system ");
  expectMessages(screen, kBanner);
  for (int row : {2, 9, 11, 13, 18}) EXPECT_EQ(rowText(screen, row), std::string(80, ' ')) << row;
  // It waits for the key.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(status(), "");

  tmux({"send-keys", "-t", "zemvar", "x"});
  ASSERT_TRUE(waitFor([&] {
    return test::exists(server.file("stty.after")) && !readFile(server.file("stty.after")).empty();
  }));
  EXPECT_EQ(status(), "130\n");
  EXPECT_EQ(readFile(server.file("stty.after")), readFile(server.file("stty.before")));
  screen = capture();
  EXPECT_EQ(rowText(screen, 25), std::string(80, ' ')) << "the key was echoed";
  EXPECT_EQ(cursor(), std::make_pair(25, 1));
  EXPECT_FALSE(test::exists(file("zemvar.dat")));
  EXPECT_FALSE(test::exists(file("bull/A.BBS")));
  EXPECT_EQ(readFile(file("zemvar.log")), "old log\r\n");
}

// A break in the middle of the copy pass: the work file with the lines
// copied so far is gone before the key prompt, while the run still holds
// the directory (during the wait another run may be writing its own), and
// the break's messages come right below "Searching" while the shell goes on
// at row 23. The preloaded shim (tests/fault/shim.cc) holds the run where
// the copy pass reads on past the lines it has copied, at the call that a
// run traced in a copy of the directory made there.
TEST_F(Terminal, BreakWhileCopyingRemovesTheWorkFileBeforeTheWait) {
  writeFile(file("caller.log"), kLog);
  long lastRead = readOfCallerLog(true);
  ASSERT_GT(lastRead, 0);
  int paused = startPausedAt(lastRead);
  ASSERT_GE(paused, 0);
  ASSERT_TRUE(reachesPause(paused)) << "the run never got there";
  ASSERT_TRUE(waitFor([&] { return showing(9, "Searching"); }));
  const std::string copied =
      "\"Connected  14:02  at 14400 baud on Node 2\"\r\n"
      "\"ADA LOVELACE logged off at 12-22-26 14:35 \"\r\n";
  EXPECT_EQ(readFile(file("zemvar.dat")), copied);
  // The break ends the pause, as it ends a read that waits.
  tmux({"send-keys", "-t", "zemvar", "C-c"});
  ASSERT_TRUE(waitFor([&] { return showing(11, "Hit any key to return to system"); }));
  EXPECT_FALSE(test::exists(file("zemvar.dat")));
  close(paused);
  tmux({"send-keys", "-t", "zemvar", "Enter"});
  ASSERT_TRUE(waitFor([&] { return !status().empty(); }));
  EXPECT_EQ(status(), "130\n");
  Screen screen = capture();
  std::vector<Message> messages =
      test::withBanner({test::kLastCaller,
                        test::kSearching,
                        {10, 1, 13, "*Break*"},
                        {11, 1, 13, "Hit any key to return to system"}});
  std::vector<std::string> rows = test::screenRows(messages);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), rows[row - 1]) << row;
  EXPECT_EQ(cursor(), std::make_pair(23, 1));
  EXPECT_FALSE(test::exists(file("zemvar.dat")));
}

}  // namespace
}  // namespace zemvar

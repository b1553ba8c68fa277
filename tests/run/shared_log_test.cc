// Four nodes of a BBS share one caller log, and each node's logoff event
// runs zemvar --node N at a moment of its own: calls begin and end on every
// node, events run while other nodes are online and after later calls were
// written. After every event the bulletins show that node's caller, and
// zemvar.log has gained exactly one entry, for that call.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::writeFile;

// One node of the board: idle, online with a call, or with a call ended
// whose event has not run yet (a node takes no new call until it has).
struct Node {
  int number = 0;
  bool online = false;
  bool headerWritten = false;  // its separator and connect line are in the log
  std::string caller;          // of the call online or ended
  std::string ended;           // the caller whose event is due, or empty
  std::size_t endedAt = 0;     // how long the log was when that call ended
};

// The lines of a call on node `node`: its separator and connect line, and
// the rest, with the logoff line of `caller`.
std::string header(int node, int minute) {
  return "***** Node " + std::to_string(node) +
         " *******\r\nCarrier    20:" + (minute < 10 ? "0" : "") + std::to_string(minute) +
         "  at 14400 baud on Node " + std::to_string(node) + "\r\n";
}

std::string rest(const std::string& caller, int minute) {
  return "ANSI graphics mode\r\nRead Bulletin 1\r\n" + caller +
         " logged off at 12-22-26 21:" + (minute < 10 ? "0" : "") + std::to_string(minute) +
         " \r\n";
}

TEST(SharedCallerLog, EachNodesEventPublishesItsOwnCall) {
  test::TempDir dir;
  writeFile(dir.file("zemvar.cfg"), test::sampleConfig("A"));
  writeFile(dir.file("caller.log"), "");
  std::mt19937 random(23);
  std::array<Node, 4> nodes;
  for (int i = 0; i < 4; ++i) nodes[i].number = i + 1;
  std::string log;
  // The node whose call is the log's last block, still without its end:
  // no other node writes until it has, so that each call's lines stand
  // together after its separator.
  Node* open = nullptr;
  int calls = 0, events = 0, eventsAfterLaterCalls = 0, eventsWhileOnline = 0;
  while (events < 40) {
    Node& node = nodes[random() % 4];
    const int minute = static_cast<int>(random() % 60);
    if (!node.online && node.ended.empty()) {
      // A call begins; its first lines are written at once now and then.
      node.online = true;
      node.caller = "CALLER " + std::to_string(++calls) + " OF NODE " + std::to_string(node.number);
      node.headerWritten = open == nullptr && random() % 2 == 0;
      if (node.headerWritten) {
        log += header(node.number, minute);
        open = &node;
      }
    } else if (node.online && (open == &node || open == nullptr)) {
      // It ends, its lines written whole.
      if (!node.headerWritten) log += header(node.number, minute);
      log += rest(node.caller, minute);
      open = nullptr;
      node.online = false;
      node.ended = node.caller;
      node.endedAt = log.size();
    } else if (!node.ended.empty()) {
      // Its logoff event.
      SCOPED_TRACE("event " + std::to_string(events + 1) + ", node " + std::to_string(node.number) +
                   ", " + node.ended);
      writeFile(dir.file("caller.log"), log);
      eventsAfterLaterCalls += log.size() > node.endedAt;
      eventsWhileOnline +=
          std::any_of(nodes.begin(), nodes.end(), [](const Node& other) { return other.online; });
      const std::string before =
          test::exists(dir.file("zemvar.log")) ? readFile(dir.file("zemvar.log")) : "";
      test::Outcome outcome =
          test::runProgram(dir.path(), {"--node", std::to_string(node.number), "CALLER.LOG"});
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      const std::string mono = readFile(dir.file("A.BBS"));
      std::string shown = node.ended;
      shown.resize(31, ' ');
      EXPECT_NE(mono.find("Last Caller: " + shown), std::string::npos) << mono;
      const std::string after = readFile(dir.file("zemvar.log"));
      ASSERT_EQ(after.size(), before.size() + test::kLogEntryBytes);
      EXPECT_EQ(after.substr(0, before.size()), before);
      EXPECT_NE(after.find("Last Caller: " + shown, before.size()), std::string::npos);
      node.ended.clear();
      ++events;
    }
  }
  // The moments the events met: the log's last call another node's, and
  // another node online.
  EXPECT_GT(eventsAfterLaterCalls, 5);
  EXPECT_GT(eventsWhileOnline, 5);
}

}  // namespace
}  // namespace zemvar

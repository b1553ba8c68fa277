#include "fault/loss_check.h"

#include <gtest/gtest.h>

namespace zemvar::test {

void expectNothingLost(const Outcome& outcome, const Files& after, const Promise& promise) {
  if (outcome.status == 0) {
    EXPECT_EQ(outcome.err, "");
    // A killed run's leftover temporary file that could not be cleared away
    // may stay, as it was.
    Files kept = after;
    for (const auto& [name, content] : promise.before) {
      auto left = kept.find(name);
      if (name.find(".zemvar-") != std::string::npos && !promise.normal.count(name) &&
          left != kept.end() && left->second == content)
        kept.erase(left);
    }
    EXPECT_EQ(kept, promise.normal) << "a run that ends well leaves the normal outputs";
    return;
  }
  ASSERT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_TRUE(outcome.err.rfind("zemvar: ", 0) == 0 &&
              outcome.err.find('\n') == outcome.err.size() - 1)
      << "not one line: " << outcome.err;

  for (const auto& [name, content] : after) {
    auto old = promise.before.find(name);
    auto normal = promise.normal.find(name);
    bool asBefore = old != promise.before.end() && old->second == content;
    bool asNormal = normal != promise.normal.end() && normal->second == content;
    if (name == "zemvar.dat") {
      // Kept for the sysop: the lines copied so far, each whole.
      EXPECT_EQ(promise.workFile.compare(0, content.size(), content), 0)
          << "work file not a prefix";
      EXPECT_TRUE(content.empty() || content.ends_with("\r\n")) << "work file line cut";
    } else {
      EXPECT_TRUE(asBefore || asNormal)
          << name << " is neither as before nor as a normal run leaves it";
    }
  }
  // Only what a normal run removes (a killed run's temporary file) may go.
  for (const auto& [name, content] : promise.before)
    EXPECT_TRUE(after.count(name) || !promise.normal.count(name)) << "lost: " << name;
}

}  // namespace zemvar::test

#include "output/recent_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "output/sample_records.h"

namespace zemvar {
namespace {

LastCallerRecord completed(LastCallerRecord call) {
  completeForOutput(call);
  return call;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// Whatever a caller typed into any field of the log shows as text: every
// "<", ">", "&" and quote is escaped, so the page has the markup of a page
// with plain values and not one character of markup more.
TEST(RecentPage, EveryTextFromTheCallerLogIsEscaped) {
  const std::string typed = "<b>&\"'x";
  const std::string whole = "&lt;b&gt;&amp;&quot;&#39;x", five = "&lt;b&gt;&amp;&quot;";
  const struct {
    const char* field;
    void (*set)(LastCallerRecord&, const std::string&);
    std::string shown;  // of as much as the field holds
  } fields[] = {
      {"callerName", [](LastCallerRecord& r, const std::string& t) { r.callerName.assign(t); },
       whole},
      {"nodeNumber", [](LastCallerRecord& r, const std::string& t) { r.nodeNumber.assign(t); },
       "&lt;b"},
      {"baudRate", [](LastCallerRecord& r, const std::string& t) { r.baudRate.assign(t); }, five},
      {"logonTime", [](LastCallerRecord& r, const std::string& t) { r.logonTime.assign(t); }, five},
      {"logoffTime", [](LastCallerRecord& r, const std::string& t) { r.logoffTime.assign(t); },
       five},
      {"bulletinDate", [](LastCallerRecord& r, const std::string& t) { r.bulletinDate = t; },
       whole},
  };
  for (const auto& field : fields) {
    SCOPED_TRACE(field.field);
    LastCallerRecord hostile = test::filledRecord(), plain = test::filledRecord();
    field.set(hostile, typed);
    field.set(plain, "plain");
    const std::string page = renderRecentPage(std::vector{completed(hostile)}, 10);
    const std::string reference = renderRecentPage(std::vector{completed(plain)}, 10);
    EXPECT_NE(page.find(">" + field.shown + "<"), std::string::npos) << page;
    for (const char* markup : {"<", ">", "\"", "'"})
      EXPECT_EQ(count(page, markup), count(reference, markup)) << markup;
    EXPECT_EQ(count(page, "&"), count(reference, "&") + count(field.shown, "&"));
  }
}

// The rows of the calls the text forms show, newest first, each named by
// its caller for a screen reader; a list without calls says so.
TEST(RecentPage, RowsAreTheListedCallsNewestFirst) {
  std::vector<LastCallerRecord> calls;
  for (const char* name : {"NEWEST", "MIDDLE", "OLDEST"}) {
    LastCallerRecord call = test::filledRecord();
    call.callerName.assign(name);
    calls.push_back(completed(call));
  }
  const std::string page = renderRecentPage(calls, 2);
  EXPECT_EQ(count(page, "<th scope=\"row\">"), 2u);
  const std::size_t newest = page.find("<th scope=\"row\">NEWEST</th>");
  const std::size_t middle = page.find("<th scope=\"row\">MIDDLE</th>");
  EXPECT_NE(newest, std::string::npos);
  EXPECT_LT(newest, middle);
  EXPECT_EQ(page.find("OLDEST"), std::string::npos);
  EXPECT_NE(page.find("<title>The Last 2 Callers</title>"), std::string::npos);

  const std::string none = renderRecentPage({}, 1);
  EXPECT_EQ(count(none, "<th scope=\"row\">"), 0u);
  EXPECT_NE(none.find(" No completed calls yet."), std::string::npos);
  EXPECT_NE(none.find("<h1 id=\"title\">The Last Caller</h1>"), std::string::npos);
}

// A field never set is an empty cell, not NUL bytes; the frame is drawn
// with Unicode's box glyphs; every line ends with a LF alone.
TEST(RecentPage, IsUtf8TextWithLfLineEnds) {
  LastCallerRecord call;
  call.callerName.assign("J. RANDOM");
  call.logoffTime.assign("23:59");
  call.bulletinDate = "03-13-97";
  const std::string page = renderRecentPage(std::vector{completed(call)}, 10);
  EXPECT_EQ(page.find('\0'), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_NE(page.find("<th scope=\"row\">J. RANDOM</th><td></td><td></td><td></td><td>23:59</td>"
                      "<td>03-13-97</td><td>-----------</td>"),
            std::string::npos);
  std::string top = "\u2554";
  for (int i = 0; i < 76; ++i) top += "\u2550";
  EXPECT_NE(page.find(top + "\u2557"), std::string::npos);
}

}  // namespace
}  // namespace zemvar

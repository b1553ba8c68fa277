#include "output/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "output/activity_log.h"
#include "output/ansi_bulletin.h"
#include "output/mono_bulletin.h"
#include "output/recent_list.h"
#include "output/sample_records.h"
#include "sample_bbs.h"

namespace zemvar {
namespace {

// Every field full, with byte c as its second byte.
LastCallerRecord recordWith(char c) {
  LastCallerRecord r = test::markedRecord();
  auto put = [c](auto& field) { field.bytes[1] = c; };
  put(r.callerName);
  put(r.logonTime);
  put(r.logoffTime);
  put(r.baudRate);
  put(r.terminalMode);
  put(r.newUser);
  put(r.droppedCarrier);
  put(r.exceededTime);
  put(r.keyboardTimeout);
  put(r.nodeNumber);
  CountTexts& count = r.countText;
  for (FixedText<3>* text :
       {&count.incorrectPasswords, &count.sysopPaged, &count.bulletinsRead, &count.uploads,
        &count.downloads, &count.messagesPosted, &count.doorsEntered, &count.doorBulletinsRead})
    put(*text);
  r.bulletinDate[1] = c;
  return r;
}

// A byte a caller typed into any field comes out of each writer as the
// byte shown in its place, and the output keeps its length. "@" opens the
// BBS's display codes (@CLS@, @PAUSE@), which would act on whoever reads the
// file; bytes 128 to 255 are the code page's letters and glyphs.
TEST(Layout, EveryWriterShowsCallerBytesHarmlessly) {
  const struct {
    const char* name;
    char typed, shown;
  } bytes[] = {
      {"ESC", '\x1b', '?'},     {"BEL", '\x07', '?'},     {"LF", '\n', '?'},   {"CR", '\r', '?'},
      {"Ctrl-A", '\x01', '?'},  {"Ctrl-Z", '\x1a', '?'},  {"US", '\x1f', '?'}, {"TAB", '\t', ' '},
      {"DEL", '\x7f', '?'},     {"@", '@', '?'},          {"NUL", '\0', '\0'}, {"blank", ' ', ' '},
      {"0x80", '\x80', '\x80'}, {"0xFF", '\xff', '\xff'},
  };
  const struct {
    const char* name;
    std::string (*render)(const LastCallerRecord&);
    std::size_t size;
  } writers[] = {
      {"monochrome bulletin", renderMonochromeBulletin, test::kMonoBulletinBytes},
      {"ANSI bulletin", renderAnsiBulletin, test::kAnsiBulletinBytes},
      {"activity log", renderActivityLogEntry, test::kLogEntryBytes},
      {"monochrome recent list",
       [](const LastCallerRecord& r) {
         return renderMonochromeRecentList({&r, 1}, 10);
       },
       850},
      {"ANSI recent list",
       [](const LastCallerRecord& r) {
         return renderAnsiRecentList({&r, 1}, 10);
       },
       1178},
  };
  for (const auto& writer : writers) {
    for (const auto& byte : bytes) {
      SCOPED_TRACE(std::string(writer.name) + ", " + byte.name);
      const std::string rendered = writer.render(recordWith(byte.typed));
      EXPECT_EQ(rendered, writer.render(recordWith(byte.shown)));
      EXPECT_EQ(rendered.size(), writer.size);
      EXPECT_NE(rendered.find(std::string("B") + byte.shown + "rtholomew"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zemvar

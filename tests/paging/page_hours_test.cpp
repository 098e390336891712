// Paging hours, and what each page outcome shows and logs.
#include <gtest/gtest.h>

#include "paging/page_sysop.h"
#include "tests/paging/paging_door.h"

namespace parlance {
namespace {

using testing::PagingDoor;

// Hours, minutes and seconds are the two characters at offsets 0, 3 and 6, and a slice that is
// missing or not a number counts as 0. So 12:34:56 is 43200 + 2040 + 56 = 45296, and 12 alone is
// 43200.
TEST(TimeToSeconds, ReadsTwoCharacterSlices) {
  struct Case { std::string text; int32_t seconds; };
  const std::vector<Case> cases = {
      {"00:00:00", 0}, {"23:59:59", 86399}, {"12:34:56", 45296},
      {"9:30", 0},          // slices "9:", "0" and "": not numbers, 0 and none
      {" 9:30:00", 34200},  // a leading space keeps the slices aligned
      {"", 0}, {"12", 43200}, {"ab:cd:ef", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeToSeconds(c.text), c.seconds) << c.text;
}

// Both ends belong to the hours, to the second. A start later than the end spans midnight: with
// 22:00:00 to 06:00:00, 23:30:00 and 05:59:59 are inside and 06:00:01 is out. Equal ends leave a
// single second, not the whole day.
TEST(WithinPagingHours, EdgesAndMidnight) {
  struct Case { std::string now, start, end; bool inside; };
  const std::vector<Case> cases = {
      {"23:30:00", "22:00:00", "06:00:00", true},
      {"05:59:59", "22:00:00", "06:00:00", true},
      {"06:00:00", "22:00:00", "06:00:00", true},
      {"06:00:01", "22:00:00", "06:00:00", false},
      {"12:00:00", "22:00:00", "06:00:00", false},
      {"22:00:00", "22:00:00", "06:00:00", true},
      {"21:59:59", "22:00:00", "06:00:00", false},
      {"23:59:30", "00:00:00", "23:59:00", false},
      {"23:59:00", "00:00:00", "23:59:00", true},
      {"00:00:00", "00:00:00", "23:59:00", true},
      {"12:00:00", "12:00:00", "12:00:00", true},
      {"12:00:01", "12:00:00", "12:00:00", false},
      {"11:59:59", "12:00:00", "12:00:00", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithinPagingHours(c.now, c.start, c.end), c.inside)
        << c.now << " in " << c.start << "-" << c.end;
}

// A door whose fake clock starts at a given time, set up for one short page without a reason
// question. The paging hours keep their defaults, 00:00 to 23:59, unless a test changes them.
struct HoursDoor : PagingDoor {
  HoursDoor(int h, int m, int s) {
    clock.base.hour = h;
    clock.base.minute = m;
    clock.base.second = s;
    ctx.cfg.ReasonPrompt.clear();
    ctx.cfg.PagingString = "Paging";
    ctx.cfg.PageCount = 1;
    ctx.cfg.PageMusicFile.clear();  // the beep: no local key cuts it short
  }
};

TEST(PageSysop, OutOfHoursTellsTheCallerWhenToCome) {
  HoursDoor door(23, 59, 30);  // default hours end at 23:59:00
  PageSysop(door.ctx);
  EXPECT_EQ(door.port->sent,
            "\r\nPaging Hours Are From 00:00 To 23:59.  Try Again Between Those Times\r\n\r\n");
  EXPECT_EQ(door.Log(), std::vector<std::string>{"User Was Out Of Paging Hours"});
  EXPECT_TRUE(door.Tones().empty());

  // Noon is outside hours that span midnight. The search also pins the colour code, bright green
  // on black, directly before the text.
  HoursDoor ansi(12, 0, 0);
  ansi.ctx.caller.AnsiMode = true;
  ansi.ctx.cfg.PageStart = "22:00";
  ansi.ctx.cfg.PageEnd = "06:00";
  PageSysop(ansi.ctx);
  EXPECT_NE(ansi.port->sent.find("\x1b[1;32;40mPaging Hours Are From 22:00 To 06:00."),
            std::string::npos);

  // With the start moved to 13:00, noon is too early. The screen file takes the place of the whole
  // built-in message.
  HoursDoor screen(12, 0, 0);
  screen.ctx.cfg.PageStart = "13:00";
  screen.dir.Write("PAGEHOUR.ASC", "Come back at one");
  PageSysop(screen.ctx);
  EXPECT_EQ(screen.port->sent, "\r\nCome back at one\r\n");
}

struct OutcomeCase {
  const char* name;
  std::string local_keys;   // waiting when the page starts
  std::string screen_file;  // a prepared screen present, or empty
  // Empty where the page ends without a word to the caller; not compared for an answered page.
  std::string after_page;   // what the caller sees after the paging text
  std::vector<std::string> log;
};

TEST(PageSysop, EachOutcomeShowsAndLogs) {
  const std::string paged = "User Paged System Operator For Chat";
  // The keys are typed before the page starts and take effect once the beep has ended. A local
  // Ctrl-K is logged as the user's own abort. A prepared screen changes what is shown but not what
  // is logged.
  const std::vector<OutcomeCase> cases = {
      {"not answered", "", "", "Sorry, The SysOp Does Not Seem To Be Around\r\n\r\n",
       {paged, "SysOp Did Not Answer Page"}},
      {"not answered, with its screen", "", "PAGENOAV.ASC", "screen\r\n",
       {paged, "SysOp Did Not Answer Page"}},
      {"refused", "A", "", "The SysOp Can't Chat Right Now, Sorry\r\n\r\n",
       {paged, "SysOp Aborted Page"}},
      {"refused, with its screen", "a", "PAGEABRT.ASC", "screen\r\n",
       {paged, "SysOp Aborted Page"}},
      {"abandoned", "\x0b", "", "", {paged, "User Aborted Page"}},
      {"answered", "C", "", "", {paged, "SysOp Chatted With User"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoursDoor door(21, 7, 0);
    door.keyboard.Type(c.local_keys);
    if (!c.screen_file.empty()) door.dir.Write(c.screen_file, "screen");
    PageSysop(door.ctx);
    const std::string page = "\r\nPaging\r\n\r\n";
    // An ASSERT, because the substr below throws if the text is shorter than the page; a failure
    // ends the whole test, not just this case.
    ASSERT_EQ(door.port->sent.substr(0, page.size()), page);
    // The std::string makes this compare the text; two char pointers would be compared by address.
    if (c.name != std::string("answered")) {  // the chat may write after the page
      EXPECT_EQ(door.port->sent.substr(page.size()), c.after_page);
    }
    EXPECT_EQ(door.Log(), c.log);
  }
}

// The time is within the hours, so the silence comes from the empty reason: nothing but line ends
// follows the prompt, neither the paging text nor an apology.
TEST(PageSysop, CancelledReasonShowsAndLogsNothing) {
  HoursDoor door(21, 7, 0);
  // Puts back a question, which HoursDoor takes away.
  door.ctx.cfg.ReasonPrompt = "Why? ";
  door.port->Feed("\r");
  PageSysop(door.ctx);
  EXPECT_EQ(door.port->sent, "\r\nWhy? \r\n\r\n");
  EXPECT_FALSE(door.dir.Exists("PARLANCE.LOG"));
}

}  // namespace
}  // namespace parlance

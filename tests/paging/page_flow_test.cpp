// The page: the reason prompt, what the caller sees, the operator's notice,
// the log, the page cycles ended by each key from each side, and tunes that
// are not ordinary files or go on too long.
#include "paging/page_flow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "paging/page_music.h"
#include "tests/paging/paging_door.h"

namespace parlance {
namespace {

using testing::PagingDoor;

// Two tones of 500 ms each: a tune cut during its first tone leaves {440} in a case's list, one
// played through leaves {440, 880}.
const std::string kTune = "TONE 440 50\r\nTONE 880 50\r\n";

struct CycleCase {
  const char* name;
  std::optional<std::string> tune;   // PAGE.RA; none: the fallback beep
  uint8_t page_count;
  std::function<void(PagingDoor&)> before;          // keys waiting at the start
  // Called for every tone that starts, not just the first, so a case's key arrives again in each
  // later tone or cycle.
  std::function<void(PagingDoor&, int)> on_tone;    // keys or carrier during the sound
  PageOutcome outcome;
  // Every tone started over all cycles, in order; one that is cut short still counts.
  std::vector<unsigned> tones;
};

TEST(PageOperator, CyclesEndOnEachKeyFromEachSide) {
  auto local = [](std::string k) { return [k](PagingDoor& d, int) { d.keyboard.Type(k); }; };
  auto caller = [](std::string k) { return [k](PagingDoor& d, int) { d.port->Feed(k); }; };
  // A local key of any kind ends the tune and is judged afterwards, while a caller's unknown key
  // is dropped and the tune plays on. So with two cycles a local x gives {440, 440}, and a
  // caller's x gives {440, 880, 440, 880}.
  const std::vector<CycleCase> cases = {
      {"operator C answers during the tone", kTune, 1, nullptr, local("C"), PageAnswered, {440}},
      {"operator c answers", kTune, 1, nullptr, local("c"), PageAnswered, {440}},
      {"F10 answers", kTune, 1, nullptr,
       [](PagingDoor& d, int) { d.keyboard.Extended(68); }, PageAnswered, {440}},
      {"Alt-C is dropped", kTune, 1, nullptr,
       [](PagingDoor& d, int) { d.keyboard.Extended(46); }, PageNotAnswered, {440}},
      {"operator A refuses", kTune, 1, nullptr, local("a"), PageSysopAborted, {440}},
      {"local Esc gives up", kTune, 1, nullptr, local("\x1b"), PageUserAborted, {440}},
      {"local Ctrl-K gives up", kTune, 1, nullptr, local("\x0b"), PageUserAborted, {440}},
      {"other local keys are dropped", kTune, 2, nullptr, local("x"), PageNotAnswered,
       {440, 440}},
      {"caller Ctrl-K during a tone", kTune, 1, nullptr, caller("\x0b"), PageUserAborted, {440}},
      {"caller Esc before a cycle", kTune, 3,
       [](PagingDoor& d) {
         d.port->Feed("\x1b");
         // Nothing follows the Esc within the gap of a key sequence.
         d.waiter.clock = &d.clock;
         // Scripts the wait after the Esc to run out, which is what tells a lone Esc from the
         // start of an arrow key's sequence.
         d.waiter.steps.push_back(testing::FakeWaiter::kTimesOut);
       },
       nullptr, PageUserAborted, {}},
      {"caller letters are dropped", kTune, 2, nullptr, caller("x"), PageNotAnswered,
       {440, 880, 440, 880}},
      {"caller C does not answer", kTune, 1, nullptr, caller("C"), PageNotAnswered, {440, 880}},
      {"carrier lost during the tune", kTune, 3, nullptr,
       [](PagingDoor& d, int) { d.port->carrier = false; }, PageNotAnswered, {440}},
      {"carrier gone at a cycle's start outweighs a waiting Ctrl-K", kTune, 1,
       [](PagingDoor& d) { d.port->Feed("\x0b"); d.port->carrier = false; }, nullptr,
       PageNotAnswered, {}},
      {"no tune: the beep each cycle", std::nullopt, 3, nullptr, nullptr, PageNotAnswered,
       {1000, 900, 800, 1000, 900, 800, 1000, 900, 800}},
      {"the beep is not cut short", std::nullopt, 3, nullptr, local("C"), PageAnswered,
       {1000, 900, 800}},
      {"PageCount 0 makes no sound", kTune, 0, nullptr, nullptr, PageNotAnswered, {}},
      {"both sides waiting: the local key is taken as the caller's", kTune, 1,
       [](PagingDoor& d) { d.keyboard.Type("C"); d.port->Feed("x"); }, nullptr, PageNotAnswered,
       {440, 880}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagingDoor door;
    // With no prompt the keys in a case reach the page cycles instead of the reason field, and the
    // log holds just its one line.
    door.ctx.cfg.ReasonPrompt.clear();
    door.ctx.cfg.PageCount = c.page_count;
    if (c.tune) door.dir.Write("page.ra", *c.tune);  // found in any case
    // Has to come before PageOperator, so that these keys or the lost carrier are already there
    // when the first cycle looks.
    if (c.before) c.before(door);
    if (c.on_tone) door.hook.on_tone = [&door, &c](int n, unsigned) { c.on_tone(door, n); };
    EXPECT_EQ(PageOperator(door.ctx), c.outcome);
    EXPECT_EQ(door.Tones(), c.tones);
    // The page is logged the same way whatever its outcome, even when no tone was sounded.
    EXPECT_EQ(door.Log(), std::vector<std::string>{"User Paged System Operator For Chat"});
    EXPECT_EQ(door.waiter.stalled, 0);
  }
}

TEST(PageOperator, EmptyMusicFileNameUsesTheBeep) {
  PagingDoor door;
  door.ctx.cfg.ReasonPrompt.clear();
  door.ctx.cfg.PageCount = 1;
  door.ctx.cfg.PageMusicFile.clear();
  // The tune lies under its usual name, so the beep shows that an empty setting does not fall back
  // to that name.
  door.dir.Write("PAGE.RA", kTune);
  EXPECT_EQ(PageOperator(door.ctx), PageNotAnswered);
  EXPECT_EQ(door.Tones(), (std::vector<unsigned>{1000, 900, 800}));
}

// Only an ordinary file is a tune: a FIFO would wait in open() for a writer
// (the alarm ends the suite if it does), a device would play for ever.
TEST(PageOperator, ATuneThatIsNotAnOrdinaryFileGivesTheBeep) {
  // One limit of 20 seconds covers all the kinds together; SIGALRM's default action ends the
  // process.
  alarm(20);
  for (auto kind : testing::kNotFiles) {
    SCOPED_TRACE(testing::Describe(kind));
    PagingDoor door;
    door.ctx.cfg.ReasonPrompt.clear();
    door.ctx.cfg.PageCount = 1;
    door.dir.MakeNotAFile("PAGE.RA", kind);
    EXPECT_EQ(PageOperator(door.ctx), PageNotAnswered);
    EXPECT_EQ(door.Tones(), (std::vector<unsigned>{1000, 900, 800}));
  }
  // Cancels the pending alarm, which would otherwise kill whichever test is running when it falls
  // due.
  alarm(0);
}

TEST(PageOperator, LongLinesAndHugeTunesEndInTime) {
  struct Case { const char* name; std::string tune; std::vector<unsigned> tones; };
  // 10,011 characters with tone text at the far end; 660 is in no expected list, so no part of an
  // overlong line may be played as a line of its own.
  const std::string line_tail = std::string(10000, 'x') + "TONE 660 50";
  // In the second case the semicolon makes the padding a comment, and its kMaxTuneBytes spaces
  // push the 880 line past the limit, so only 440 sounds.
  const std::vector<Case> cases = {
      {"a long line is passed over to its end", "TONE 440 50\r\n" + line_tail + "\r\nTONE 880 50\r\n",
       {440, 880}},
      {"past its limit the tune has ended",
       "TONE 440 50\r\n;" + std::string(kMaxTuneBytes, ' ') + "\r\nTONE 880 50\r\n", {440}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagingDoor door;
    door.ctx.cfg.ReasonPrompt.clear();
    door.ctx.cfg.PageCount = 1;
    door.dir.Write("PAGE.RA", c.tune);
    EXPECT_EQ(PageOperator(door.ctx), PageNotAnswered);
    EXPECT_EQ(door.Tones(), c.tones);
  }
}

TEST(PageOperator, ReasonNoticeAndWhatTheCallerSees) {
  PagingDoor door;
  // No cycles run, so the output, log and screen below come from the prompt and the notice alone.
  door.ctx.cfg.PageCount = 0;
  // Typed ahead: the keys wait in the port until the prompt reads them, and the CR ends the field.
  door.port->Feed("Need help\r");
  EXPECT_EQ(PageOperator(door.ctx), PageNotAnswered);
  EXPECT_EQ(door.port->sent,
            "\r\nReason For Chatting? Need help\r\n\r\n"
            "Please Wait, Paging The System Operator... (Ctrl-K Aborts)\r\n\r\n");
  EXPECT_EQ(door.Log(), (std::vector<std::string>{"User Paged System Operator For Chat",
                                                  "Reason: Need help"}));
  // Pads to the full 80 columns, as Row returns them. The text must not be longer than 80, since
  // the unsigned subtraction would wrap to a huge count.
  auto bar = [](std::string s) { return s + std::string(80 - s.size(), ' '); };
  EXPECT_EQ(door.Row(1), bar("\xFE You Are Being Paged... Press [C] To Chat Or [A] To Abort"));
  EXPECT_EQ(door.Row(2), bar("\xFE User Paging: Joe Caller"));
  EXPECT_EQ(door.Row(3), bar("\xFE Reason: Need help"));
  // Column 80 lies beyond the text, so this shows that the bar's colour reaches the right edge on
  // all three rows.
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(door.ctx.console.AttrAt(80, y), 0x70);
  // The local cursor and colour are back where the caller's text left them.
  EXPECT_EQ(door.ctx.console.WhereX(), 1);
  // The caller's text holds five line feeds, which take the cursor from row 1 to row 6; drawing
  // the notice on rows 1 to 3 must not move it.
  EXPECT_EQ(door.ctx.console.WhereY(), 6);
  EXPECT_EQ(door.ctx.console.Attr(), 0x07);
}

// The field is drawn as 58 shaded cells, then the cursor goes back 58 columns to its start. Prompt
// and field end at column 79, so filling the field does not reach the last column.
TEST(PageOperator, AnsiReasonFieldIsSizedToThePrompt) {
  PagingDoor door;
  door.ctx.caller.AnsiMode = true;
  door.ctx.cfg.PageCount = 0;
  // One letter is enough of a reason; Enter on an empty field would cancel the page.
  door.port->Feed("x\r");
  PageOperator(door.ctx);
  // 79 - 21 characters of "Reason For Chatting? ".
  EXPECT_NE(door.port->sent.find(std::string(58, '\xB0') + "\x1b[58D"), std::string::npos);
}

TEST(PageOperator, NoReasonPromptMeansNoReason) {
  PagingDoor door;
  door.ctx.cfg.ReasonPrompt.clear();
  door.ctx.cfg.PageCount = 0;
  EXPECT_EQ(PageOperator(door.ctx), PageNotAnswered);
  EXPECT_EQ(door.port->sent,
            "\r\nPlease Wait, Paging The System Operator... (Ctrl-K Aborts)\r\n\r\n");
  EXPECT_EQ(door.Log(), std::vector<std::string>{"User Paged System Operator For Chat"});
  // Without a reason the notice has no third line, and the caller's own text leaves row 3 empty as
  // well: it writes on row 2 and ends on row 4.
  EXPECT_EQ(door.Row(3), std::string(80, ' '));
}

// Cancelling is an outcome of its own, apart from an unanswered page, and must happen before the
// log is written or a tone sounds.
TEST(PageOperator, NoReasonCancelsWithNothingLogged) {
  struct Case { const char* name; std::string keys; };
  const std::vector<Case> cases = {
      {"Esc at the prompt", "abc\x1b"}, {"Enter on an empty field", "\r"},
      {"carrier lost at the prompt", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagingDoor door;
    door.port->Feed(c.keys);
    EXPECT_EQ(PageOperator(door.ctx), PageCancelled);
    EXPECT_TRUE(door.Log().empty());
    // Stricter than the line before: a log file created but left empty would pass that one and
    // fail here.
    EXPECT_FALSE(door.dir.Exists("PARLANCE.LOG"));
    EXPECT_TRUE(door.Tones().empty());
  }
}

TEST(PageOperator, PageScreenReplacesThePagingText) {
  PagingDoor door;
  door.ctx.cfg.ReasonPrompt.clear();
  door.ctx.cfg.PageCount = 0;
  // The 0x06 byte is a code that the page screen replaces with the caller's name. The exclamation
  // mark is no hex digit, so it ends the escape and is text of its own.
  door.dir.Write("PAGE.ASC", "Hold on, \x06!");
  PageOperator(door.ctx);
  // An exact match, so the usual Please Wait line may not be sent along with the screen.
  EXPECT_EQ(door.port->sent, "\r\nHold on, Joe Caller\r\n");
}

}  // namespace
}  // namespace parlance

namespace parlance::testing {
namespace {

// What the console's list shows follows the page, and a note the console
// has (a page command that would not start) reaches the operator's screen.
TEST(PageOperator, TellsTheConsoleWhatItIsDoing) {
  PagingDoor door;
  door.ctx.cfg.PageCount = 0;
  // Set before the page starts, so the note is already waiting when the flow looks for one.
  door.status.notes = {"\xFE The page command could not be started: nope: No such file or directory"};
  door.port->Feed("Need help\r");
  EXPECT_EQ(PageOperator(door.ctx), PageNotAnswered);
  using E = FakeDoorStatus::Entry;
  // The whole history is compared: asking comes first with no text, then paging with the reason
  // typed, and nothing else may be reported before the return.
  EXPECT_EQ(door.status.sets,
            (std::vector<E>{{Activity::kAskingReason, ""}, {Activity::kPaging, "Need help"}}));
  // The reason has row 3, so the note goes to row 4, where the caller's Please Wait text falls
  // too. The first 40 cells run exactly to the colon; the error text after it is not compared.
  EXPECT_EQ(door.Row(4).substr(0, 40), "\xFE The page command could not be started:");
}

}  // namespace
}  // namespace parlance::testing

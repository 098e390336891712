// The upload request end to end: Alt-U in the split-screen chat asks the
// operator for a name, sends that ANSI file down the caller's serial line
// and, after the Enter prompt, brings the chat back.
#include <gtest/gtest.h>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Plays operator and caller at once against a door in split-screen chat, with a pty standing for
// the serial line. What the operator types goes to the door, and each check reads either the
// caller's raw bytes or one of the two screens. Both tests wait for the chat header on the
// caller's side before pressing Alt-U, and type into the chat afterwards to prove it still works.
TEST(UploadE2e, AltUSendsAnAnsiFileToTheCaller) {
  Pump pump;
  TempDir dir;
  dir.Write("bulletins/Hello.ans", "\x1b[1;33mToday's bulletin\x1b[0m\r\nSecond line\r\n");
  CallerLine caller{pump};
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << door.Dump();

  door.Type(keys::Alt('u'));
  ASSERT_TRUE(door.WaitForText("Please Enter A Complete Filename To Upload")) << door.Dump();
  door.Type("bulletins/Hello.ans");
  ASSERT_TRUE(door.WaitForText("bulletins/Hello.ans")) << "typed as it is, case and slash" << door.Dump();
  EXPECT_EQ(caller.received().find("Please Enter"), std::string::npos) << "the caller sees no prompt";
  door.Type(keys::kEnter);

  ASSERT_TRUE(caller.WaitForText("Second line")) << caller.screen().Dump();
  // Searched in the raw bytes, since the screen would not show whether the file's escape sequence
  // arrived unchanged.
  EXPECT_NE(caller.received().find("\x1b[1;33mToday's bulletin"), std::string::npos) << "the file's own colours";
  ASSERT_TRUE(caller.WaitForText("Press <Enter> To Continue")) << caller.screen().Dump();
  EXPECT_TRUE(door.WaitForText("Today's bulletin")) << "shown locally too" << door.Dump();
  caller.Type("\r");
  // The file's text must go first; only then does the header below prove that the chat was drawn
  // again.
  ASSERT_TRUE(pump.Until([&] { return !caller.screen().Contains("Second line"); })) << caller.screen().Dump();
  EXPECT_TRUE(caller.WaitForText("Remote User: John Smith")) << caller.screen().Dump();

  door.Type("still chatting");
  EXPECT_TRUE(caller.WaitForText("still chatting")) << caller.screen().Dump();
  door.Type("\x1b");
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

TEST(UploadE2e, EscClosesThePromptAndSendsNothing) {
  Pump pump;
  TempDir dir;
  CallerLine caller{pump};
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << door.Dump();
  door.Type(keys::Alt('u'));
  ASSERT_TRUE(door.WaitForText("Please Enter A Complete Filename To Upload")) << door.Dump();
  // Drawing the chat may itself have cleared the caller's screen, so only bytes after this point
  // count.
  const std::size_t before = caller.received().size();
  door.Type(keys::kEsc);
  ASSERT_TRUE(pump.Until([&] { return !door.screen().Contains("Please Enter"); })) << door.Dump();
  door.Type("after");
  // Once this text has arrived, anything sent to the caller before it has arrived too, which makes
  // the search below conclusive.
  ASSERT_TRUE(caller.WaitForText("after")) << caller.screen().Dump();
  EXPECT_EQ(caller.received().substr(before).find("\x1b[2J"), std::string::npos) << "nothing but the typing";
  door.Type("\x1b");
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

}  // namespace
}  // namespace e2e

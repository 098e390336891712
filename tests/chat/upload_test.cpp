// The upload request from both chats on fakes: its window on the operator's
// screen only, Esc, long names, files that are missing or no files at all,
// and the arrows that must not end the field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "chat/line_chat.h"
#include "chat/split_chat.h"
#include "tests/chat/chat_door.h"

namespace parlance {
namespace {

using testing::AnsiColor;
using testing::ChatDoor;
using testing::NotAFile;

// Drives the operator's file upload from both chats, using real files in the fixture's directory
// and comparing the screen with the bytes the caller receives. Upload queues Alt-U and then the
// typed name as two steps and returns the second, so a reply looked up with it covers what follows
// the name. Split and Line start the chat and play the queued steps, which means files and
// keystrokes must be prepared first. After a name is entered the split chat waits for Enter before
// it redraws itself; the line chat goes straight on.
struct UploadDoor : ChatDoor {
  void Split() { SplitScreenChat(ctx); }
  void Line() {
    ctx.caller.SplitScreen = false;
    LineChat(ctx);
  }
  void Run(bool split) { split ? Split() : Line(); }
  // Alt-U, then the name typed and ended with `end`; the step that typed it.
  int Upload(const std::string& name, const std::string& end = "\r") {
    Alt(scan::kAltU);
    return Local(name + end);
  }
};

const std::string kPrompt = " Please Enter A Complete Filename To Upload";

TEST(Upload, WindowOnTheOperatorsScreenOnlyAndEscSendsNothing) {
  for (const bool split : {true, false}) {
    UploadDoor door;
    door.Local("op");
    std::vector<std::string> before, during;
    // The snapshots are taken inside steps because the screen has to be read before, during and
    // after the window while the chat is running.
    door.Then([&] { for (int y = 1; y <= 25; ++y) before.push_back(door.Row(y)); });
    const int upload = door.Alt(scan::kAltU);
    door.Then([&] {
      for (int y = 1; y <= 25; ++y) during.push_back(door.Row(y));
      EXPECT_EQ(door.ctx.console.AttrAt(10, 3), 0x1F) << "white on blue";
      // Esc is typed only after the window has been copied, since it closes the window.
      door.keyboard.Type("\x1b");
    });
    std::vector<std::string> after;
    door.Then([&] { for (int y = 1; y <= 25; ++y) after.push_back(door.Row(y)); });
    door.Run(split);
    ASSERT_EQ(during.size(), 25u);
    // The frame spans columns 4 to 77: two corners around 72 bars, 74 in all. Inside it the prompt
    // and its rule start at column 5, and the rule's 42 dashes match the prompt without its
    // leading space.
    EXPECT_EQ(during[1].substr(3, 74), "\xC9" + std::string(72, '\xCD') + "\xBB") << split;
    EXPECT_EQ(during[2].substr(4, kPrompt.size()), kPrompt) << split;
    EXPECT_EQ(during[3].substr(4, 43), " " + std::string(42, '\xC4')) << split;
    EXPECT_EQ(during[5].substr(3, 74), "\xC8" + std::string(72, '\xCD') + "\xBC") << split;
    EXPECT_EQ(door.Reply(upload), "") << "the caller sees none of it";
    EXPECT_EQ(after, before) << "the screen beneath comes back";
  }
}

TEST(Upload, MonochromeWindowIsWhiteOnBlack) {
  UploadDoor door;
  door.ctx.console.mono = true;
  door.Alt(scan::kAltU);
  door.Then([&] {
    EXPECT_EQ(door.ctx.console.AttrAt(10, 3), 0x0F);
    EXPECT_EQ(door.ctx.console.AttrAt(6, 5), 0x70) << "the field in black on grey";
    door.keyboard.Type("\x1b");
  });
  door.Split();
}

TEST(Upload, LongNameInFullFromTheSplitChatCutTo60InTheLineChat) {
  const std::string name65 = std::string(60, 'a') + "bcdef";
  for (const bool split : {true, false}) {
    UploadDoor door;
    door.dir.Write(name65, "sixty-five");
    // Both names exist, so a cut name finds a file of its own and the content sent tells which
    // name was used.
    door.dir.Write(name65.substr(0, 60), "sixty");
    const int sent = door.Upload(name65);
    door.Run(split);
    const std::string reply = door.Reply(sent);
    EXPECT_EQ(reply.find(split ? "sixty-five" : "sixty") != std::string::npos, true) << split << reply;
    // The check above cannot separate the files for the line chat, because sixty is also the start
    // of sixty-five; this one does.
    EXPECT_EQ(reply.find("sixty-five") != std::string::npos, split) << reply;
  }
}

TEST(Upload, MissingFileInTheLineChat) {
  UploadDoor door;
  door.Plain();
  const int sent = door.Upload("NOSUCH.ANS");
  door.Line();
  // The greeting had been left without a line end, so it is repeated to let the operator go on
  // where the chat stopped.
  EXPECT_EQ(door.Reply(sent), "\r\nHello John, This Is System Operator.  ")
      << "a fresh line and the unfinished line again";
}

TEST(Upload, MissingFileInTheSplitChatStillClearsAndAsksForEnter) {
  UploadDoor door;
  door.Local("op");
  const int sent = door.Upload("NOSUCH.ANS");
  door.Local("\r");
  door.Split();
  const std::string reply = door.Reply(sent);
  const std::size_t clear = reply.find("\x1b[2J");
  const std::size_t prompt = reply.find(" Press <Enter> To Continue ");
  ASSERT_NE(clear, std::string::npos) << reply;
  EXPECT_NE(prompt, std::string::npos) << reply;
  // The order matters: a clear sent after the prompt would wipe it from the caller's screen.
  EXPECT_LT(clear, prompt);
  // The step after the name is the Enter that answers the prompt, so the redrawn chat belongs to
  // its reply.
  EXPECT_NE(door.Reply(sent + 1).find("Remote User: JOHN SMITH"), std::string::npos) << "the chat screen again";
  EXPECT_EQ(door.Row(14).substr(0, 2), "op");
}

TEST(Upload, NamesOfNoFileAreRefusedLikeMissingOnes) {
  for (const NotAFile kind : testing::kNotFiles) {
    UploadDoor door;
    door.Plain();
    door.dir.MakeNotAFile("thing", kind);
    const int sent = door.Upload("thing");
    door.Line();
    // The expected reply is the same text as for a missing file, so the caller cannot tell the two
    // apart.
    EXPECT_EQ(door.Reply(sent), "\r\nHello John, This Is System Operator.  ") << testing::Describe(kind);
  }
}

TEST(Upload, ArrowsDoNotEndTheFieldAndTheNameKeepsItsCase) {
  UploadDoor door;
  door.Plain();
  ASSERT_EQ(mkdir((door.dir.path() + "/sub").c_str(), 0700), 0);
  door.dir.Write("sub/Bulletin.txt", "the bulletin\r\n");
  door.Alt(scan::kAltU);
  // The name is typed in two parts with the arrows between them. If an arrow ended the field,
  // sub/Bul would be looked up and letin.txt would go to the caller as chat.
  door.Local("sub/Bul");
  door.Alt(scan::kUp);
  door.Alt(scan::kDown);
  const int sent = door.Local("letin.txt\r");
  door.Line();
  EXPECT_NE(door.Reply(sent).find("the bulletin"), std::string::npos) << door.Reply(sent);
}

TEST(Upload, SentFileThenTheChatGoesOnInEachChat) {
  for (const bool split : {true, false}) {
    UploadDoor door;
    door.dir.Write("HELLO.ANS", "\x1b[1;31mred hello\r\n");
    door.Local("op");
    const int sent = door.Upload("HELLO.ANS");
    // Answers the split chat's prompt; in the line chat this Enter would be typed into the
    // conversation.
    if (split) door.Local("\r");
    const int typed = door.Local("x");
    door.Run(split);
    std::string all;
    // Joins the replies from the name up to the x, which is two steps in the split chat and one in
    // the line chat, so the same check serves both.
    for (int n = sent; n < typed; ++n) all += door.Reply(n);
    EXPECT_NE(all.find("\x1b[1;31mred hello"), std::string::npos) << all;
    EXPECT_NE(door.Reply(typed).find("x"), std::string::npos) << split;
  }
}

}  // namespace
}  // namespace parlance

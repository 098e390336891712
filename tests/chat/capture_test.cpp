// The chat capture file: creation lines, chat headers and footers, lines, and
// what happens when CHAT.LOG cannot be written.
#include "capture/capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TempDir;
using testing::TestDoor;

const std::string kStars = std::string(79, '*') + "\r\n";
const std::string kDashes = std::string(79, '-') + "\r\n";

class Capture : public ::testing::Test {
 protected:
  Capture() {
    std::filesystem::create_directory("bbs");
    door.ctx.cfg.SupportPath = "bbs/";
    door.ctx.cfg.SysopName = "System Operator";
    door.ctx.caller.UserName = "JOHN SMITH";
    door.clock.Set({1992, 3, 14, 21, 7, 5});
  }
  // What a recording looks like when the caller switches it on and off.
  void Record(const std::vector<std::string>& lines, int64_t length_ms) {
    door.ctx.caller.CaptureOn = true;
    OpenCapture(door.ctx);
    for (const auto& l : lines) CaptureLine(door.ctx, l);
    door.clock.now_ms += length_ms;
    CloseCapture(door.ctx);
    door.ctx.caller.CaptureOn = false;
  }
  std::string Header(const std::string& time) const {
    return "System Operator Chatting With JOHN SMITH\r\nTime: " + time +
           " - Date: 14-Mar-1992\r\n" + kDashes;
  }
  std::string Footer(const std::string& time) const {
    return kDashes + "ASCII Capture File Closed At " + time + " On 14-Mar-1992\r\n" + kStars;
  }
  TempDir dir;
  TestDoor door;
};

TEST_F(Capture, FirstRecordingCreatesTheFile) {
  Record({"SO> Hello there", "JS> Hi"}, 61000);
  EXPECT_EQ(dir.Read("bbs/CHAT.LOG"),
            "ASCII Capture File Created At 21:07:05 On 14-Mar-1992\r\n" + kStars +
                Header("21:07:05") + "SO> Hello there\r\nJS> Hi\r\n" + Footer("21:08:06"));
}

TEST_F(Capture, LaterRecordingsAppendHeaderAndFooterOnly) {
  Record({"one"}, 0);
  const std::string first = dir.Read("bbs/CHAT.LOG");
  Record({}, 2000);  // on and off without typing
  EXPECT_EQ(dir.Read("bbs/CHAT.LOG"), first + Header("21:07:05") + Footer("21:07:07"));
}

TEST_F(Capture, LinesAreKeptAsTyped) {
  Record({"", "\xfe SysOp Shelled To DOS \xfe", std::string(300, 'w')}, 0);
  const std::string log = dir.Read("bbs/CHAT.LOG");
  EXPECT_NE(log.find(kDashes + "\r\n\xfe SysOp Shelled To DOS \xfe\r\n" + std::string(255, 'w') +
                     "\r\n" + kDashes),
            std::string::npos);
}

TEST_F(Capture, UnopenableFileTurnsTheRecordingOff) {
  door.ctx.cfg.SupportPath = "missing/";
  door.ctx.caller.CaptureOn = true;
  OpenCapture(door.ctx);
  EXPECT_FALSE(door.ctx.caller.CaptureOn);
  EXPECT_FALSE(CaptureFileOpen(door.ctx));
  CaptureLine(door.ctx, "lost");  // the chat goes on
  CloseCapture(door.ctx);
  EXPECT_FALSE(dir.Exists("missing"));

  door.ctx.cfg.SupportPath = "bbs/";
  ASSERT_EQ(::mkfifo("bbs/CHAT.LOG", 0600), 0);  // nobody reads it: no hang
  door.ctx.caller.CaptureOn = true;
  OpenCapture(door.ctx);
  EXPECT_FALSE(door.ctx.caller.CaptureOn);
}

TEST_F(Capture, FileIsOpenExactlyWhileRecording) {
  door.ctx.caller.CaptureOn = true;
  OpenCapture(door.ctx);
  EXPECT_TRUE(door.ctx.caller.CaptureOn);
  EXPECT_TRUE(CaptureFileOpen(door.ctx));
  CaptureLine(door.ctx, "seen at once");
  EXPECT_NE(dir.Read("bbs/CHAT.LOG").find("seen at once\r\n"), std::string::npos);
  CloseCapture(door.ctx);
  EXPECT_FALSE(CaptureFileOpen(door.ctx));
}

}  // namespace
}  // namespace parlance

// The chat capture file: creation lines, chat headers and footers, lines,
// what happens when CHAT.LOG cannot be written, and doors sharing it.
#include "capture/capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TempDir;
using testing::TestDoor;

// Opens the file once, after the creation line, and ends each footer. Every line in the file ends
// in CR LF, which the byte-for-byte comparisons below include.
const std::string kStars = std::string(79, '*') + "\r\n";
const std::string kDashes = std::string(79, '-') + "\r\n";

// The relative paths used here and dir.Read must name the same file, so the tests depend on
// TempDir making its directory the current one. That is why dir is declared before door and the
// folder is made in the constructor's body, after both exist.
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
    // The clock moves between the last line and the close, so the header carries the start time
    // and the footer the start plus length_ms.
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
  // 61000 ms is 1 minute 1 second, so a recording begun at 21:07:05 closes at 21:08:06.
  Record({"SO> Hello there", "JS> Hi"}, 61000);
  EXPECT_EQ(dir.Read("bbs/CHAT.LOG"),
            "ASCII Capture File Created At 21:07:05 On 14-Mar-1992\r\n" + kStars +
                Header("21:07:05") + "SO> Hello there\r\nJS> Hi\r\n" + Footer("21:08:06"));
}

TEST_F(Capture, LaterRecordingsAppendHeaderAndFooterOnly) {
  Record({"one"}, 0);
  const std::string first = dir.Read("bbs/CHAT.LOG");
  Record({}, 2000);  // on and off without typing
  // Comparing with the saved bytes shows both that the old text is untouched and that no second
  // creation line was written. The first recording took 0 ms, so this one runs from 21:07:05 to
  // 21:07:07.
  EXPECT_EQ(dir.Read("bbs/CHAT.LOG"), first + Header("21:07:05") + Footer("21:07:07"));
}

TEST_F(Capture, LinesAreKeptAsTyped) {
  Record({"", "\xfe SysOp Shelled To DOS \xfe", std::string(300, 'w')}, 0);
  const std::string log = dir.Read("bbs/CHAT.LOG");
  // The rules on both sides pin the exact text: an empty line is kept, the CP437 byte 0xFE passes
  // through unchanged, and 300 characters are cut to 255.
  EXPECT_NE(log.find(kDashes + "\r\n\xfe SysOp Shelled To DOS \xfe\r\n" + std::string(255, 'w') +
                     "\r\n" + kDashes),
            std::string::npos);
}

TEST_F(Capture, UnopenableFileTurnsTheRecordingOff) {
  door.ctx.cfg.SupportPath = "missing/";
  door.ctx.caller.CaptureOn = true;
  OpenCapture(door.ctx);
  // A failed open is reported only by clearing CaptureOn. The calls after it must then be harmless
  // with no file open.
  EXPECT_FALSE(door.ctx.caller.CaptureOn);
  EXPECT_FALSE(CaptureFileOpen(door.ctx));
  CaptureLine(door.ctx, "lost");  // the chat goes on
  CloseCapture(door.ctx);
  EXPECT_FALSE(dir.Exists("missing"));

  door.ctx.cfg.SupportPath = "bbs/";
  // Opening a FIFO for writing normally blocks until a reader appears, so a plain blocking open
  // would hang the test here.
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
  // Read before CloseCapture, so the line must already be in the file and not in a buffer of the
  // process.
  EXPECT_NE(dir.Read("bbs/CHAT.LOG").find("seen at once\r\n"), std::string::npos);
  CloseCapture(door.ctx);
  EXPECT_FALSE(CaptureFileOpen(door.ctx));
}

// Forty doors recording into one CHAT.LOG at once: the creation lines once,
// and every header and footer whole, each door's lines in order between its
// own headers.
TEST_F(Capture, DoorsSharingTheFileNeverSplitOneAnothersBlocks) {
  constexpr int kDoors = 40, kRecordings = 5, kLines = 3;
  int gate[2];
  // The children block reading the pipe until every write end is closed. Each child therefore
  // closes its own copy first; otherwise it would never see end of file.
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int d = 0; d < kDoors; ++d) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, which skips the fixture's teardown on a directory the other
    // doors still use.
    if (pid == 0) {
      ::close(gate[1]);
      char go;
      (void)::read(gate[0], &go, 1);  // all start together, when the gate closes
      door.ctx.caller.UserName = "Door " + std::to_string(d);
      for (int r = 0; r < kRecordings; ++r) {
        std::vector<std::string> lines;
        for (int k = 0; k < kLines; ++k) lines.push_back(door.ctx.caller.UserName + " line " + std::to_string(r * kLines + k));
        Record(lines, 0);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<std::string> lines;
  const std::string log = dir.Read("bbs/CHAT.LOG");
  for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(log.substr(at, end - at));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("ASCII Capture File Created At ", 0), 0u);
  const std::string stars(79, '*'), dashes(79, '-');
  EXPECT_EQ(lines[1], stars);
  std::vector<int> headers(kDoors, 0), next_line(kDoors, 0);
  int footers = 0;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    int d = -1, n = -1;
    if (std::sscanf(l.c_str(), "System Operator Chatting With Door %d", &d) == 1) {
      ASSERT_LT(i + 2, lines.size());
      EXPECT_EQ(lines[i + 1].rfind("Time: ", 0), 0u) << "header split at line " << i;
      EXPECT_EQ(lines[i + 2], dashes) << "header split at line " << i;
      // Before a door's third header, headers[d] is 2, so exactly 6 of its lines must have been
      // seen.
      EXPECT_EQ(next_line[d], headers[d] * kLines) << "door " << d << "'s lines before its header";
      ++headers[d];
    } else if (std::sscanf(l.c_str(), "Door %d line %d", &d, &n) == 2) {
      EXPECT_EQ(n, next_line[d]) << "door " << d;
      EXPECT_LT(n, headers[d] * kLines) << "door " << d << ": a line outside its recording";
      next_line[d] = n + 1;
    } else if (l.rfind("ASCII Capture File Closed At ", 0) == 0) {
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i - 1], dashes) << "footer split at line " << i;
      EXPECT_EQ(lines[i + 1], stars) << "footer split at line " << i;
      ++footers;
    } else {
      EXPECT_TRUE(l == dashes || l == stars || l.rfind("Time: ", 0) == 0) << "line " << i << ": " << l;
    }
  }
  // Footers name no door, so only their total can be checked: 40 * 5 = 200.
  EXPECT_EQ(footers, kDoors * kRecordings);
  for (int d = 0; d < kDoors; ++d) {
    EXPECT_EQ(headers[d], kRecordings) << d;
    EXPECT_EQ(next_line[d], kRecordings * kLines) << d;
  }
  // Two creation lines, then per recording three header lines, three text lines and three footer
  // lines: 2 + 200 * 9 = 1802.
  EXPECT_EQ(lines.size(), 2u + std::size_t(kDoors * kRecordings * (6 + kLines)));
}

}  // namespace
}  // namespace parlance

// Caller bytes on the operator's terminal: whatever a caller's line carries is
// drawn by the emulator into the screen model, and the real terminal on a
// pseudo-terminal shows only the renderer's own sequences and glyphs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "comm/door_output.h"
#include "util/cp437.h"
#include "terminal/terminal.h"
#include "tests/fakes/fakes.h"
#include "tests/platform/pty_terminal.h"

namespace parlance {
namespace {

using pty_test::Parse;
using pty_test::Parsed;
using pty_test::Pty;

enum class Caller { Plain, Ansi, Avatar };

// Sequences a terminal acts on that no screen renderer sends: titles and
// clipboard writes, reports the terminal answers on the operator's keyboard,
// resets, mode and margin changes, and the 8-bit CSI.
const std::vector<std::string>& Hostile() {
  static const std::vector<std::string> seqs = {
      "\x1b]0;caller title\x07", "\x1b]52;c;cGFzc3dvcmQ=\x07", "\x1b[6n",    "\x1b[c",
      "\x1b[21t",                "\x1bP+q544e\x1b\\",         "\x1b" "c",  "\x1b[?1049l",
      "\x1b[?25l",               "\x1b[3;12r",                "\x9b" "2J", "\x1b[12;34H",
      "\x1b[1;31;44m",           "\x1b[2J",                   "\x1b[K",    "\x1b[5;77f",
  };
  return seqs;
}

// Random caller text: plain bytes mixed with the bytes that make up ANSI
// sequences and Avatar commands, so the renderers' commands really run,
// with the hostile sequences dropped in now and then.
std::string CallerText(std::mt19937& rng) {
  static const std::string kCommandBytes =
      "\x1b\x1b\x1b[[[;;0123456789JDCABHmfsuK\r\n\b\t\f\x07\x16\x16\x16\x19\x19"
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x7f\x9b\x9d\x90?";
  std::uniform_int_distribution<int> len(1, 255), byte(0, 255), pick(0, 9);
  std::string s;
  const int n = len(rng);
  while (int(s.size()) < n) {
    const int kind = pick(rng);
    if (kind == 0) {
      s += Hostile()[size_t(byte(rng)) % Hostile().size()];
    } else if (kind < 5) {
      s += kCommandBytes[size_t(byte(rng)) % kCommandBytes.size()];
    } else {
      s += char(byte(rng));
    }
  }
  s.resize(size_t(n));  // a text for the caller holds at most 255 characters
  return s;
}

// The shapes of what the renderer writes: CSI with numeric parameters and
// the final bytes curses uses to draw (motion, erase, colour, scroll region
// and scrolling, cursor visibility and shape), cursor save and restore, and
// the charset selections.
bool RendererSequence(std::string_view seq) {
  if (seq.size() >= 3 && seq[1] == '[') {
    const std::string_view params = seq.substr(2, seq.size() - 3);
    for (char c : params)
      if (!((c >= '0' && c <= '9') || c == ';' || c == '?' || c == ' ')) return false;
    // The Linux console's cursor shape is CSI ? n c; a bare CSI c asks the
    // terminal to answer.
    if (seq.back() == 'c') return !params.empty() && params[0] == '?';
    return std::string_view("HfABCDGdKJXPL@MmlhqrST").find(seq.back()) != std::string_view::npos;
  }
  return seq == "\x1b(B" || seq == "\x1b(0" || seq == "\x1b)0" || seq == "\x1b=" || seq == "\x1b>" ||
         seq == "\x1b" "7" || seq == "\x1b" "8" || seq == "\x1bM";
}

TEST(CallerBytes, NeverReachTheTerminalRaw) {
  std::set<char32_t> glyphs;
  for (int b = 0; b < 256; ++b) glyphs.insert(Cp437ToUnicode(uint8_t(b)));

  for (const char* term_type : {"xterm-256color", "linux"}) {
    for (const Caller caller : {Caller::Plain, Caller::Ansi, Caller::Avatar}) {
      const std::string label = std::string(term_type) + " caller " + std::to_string(int(caller));
      Pty pty;
      TerminalSetup setup = pty_test::OnPty(pty);
      setup.term = term_type;
      Terminal term(setup);
      term.Begin();
      ASSERT_FALSE(term.Headless()) << label;
      pty.Take();  // the terminal's own start-up

      testing::TestDoor door;
      if (caller == Caller::Plain) door.Plain();
      if (caller == Caller::Ansi) door.Ansi();
      if (caller == Caller::Avatar) door.Avatar();
      door.ctx.console.SetWindow(1, 1, 80, 24);

      std::mt19937 rng(2024 + unsigned(caller));
      std::string drawn;
      for (int i = 0; i < 300; ++i) {
        DoorSend(door.ctx, CallerText(rng), false);
        pty_test::PresentWhole(term, door.ctx.console);
        if (i % 20 == 19) drawn += pty.Take();
      }
      drawn += pty.Take();
      term.End();

      // The Linux console's description switches to line drawing with SO and
      // back with SI; no other terminal here uses them.
      if (std::string_view(term_type) == "linux")
        std::erase_if(drawn, [](char c) { return c == 14 || c == 15; });
      const Parsed out = Parse(drawn);
      EXPECT_TRUE(out.problems.empty()) << label << ": " << ::testing::PrintToString(out.problems);
      std::set<std::string> foreign;
      for (const std::string& seq : out.sequences)
        if (!RendererSequence(seq)) foreign.insert(seq);
      EXPECT_TRUE(foreign.empty()) << label << ": " << ::testing::PrintToString(foreign);
      // What curses might send itself (a move, a colour) may show up; the
      // rest never may. A raw 8-bit CSI shows as bad UTF-8 above.
      for (const std::string& seq : Hostile()) {
        if (RendererSequence(seq) || uint8_t(seq[0]) == 0x9b) continue;
        EXPECT_EQ(drawn.find(seq), std::string::npos) << label << ": " << ::testing::PrintToString(seq);
      }
      std::set<uint32_t> strays;
      for (char32_t u : out.text)
        if (!glyphs.count(u)) strays.insert(uint32_t(u));
      EXPECT_TRUE(strays.empty()) << label << ": " << ::testing::PrintToString(strays);
      EXPECT_GT(door.port->sent.size(), 30000u) << label;  // the whole stream went out
    }
  }
}

}  // namespace
}  // namespace parlance

// The window stack: frames in twelve styles, titles, shadows, the explode
// animation, and restoring the console when a window closes.
#include "windows/window_stack.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace parlance {

namespace {

// Indexed by style minus 1, with each row in FrameChars order. Only style 6 has different top and
// bottom edges, so f[4] and f[5] can't be merged.
constexpr std::array<FrameChars, kFrameStyles> kFrames = {{
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA, 0xB5, 0xC6},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3, 0xB4, 0xC3},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3, 0xB5, 0xC6},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA, 0xB4, 0xC3},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
    {',', '.', '`', '\'', '-', '-', '|', '|', '|', '|'},
    {'+', '+', '+', '+', '-', '-', '|', '|', '|', '|'},
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
}};

constexpr uint8_t kShadowAttr = 0x08;  // dark grey on black

}  // namespace

const FrameChars& FrameStyle(int style) { return kFrames[std::size_t(std::clamp(style, 1, kFrameStyles) - 1)]; }

// OpenWindow saves cursor_type_, not the console's own shape, so a shape set directly on the
// console isn't what CloseWindow brings back.
void WindowStack::SetWindowCursor(int type) {
  console_.SetCursorShape(type);
  cursor_type_ = type;
}

void WindowStack::Error(std::string_view message) {
  console_.PutChar(7);
  console_.WriteLn(message);
}

void WindowStack::DrawFrame(int x1, int y1, int x2, int y2, int fg, int bg, const FrameChars& f) {
  console_.SetWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  console_.SetLocalColor(fg, bg);
  console_.ClrScr();
  // With the full screen as window, GotoXY takes screen coordinates and can reach the frame, which
  // lies outside the interior. This window stays active on return; OpenWindow then selects the
  // interior.
  console_.SetWindow(1, 1, kScreenCols, kScreenRows);
  console_.GotoXY(x1, y1);
  console_.PutChar(f[0]);
  for (int x = x1 + 1; x < x2; ++x) console_.PutChar(f[4]);
  console_.PutChar(f[1]);
  // Each side is positioned separately because a glyph drawn in column 80 wraps the cursor.
  for (int y = y1 + 1; y < y2; ++y) {
    console_.GotoXY(x1, y);
    console_.PutChar(f[6]);
    console_.GotoXY(x2, y);
    console_.PutChar(f[7]);
  }
  console_.GotoXY(x1, y2);
  console_.PutChar(f[2]);
  for (int x = x1 + 1; x < x2; ++x) console_.PutChar(f[5]);
  // Stored, not written: output into the screen's last cell would scroll.
  console_.SetCell(x2, y2, f[3], console_.Attr());
}

// Darkens cells but keeps their characters, two columns right and one row down. A frame from
// (10,5) to (30,12) shades row 13 from column 12 to 32, and columns 31 and 32 from row 6 to 13.
// Cells off the screen are skipped one by one.
void WindowStack::CastShadow(int x1, int y1, int x2, int y2) {
  auto shade = [&](int x, int y) {
    if (x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenRows) console_.SetCell(x, y, console_.CharAt(x, y), kShadowAttr);
  };
  for (int x = x1 + 2; x <= x2 + 2; ++x) shade(x, y2 + 1);
  for (int y = y1 + 1; y <= y2 + 1; ++y) {
    shade(x2 + 1, y);
    shade(x2 + 2, y);
  }
}

void WindowStack::OpenWindow(int x1, int y1, int x2, int y2, int fg, int bg, int style, bool explode,
                             bool shadow, std::string_view title) {
  if (count_ >= kMaxWindows) {
    Error("Window Error: Too Many Windows Open!");
    return;
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::unique_ptr<SavedWindow> saved(new (std::nothrow) SavedWindow);
  if (!saved) {
    Error("Window Error: Too Many Windows Open!");
    return;
  }
  // The snapshot must come before SetWindowCursor(0), which overwrites cursor_type_, and before
  // any drawing.
  saved->window = console_.Window();
  saved->attr = console_.Attr();
  saved->cursor_x = uint8_t(console_.WhereX());
  saved->cursor_y = uint8_t(console_.WhereY());
  saved->cursor_type = uint8_t(cursor_type_);
  saved->screen = console_.Buffer();
  slots_[std::size_t(count_)] = std::move(saved);

  SetWindowCursor(0);
  const FrameChars& f = FrameStyle(style);
  ++count_;

  if (explode) {
    // The odd remainder keeps growth symmetrical: for columns 10 to 31, cx is 20, l is 18 and r is
    // 23, leaving 8 columns on either side. The width of 21 gives step 2, so l runs 18, 16, 14, 12
    // before reaching 10.
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    int l = cx - 2, r = cx + 2 + ((x1 + x2) % 2), t = cy - 2, b = cy + 2 + ((y1 + y2) % 2);
    const int w = x2 - x1;
    const int step = w < 20 ? 1 : w < 40 ? 2 : w < 60 ? 3 : 4;
    auto clamp = [&] {
      l = std::max(l, x1);
      r = std::min(r, x2);
      t = std::max(t, y1);
      b = std::min(b, y2);
    };
    do {
      clamp();
      DrawFrame(l, t, r, b, fg, bg, f);
      if (shadow) CastShadow(l, t, r, b);
      if (frame_hook_) frame_hook_(WindowRect{l, t, r, b});
      l -= step;
      r += step;
      --t;
      ++b;
      // Clamping again lets the exit test match the target exactly even when a step overshoots it.
      // The full-size frame is then drawn after the loop, without a hook call.
      clamp();
    } while (!(l == x1 && r == x2 && t == y1 && b == y2));
  }

  DrawFrame(x1, y1, x2, y2, fg, bg, f);
  if (!title.empty()) {
    std::string text;
    text += char(f[8]);
    text += ' ';
    text += title;
    text += ' ';
    text += char(f[9]);
    // The 4 counts the two brackets and two spaces. For columns 10 to 30 and a 4-letter title, the
    // 8 cells start at 17 and end at 24.
    const int start = x1 + 1 + (x2 - x1) / 2 - int(title.size() + 4) / 2;
    // Cells that would fall on a corner or off the frame are left out.
    for (int i = 0; i < int(text.size()); ++i) {
      const int x = start + i;
      if (x > x1 && x < x2) console_.SetCell(x, y1, uint8_t(text[std::size_t(i)]), console_.Attr());
    }
  }
  console_.SetWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  if (shadow) CastShadow(x1, y1, x2, y2);
  console_.GotoXY(1, 1);
  SetWindowCursor(1);
}

void WindowStack::CloseWindow() {
  if (count_ == 0) {
    Error("Window Error: No Windows To Remove!");
    return;
  }
  SetWindowCursor(0);
  --count_;
  std::unique_ptr<SavedWindow> saved = std::move(slots_[std::size_t(count_)]);
  // Restores the whole screen, so output made outside the frame since opening is lost too.
  console_.Buffer() = saved->screen;
  console_.Touch();
  const WindowRect& w = saved->window;
  // The window goes first: setting it homes the cursor, and the saved position is relative to it.
  console_.SetWindow(w.x1, w.y1, w.x2, w.y2);
  console_.SetAttr(saved->attr);
  console_.GotoXY(saved->cursor_x, saved->cursor_y);
  SetWindowCursor(saved->cursor_type);
}

}  // namespace parlance

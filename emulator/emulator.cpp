// The local ANSI/Avatar renderer: plain characters, the ANSI escape sequences
// and the Avatar (AVT/0+) commands a caller's terminal understands, drawn into
// the screen model: byte by byte through the parsers, plain runs at once.
#include "emulator/emulator.h"

#include <algorithm>
#include <string_view>

#include "util/text.h"

namespace parlance {

namespace {

constexpr uint8_t kBel = 7, kLf = 10, kFf = 12, kCr = 13, kEsc = 27;
constexpr uint8_t kCtrlV = 22, kCtrlY = 25;
constexpr std::size_t kPendingMax = 255;  // longest escape sequence held
constexpr std::size_t kCommandMax = 255;  // longest Avatar command held
constexpr int kLongestPattern = int(kCommandMax) - 4;  // Ctrl-V, Ctrl-Y, length and count
constexpr int kMaxPatternOutput = 255;

// SGR colours 0-7 are ANSI order (black, red, green, yellow, ...); the PC
// palette swaps red with blue and yellow with cyan.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The bytes that end a run of plain characters: what PlainPut acts on
// rather than draws as a glyph, and the renderer's own openers.
using ByteSet = std::array<bool, 256>;
constexpr ByteSet RunStops(std::string_view openers) {
  ByteSet stops{};
  for (uint8_t c : {kBel, uint8_t('\b'), kLf, kFf, kCr}) stops[c] = true;
  for (char c : openers) stops[uint8_t(c)] = true;
  return stops;
}
constexpr ByteSet kPlainStops = RunStops({});
constexpr ByteSet kAnsiStops = RunStops("\x1b");
constexpr ByteSet kAvatarStops = RunStops("\x16\x19");

// Looked at for every byte of every sequence: a table, not a search.
constexpr ByteSet AnsiTerminators() {
  ByteSet ends{};
  ends[kCr] = true;
  for (char c : std::string_view("JDCABHmfsuK")) ends[uint8_t(c)] = true;
  return ends;
}
constexpr ByteSet kAnsiTerminators = AnsiTerminators();

// The parameters split at ';', at most kMax fields; an empty field is 0, and
// an empty text is one empty field. Kept on the stack: art sends one
// sequence every few characters.
struct Fields {
  static constexpr std::size_t kMax = 6;
  Fields(std::string_view params, std::size_t max) {
    max = std::min(max, kMax);
    std::size_t start = 0;
    while (count < max) {
      std::size_t semi = params.find(';', start);
      value[count++] = StrToInt(params.substr(start, semi - start));
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
  }
  const int* begin() const { return value.data(); }
  const int* end() const { return value.data() + count; }
  std::array<int, kMax> value{};
  std::size_t count = 0;
};

// A count that defaults to 1 and is taken as 1 outside 1..limit.
int Count(std::string_view params, int limit) {
  int n = params.empty() ? 1 : StrToInt(params);
  return n < 1 || n > limit ? 1 : n;
}

}  // namespace

Emulator::Emulator(Console& console, std::function<void()> chirp)
    : con_(console), chirp_(std::move(chirp)) {}

void Emulator::Init() {
  pending_ansi_.clear();
  ansi_bold_ = 0;
  ansi_blink_ = 0;
  saved_x_ = saved_y_ = 1;
  LocalDefaultFg = 7;
  LocalDefaultBg = 0;
  AvatarReset();
}

void Emulator::PlainPut(uint8_t c) {
  switch (c) {
    case kBel:
      if (chirp_) chirp_();
      return;
    case kLf: {
      // The row scrolled in at the bottom is blank in the default colours.
      int x = con_.WhereX();
      uint8_t attr = con_.Attr();
      con_.TextColor(LocalDefaultFg);
      con_.TextBackground(LocalDefaultBg);
      con_.NewLine();
      con_.GotoXY(x, con_.WhereY());
      con_.SetAttr(attr);
      return;
    }
    case kFf:
      con_.TextColor(LocalDefaultFg);
      con_.TextBackground(LocalDefaultBg);
      ansi_bold_ = 0;
      con_.ClrScr();
      AvatarReset();
      return;
    case kCr:
      con_.GotoXY(1, con_.WhereY());
      return;
    default:
      if (avatar_insert_) InsertCharAtCursor();
      con_.PutChar(c);
  }
}

std::size_t Emulator::DrawGlyphRun(std::string_view bytes, const ByteSet& stops) {
  if (avatar_insert_) return 0;  // each character first shifts the row
  std::size_t n = 0;
  while (n < bytes.size() && !stops[uint8_t(bytes[n])]) ++n;
  con_.PutGlyphs(bytes.substr(0, n));
  return n;
}

void Emulator::WriteRuns(std::string_view bytes, void (Emulator::*put)(uint8_t), const ByteSet& stops) {
  while (!bytes.empty()) {
    // Inside a sequence or a command every byte is the parser's.
    std::size_t n = pending_ansi_.empty() && avatar_expected_ == 0 ? DrawGlyphRun(bytes, stops) : 0;
    if (n == 0) {
      (this->*put)(uint8_t(bytes[0]));
      n = 1;
    }
    bytes.remove_prefix(n);
  }
}

void Emulator::PlainWrite(std::string_view bytes) { WriteRuns(bytes, &Emulator::PlainPut, kPlainStops); }
void Emulator::AnsiWrite(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!pending_ansi_.empty() || avatar_expected_ != 0) {
      AnsiPut(uint8_t(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    std::size_t n = DrawGlyphRun(bytes, kAnsiStops);
    if (n == 0 && bytes[0] == kEsc) {
      // A sequence that ends within the text is acted on from it, as AnsiPut
      // would once its last byte came; one that does not is held as ever.
      std::size_t end = 1;
      while (end < bytes.size() && end < kPendingMax && !kAnsiTerminators[uint8_t(bytes[end])]) ++end;
      if (end < bytes.size() && end < kPendingMax) {
        n = end + 1;
        AnsiCommand(bytes.substr(0, n));
      }
    }
    if (n == 0) {
      AnsiPut(uint8_t(bytes[0]));
      n = 1;
    }
    bytes.remove_prefix(n);
  }
}
void Emulator::AvatarWrite(std::string_view bytes) { WriteRuns(bytes, &Emulator::AvatarPut, kAvatarStops); }

void Emulator::AnsiPut(uint8_t c) {
  if (pending_ansi_.empty() && c != kEsc) {
    PlainPut(c);
    return;
  }
  pending_ansi_.push_back(char(c));
  if (kAnsiTerminators[c]) {
    std::string seq;
    seq.swap(pending_ansi_);
    AnsiCommand(seq);
  } else if (pending_ansi_.size() >= kPendingMax) {
    // A sequence that can never end is shown as the text it was.
    std::string seq;
    seq.swap(pending_ansi_);
    for (char b : seq) PlainPut(uint8_t(b));
  }
}

void Emulator::AnsiCommand(std::string_view seq) {
  char digits[kPendingMax];
  std::size_t kept = 0;
  for (char c : seq)
    if (((c >= '0' && c <= '9') || c == ';') && kept < sizeof digits) digits[kept++] = c;
  const std::string_view params(digits, kept);
  const int rows = con_.WindowRows();
  const int x = con_.WhereX(), y = con_.WhereY();
  switch (seq.back()) {
    case 'K':
      con_.ClrEol();
      break;
    case 'm':
      AnsiSetGraphics(params);
      break;
    case 'f':
      AnsiGotoRowCol(params);
      break;
    case 'H': {
      if (params.find(';') != std::string_view::npos) {
        AnsiGotoRowCol(params);
        break;
      }
      int n = params.empty() ? 1 : StrToInt(params);
      if (n <= rows) {
        con_.GotoXY(1, n);
      } else {
        con_.GotoXY(1, rows);
        con_.NewLine();
      }
      break;
    }
    case 'A':
      con_.GotoXY(x, y - Count(params, rows));
      break;
    case 'B': {
      int n = Count(params, rows);
      if (y + n <= rows) {
        con_.GotoXY(x, y + n);
      } else {
        // Past the bottom: one row of scrolling, whatever n was.
        con_.GotoXY(1, rows);
        con_.NewLine();
        con_.GotoXY(x, rows);
      }
      break;
    }
    case 'C':
      con_.GotoXY(x + Count(params, kScreenCols), y);
      break;
    case 'D':
      con_.GotoXY(x - Count(params, kScreenCols), y);
      break;
    case 'J':
      if (params == "2") {
        con_.TextColor(LocalDefaultFg);
        con_.TextBackground(LocalDefaultBg);
        ansi_bold_ = 0;
        con_.ClrScr();
      }
      break;
    case 's':
      saved_x_ = x;
      saved_y_ = y;
      break;
    case 'u':
      con_.GotoXY(saved_x_, saved_y_);
      break;
    default:  // CR: the sequence and the CR are dropped
      break;
  }
}

void Emulator::AnsiGotoRowCol(std::string_view params) {
  const Fields f(params, 2);
  int row = f.value[0];
  int col = f.count > 1 ? f.value[1] : 0;
  con_.GotoXY(col == 0 ? con_.WhereX() : col, row == 0 ? con_.WhereY() : row);
}

void Emulator::AnsiSetGraphics(std::string_view params) {
  for (int v : Fields(params, 6)) {
    if (v == 0) {
      con_.TextColor(7);
      con_.TextBackground(0);
      ansi_bold_ = 0;
      ansi_blink_ = 0;
    } else if (v == 1) {
      ansi_bold_ = 8;
      con_.SetAttr(con_.Attr() | 0x08);
    } else if (v == 5) {
      ansi_blink_ = 128;
      con_.SetAttr(con_.Attr() | 0x80);
    } else if (v == 7) {
      con_.SetAttr(uint8_t(~con_.Attr()));
    } else if (v == 8) {
      con_.TextColor(0);
      con_.TextBackground(0);
    } else if (v >= 30 && v <= 37) {
      con_.TextColor(ansi_blink_ + ansi_bold_ + kAnsiToPc[v - 30]);
    } else if (v >= 40 && v <= 47) {
      con_.TextBackground(kAnsiToPc[v - 40]);
    }
  }
}

void Emulator::AvatarReset() {
  CloseAvatarCommand();
  avatar_insert_ = false;
}

void Emulator::CloseAvatarCommand() {
  avatar_command_.clear();
  avatar_expected_ = 0;
}

void Emulator::AvatarPut(uint8_t c) {
  if (avatar_expected_ == 0) {
    if (c == kCtrlV || c == kCtrlY) {
      avatar_command_.assign(1, char(c));
      avatar_expected_ = c == kCtrlV ? 2 : 3;
    } else {
      PlainPut(c);
    }
    return;
  }
  avatar_command_.push_back(char(c));
  const int count = int(avatar_command_.size());
  if (count > avatar_expected_) {
    AvatarAsText();
  } else if (count == avatar_expected_) {
    AvatarCommandDone();
  }
}

// An unusable command is shown as the characters it was made of.
void Emulator::AvatarAsText() {
  std::string bytes;
  bytes.swap(avatar_command_);
  for (char b : bytes) PlainPut(uint8_t(b));
  AvatarReset();
}

void Emulator::AvatarCommandDone() {
  if (Arg(0) == kCtrlY) {
    uint8_t ch = Arg(1);
    int n = Arg(2);
    CloseAvatarCommand();  // the repeat keeps insert mode as it was
    for (int i = 0; i < n; ++i) PlainPut(ch);
    return;
  }
  const uint8_t s = Arg(1);
  const std::size_t count = avatar_command_.size();
  if (count == 2) {
    AvatarSubcommand(s);
    return;
  }
  if (s == kCtrlY && count == 3) {
    int n = Arg(2);
    // A pattern the command store cannot hold is shown as text, like any
    // other unusable command; its pattern bytes then follow as plain text.
    if (n > kLongestPattern) {
      AvatarAsText();
    } else {
      avatar_expected_ = n + 4;
    }
    return;
  }
  switch (s) {
    case 1:
      con_.SetAttr(Arg(2) & 0x7F);
      break;
    case 8: {
      int row = std::min<int>(Arg(2), con_.WindowRows());
      int col = std::min<int>(Arg(3), kScreenCols);
      con_.GotoXY(col == 0 ? 1 : col, row == 0 ? 1 : row);
      break;
    }
    case 10:
    case 11:
      ScrollArea(Arg(2), Arg(3), Arg(4), Arg(5), Arg(6), s == 10);
      break;
    case 12:
      ClearArea(Arg(3), Arg(4), Arg(2), ' ');
      break;
    case 13:
      ClearArea(Arg(4), Arg(5), Arg(2), Arg(3));
      break;
    case kCtrlY:
      AvatarRepeatPattern();
      break;
  }
  AvatarReset();
}

void Emulator::AvatarSubcommand(uint8_t s) {
  const int x = con_.WhereX(), y = con_.WhereY();
  switch (s) {
    case 1:
      avatar_expected_ = 3;
      return;
    case 2:
      con_.SetAttr(con_.Attr() | 0x80);
      AvatarReset();
      return;
    case 3:
      AvatarReset();
      if (y > 1) con_.GotoXY(x, y - 1);
      return;
    case 4:
      AvatarReset();
      if (y < con_.WindowRows()) con_.GotoXY(x, y + 1);
      return;
    case 5:
      AvatarReset();
      if (x > 1) con_.GotoXY(x - 1, y);
      return;
    case 6:
      AvatarReset();
      if (x < con_.WindowCols()) con_.GotoXY(x + 1, y);
      return;
    case 7:
      AvatarReset();
      con_.ClrEol();
      return;
    case 8:
      avatar_expected_ = 4;
      return;
    case 9:
      AvatarReset();
      avatar_insert_ = true;
      return;
    case 10:
    case 11:
      avatar_expected_ = 7;
      return;
    case 12:
      avatar_expected_ = 5;
      return;
    case 13:
      avatar_expected_ = 6;
      return;
    case 14:
      AvatarReset();
      DeleteCharAtCursor();
      return;
    case kCtrlY:
      avatar_expected_ = 3;
      return;
    default:
      // Left open: the next byte shows the whole command as text.
      return;
  }
}

// Ctrl-V Ctrl-Y n pattern count: the pattern count times, at most 255
// characters in all, in insert mode when it is on.
void Emulator::AvatarRepeatPattern() {
  const int n = Arg(2);
  const std::string pattern = avatar_command_.substr(3, std::size_t(n));
  const int total = std::min(n * Arg(3 + std::size_t(n)), kMaxPatternOutput);
  for (int i = 0; i < total; ++i) PlainPut(uint8_t(pattern[std::size_t(i % n)]));
}

void Emulator::ScrollArea(int lines, int top, int left, int bottom, int right, bool up) {
  auto row = [&](int v) { return std::max(1, std::min(v, con_.WindowRows())); };
  auto col = [&](int v) { return std::max(1, std::min(v, kScreenCols)); };
  con_.ScrollRect(col(left), row(top), col(right), row(bottom), lines, up, con_.Attr());
}

// The cursor's column and row are taken as screen coordinates. The rectangle
// is clipped to the rows the caller may draw on, so the status line below the
// window is never cleared.
void Emulator::ClearArea(int lines, int cols, uint8_t attr, uint8_t ch) {
  const int left = con_.WhereX(), top = con_.WhereY();
  const int right = std::min(left + cols - 1, kScreenCols);
  const int bottom = std::min(top + lines - 1, con_.WindowRows());
  const uint8_t fill = ch == 0 ? ' ' : ch;
  for (int y = top; y <= bottom; ++y) con_.FillCells(left, right, y, fill, attr);
  con_.SetAttr(attr);
}

// Insert and delete work on the cursor's cell up to the window's right edge
// (column 80 for every window the caller draws in).
void Emulator::InsertCharAtCursor() {
  const WindowRect& w = con_.Window();
  const int x = w.x1 + con_.WhereX() - 1, y = w.y1 + con_.WhereY() - 1;
  con_.ShiftCells(x, w.x2, y, 1);
  con_.SetCell(x, y, ' ', con_.Attr());
}

void Emulator::DeleteCharAtCursor() {
  const WindowRect& w = con_.Window();
  const int x = w.x1 + con_.WhereX() - 1, y = w.y1 + con_.WhereY() - 1;
  con_.ShiftCells(x, w.x2, y, -1);
  con_.SetCell(w.x2, y, ' ', con_.Attr());
}

}  // namespace parlance

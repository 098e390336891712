// The door's key codes, shared by every reader of keys: an ordinary key is
// its character code; an extended key arrives as 0 and then its PC BIOS scan
// code, so the scan codes live in their own namespace.
#pragma once
#include <cstdint>

namespace parlance {

namespace keycode {
inline constexpr uint8_t kExtended = 0;  // the first byte of an extended key
inline constexpr uint8_t kCtrlA = 1;
inline constexpr uint8_t kCtrlB = 2;
inline constexpr uint8_t kCtrlC = 3;
inline constexpr uint8_t kCtrlD = 4;
inline constexpr uint8_t kCtrlE = 5;
inline constexpr uint8_t kCtrlF = 6;
inline constexpr uint8_t kBel = 7;
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kLf = 10;
inline constexpr uint8_t kCtrlK = 11;
inline constexpr uint8_t kFf = 12;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kCtrlP = 16;
inline constexpr uint8_t kCtrlR = 18;
inline constexpr uint8_t kCtrlT = 20;
inline constexpr uint8_t kCtrlU = 21;
inline constexpr uint8_t kCtrlW = 23;
inline constexpr uint8_t kCtrlY = 25;
inline constexpr uint8_t kCtrlZ = 26;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kDelChar = 127;  // ASCII DEL, which callers send for Backspace
}  // namespace keycode

namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kAltU = 22;
inline constexpr uint8_t kAltH = 35;
inline constexpr uint8_t kAltJ = 36;
inline constexpr uint8_t kAltL = 38;
inline constexpr uint8_t kF1 = 59;   // F1-F10 run on to 68
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kF11 = 133;
inline constexpr uint8_t kF12 = 134;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115;
inline constexpr uint8_t kCtrlRight = 116;
inline constexpr uint8_t kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPgDn = 118;
inline constexpr uint8_t kCtrlHome = 119;
inline constexpr uint8_t kCtrlPgUp = 132;
}  // namespace scan

}  // namespace parlance

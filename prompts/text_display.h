// Prepared text screens: the best file the caller's terminal can show, or a
// configured line in its place, sent to both screens with the screens' own
// control codes, screen pauses and the caller's stop and pause keys.
#pragma once
#include <cstdint>
#include <istream>
#include <string>

namespace parlance {

class DoorContext;

enum DisplayResult : uint8_t { DisplayNotOpened = 0, DisplayShown = 1, DisplayStopped = 2 };

// TextFilePath + base + .AVT / .ANS / .ASC by the caller's terminal, else the
// fallback line in fg on bg (coloured only for ANSI and Avatar callers).
// Returns what DisplayFile returned, 0 when no file was shown.
uint8_t ShowTextFile(DoorContext& ctx, const std::string& base, const std::string& fallback,
                     uint8_t fg, uint8_t bg);
uint8_t DisplayFile(DoorContext& ctx, const std::string& name);
// DisplayFile's work on an open file: shown or stopped (1 or 2).
uint8_t DisplayStream(DoorContext& ctx, std::istream& file);
// The file (found in any case) can be opened for reading.
bool FileExists(const std::string& name);

}  // namespace parlance

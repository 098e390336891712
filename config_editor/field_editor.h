// The single-line field editor of the operator's screen: insert and
// overwrite, word moves, a shared cut buffer, per-field characters and case,
// and a set of exit keys reported in EditExitCode (desk.field).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace parlance {

struct LocalDesk;

// Case rules of EditField's type.
enum FieldCase : int { kCaseNone = 0, kCaseUpper = 1, kCaseLower = 2, kCaseProper = 3 };

// Exit codes in desk.field.EditExitCode.
namespace exit_code {
inline constexpr uint8_t kEsc = 0, kEnterOverwrite = 1, kBackspaceAtStart = 3, kUp = 4, kDown = 5, kPgUp = 6,
                         kPgDn = 7, kCtrlY = 8, kEnterInsert = 9, kF1 = 11, kCtrlHome = 21, kCtrlEnd = 22,
                         kCtrlPgUp = 23, kCtrlPgDn = 24;
}

// Edits text at the cursor (relative to the active window) in a field of
// maxlen cells. allowed lists the characters that may be typed, letters in
// upper case; empty allows 32-255. pos 1 is the first character. The result
// is the text; the key that ended the edit is in desk.field.EditExitCode.
std::string EditField(const LocalDesk& desk, std::string_view text, std::string_view allowed, int pos, int maxlen,
                      int type);

// Space, tab and the printable ASCII punctuation but the apostrophe and the
// grave accent.
bool IsWordDelimiter(uint8_t c);
// Lower case, then upper case at the start and after each word delimiter.
std::string FieldProperCase(std::string_view text);
// 1-based positions: the start of the word at or before p, and the start of
// the next word (past the end in the last one).
int WordLeft(std::string_view text, int p);
int WordRight(std::string_view text, int p);

}  // namespace parlance

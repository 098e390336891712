// EditField: draws the field, reads the local keyboard and applies each key
// until an enabled exit key ends the edit.
#include "config_editor/field_editor.h"

#include <algorithm>

#include "config_editor/local_keys.h"
#include "util/keycodes.h"
#include "util/text.h"

namespace parlance {

namespace {

// Edits one line of text in a fixed-width field on the operator's screen. EditField builds a
// FieldEdit for a single edit, and its Run loop draws, reads a key and applies it until an exit is
// accepted, after which Finish repaints the field in the colours found there. Positions count from
// 1, and one past the last character is valid for appending. Insert mode, the cut buffer and the
// exit code live on the desk, so they outlast the edit and are shared between fields.
std::string ApplyCase(std::string_view text, int type) {
  switch (type) {
    case kCaseUpper: return UpperCase(text);
    case kCaseLower: return LowerCase(text);
    case kCaseProper: return FieldProperCase(text);
    default: return std::string(text);
  }
}

// Positions past the end act as the end, as the DOS string routines did.
void InsertAt(std::string& text, int pos, std::string_view s) {
  text.insert(std::min(std::size_t(pos - 1), text.size()), s);
}
// A position outside the text erases nothing, and a count past the end stops at the end.
void EraseAt(std::string& text, int pos, int n = 1) {
  if (pos >= 1 && std::size_t(pos) <= text.size()) text.erase(std::size_t(pos - 1), std::size_t(n));
}

// Folds ASCII letters only; accented bytes are looked up in the allowed set as they are.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

class FieldEdit {
 public:
  // Takes the field's place and the attribute to restore from the console, so the cursor must
  // already be on the field. The lower clamp on maxlen keeps the padding and cell counts from
  // going negative.
  FieldEdit(const LocalDesk& desk, std::string_view text, std::string_view allowed, int pos, int maxlen, int type)
      : desk_(desk), con_(desk.console), opt_(desk.field.options), original_(text), text_(text),
        allowed_(allowed), pos_(pos), maxlen_(std::clamp(maxlen, 0, int(kMaxText))), type_(type),
        x_(con_.WhereX()), y_(con_.WhereY()), attr_(con_.Attr()) {}

  std::string Run() {
    desk_.field.EditExitCode = exit_code::kEsc;
    con_.SetLocalColor(opt_.FieldFg, opt_.FieldBg);
    // With "abc" the cursor may start at 1 to 4, where 4 appends.
    pos_ = std::clamp(pos_, 1, int(text_.size()) + 1);
    while (!done_) {
      Draw();
      const LocalKey key = ReadLocalKey(desk_);
      if (desk_.waiter.TerminationRequested()) {
        // The run is ending: leave as by Esc, even where Esc is not an exit.
        EscapeField();
        desk_.field.EditExitCode = exit_code::kEsc;
        done_ = true;
      } else if (key.extended)
        Extended(key.code);
      else
        Ordinary(key.code);
    }
    Finish();
    return text_;
  }

 private:
  void Draw() {
    desk_.windows.SetWindowCursor(0);
    // Must come before the padding below, whose length would wrap round if the text were longer
    // than the field. This is also where an insert into a full field loses its tail: X typed at 2
    // in a five-cell "abcde" leaves "aXbcd".
    if (int(text_.size()) > maxlen_) text_.resize(std::size_t(maxlen_));
    // The case rule is applied to the whole text at each draw, so proper case follows words as
    // they are split or joined.
    text_ = ApplyCase(text_, type_);
    con_.PutCells(x_, y_, text_ + std::string(std::size_t(maxlen_) - text_.size(), char(opt_.PadChar)));
    desk_.windows.SetWindowCursor(opt_.InsertMode ? 2 : 1);
    // In a full field the cursor stands one cell beyond it, so it is hidden.
    if (pos_ > maxlen_) desk_.windows.SetWindowCursor(0);
    con_.GotoXY(x_ + std::min(pos_, maxlen_ + 1) - 1, y_);
  }

  // Ends the edit only if this exit is enabled; otherwise the key has no effect here and the loop
  // goes on.
  void Exit(uint8_t code) {
    if (!opt_.ExitKeyEnabled[code]) return;
    desk_.field.EditExitCode = code;
    done_ = true;
  }

  void Extended(uint8_t scan_code) {
    const int len = int(text_.size());
    switch (scan_code) {
      case scan::kLeft: if (pos_ > 1) --pos_; break;
      case scan::kRight: if (pos_ < len + 1) ++pos_; break;
      case scan::kHome: pos_ = 1; break;
      case scan::kEnd: pos_ = len + 1; break;
      case scan::kCtrlLeft: pos_ = WordLeft(text_, pos_); break;
      case scan::kCtrlRight: pos_ = WordRight(text_, pos_); break;
      case scan::kIns: opt_.InsertMode = !opt_.InsertMode; break;
      case scan::kDel: EraseAt(text_, pos_); break;
      case scan::kUp: Exit(exit_code::kUp); break;
      case scan::kDown: Exit(exit_code::kDown); break;
      case scan::kPgUp: Exit(exit_code::kPgUp); break;
      case scan::kPgDn: Exit(exit_code::kPgDn); break;
      case scan::kCtrlHome: Exit(exit_code::kCtrlHome); break;
      case scan::kCtrlEnd: Exit(exit_code::kCtrlEnd); break;
      case scan::kCtrlPgUp: Exit(exit_code::kCtrlPgUp); break;
      case scan::kCtrlPgDn: Exit(exit_code::kCtrlPgDn); break;
      default:
        // F1 to F10 map in order onto exit codes 11 to 20, just below kCtrlHome at 21.
        if (scan_code >= scan::kF1 && scan_code <= scan::kF10) Exit(uint8_t(scan_code - scan::kF1 + exit_code::kF1));
        break;
    }
  }

  void Ordinary(uint8_t c) {
    if (c >= 32) {
      if ((allowed_.empty() || allowed_.find(char(Upper(c))) != std::string_view::npos) && pos_ <= maxlen_) {
        // At the end of the text overwrite mode has no character to replace, so it inserts too.
        if (opt_.InsertMode || pos_ > int(text_.size()))
          InsertAt(text_, pos_, std::string(1, char(c)));
        else
          text_[std::size_t(pos_ - 1)] = char(c);
        ++pos_;
      }
      return;
    }
    switch (c) {
      case keycode::kBackspace:
        if (pos_ > 1) {
          // In overwrite mode Backspace only steps left and leaves the character standing.
          if (opt_.InsertMode) EraseAt(text_, pos_ - 1);
          --pos_;
        } else {
          Exit(exit_code::kBackspaceAtStart);
        }
        break;
      case keycode::kEnter:
        // The exit code also tells the caller which mode was on: 9 for insert, 1 for overwrite.
        Exit(opt_.InsertMode ? exit_code::kEnterInsert : exit_code::kEnterOverwrite);
        break;
      case keycode::kCtrlY:
        // Saved before the text is cleared. The line is cut even where Ctrl-Y is not an enabled
        // exit; the edit then goes on with an empty field.
        desk_.field.CutBuffer = Cut(text_);
        text_.clear();
        pos_ = 1;
        Exit(exit_code::kCtrlY);
        break;
      case keycode::kCtrlT: {
        // Reaches to the start of the next word, so the delimiters after the current one go with
        // it.
        const int n = WordRight(text_, pos_) - pos_;
        desk_.field.CutBuffer = pos_ <= int(text_.size()) ? text_.substr(std::size_t(pos_ - 1), std::size_t(n)) : "";
        EraseAt(text_, pos_, n);
        break;
      }
      case keycode::kCtrlU:
        InsertAt(text_, pos_, desk_.field.CutBuffer);
        text_ = Cut(text_);
        pos_ += int(desk_.field.CutBuffer.size());
        break;
      case keycode::kEsc:
        // Tested before EscapeField, so that a disabled Esc does not throw away the edits.
        if (!opt_.ExitKeyEnabled[exit_code::kEsc]) break;
        EscapeField();
        Exit(exit_code::kEsc);
        break;
      default:
        break;
    }
  }

  void EscapeField() {
    // Without this option Esc still ends the edit, but the changed text is what gets returned.
    if (opt_.FieldEscRestores) text_ = original_;
  }

  void Finish() {
    desk_.windows.SetWindowCursor(0);
    con_.SetAttr(attr_);
    // Works on a shortened copy, since a restored original may be longer than the field and text_
    // is returned as it stands.
    std::string shown = ApplyCase(std::string_view(text_).substr(0, std::size_t(maxlen_)), type_);
    shown.resize(std::size_t(maxlen_), ' ');
    con_.PutCells(x_, y_, shown);
    con_.GotoXY(x_, y_);
  }

  const LocalDesk& desk_;
  Console& con_;
  FieldEditOptions& opt_;
  // The text as it was before any key, for Esc to restore.
  const std::string original_;
  std::string text_;
  std::string_view allowed_;
  int pos_;
  const int maxlen_;
  const int type_;
  const int x_, y_;
  const uint8_t attr_;
  bool done_ = false;
};

}  // namespace

std::string EditField(const LocalDesk& desk, std::string_view text, std::string_view allowed, int pos, int maxlen,
                      int type) {
  return FieldEdit(desk, Cut(text), allowed, pos, maxlen, type).Run();
}

}  // namespace parlance

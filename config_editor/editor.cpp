// RunConfigEditor: the form's items, how each is edited and stored, and the
// screen put back afterwards.
#include "config_editor/editor.h"

#include <string>
#include <string_view>

#include "config_editor/color_picker.h"
#include "config_editor/field_editor.h"
#include "config_editor/form_colors.h"
#include "config_editor/form_image.h"
#include "config_editor/local_desk.h"
#include "config_editor/yes_no_toggle.h"
#include "core/config.h"
#include "util/text.h"

namespace parlance {

namespace {

// Linux paths: the DOS path characters, the separator, the full stop, and
// letters kept in the case typed.
constexpr std::string_view kPathChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$#&@!%()-_{}`'~^:\\/.abcdefghijklmnopqrstuvwxyz";
// Without separators or a colon, the two fields that use this set can hold only a bare name.
// Letters appear in upper case alone, as EditField expects of its allowed list.
constexpr std::string_view kFileNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$#&@!%()-_{}`'~^.";
constexpr std::string_view kTimeChars = "1234567890:";
constexpr std::string_view kDigits = "1234567890";

// The two numeric kinds share their code in Shown and EditItem. kColorFg is a colour item whose
// background the operator cannot change.
enum class Kind { kText, kPath, kSplitBaud, kPageCount, kToggle, kColor, kColorFg };

// One row of the form. The kind decides which member pointers are set, and the rest stay null, so
// Shown and EditItem must test the kind before following one. The numeric kinds carry no pointer
// because their fields differ in width; NumberOf and EditItem pick the field by kind.
struct Item {
  int x, y;
  Kind kind;
  std::string ConfigRecord::*text = nullptr;
  int maxlen = 0;
  std::string_view allowed = {};
  int type = kCaseNone;
  bool ConfigRecord::*flag = nullptr;
  uint8_t ConfigRecord::*fg = nullptr;
  uint8_t ConfigRecord::*bg = nullptr;
  std::string_view label = {};
};

using R = ConfigRecord;
namespace caps = config_caps;

Item TextItem(int x, int y, std::string R::*text, std::size_t maxlen, std::string_view allowed, int type) {
  return {x, y, Kind::kText, text, int(maxlen), allowed, type};
}
Item PathItem(int x, int y, std::string R::*text) {
  return {x, y, Kind::kPath, text, int(caps::kPath), kPathChars, kCaseNone};
}
Item Toggle(int x, int y, bool R::*flag) { return {x, y, Kind::kToggle, nullptr, 0, {}, 0, flag}; }
// A null bg selects kColorFg, which keeps EditItem from following the missing pointer.
Item Color(int x, int y, uint8_t R::*fg, uint8_t R::*bg, std::string_view label) {
  return {x, y, bg ? Kind::kColor : Kind::kColorFg, nullptr, 0, {}, 0, nullptr, fg, bg, label};
}

// In the order Up and Down move through them.
const Item kItems[] = {
    TextItem(9, 3, &R::ReasonPrompt, caps::kReasonPrompt, "", kCaseNone),
    TextItem(9, 5, &R::PagingString, caps::kString, "", kCaseNone),
    TextItem(9, 7, &R::AbortString, caps::kString, "", kCaseNone),
    TextItem(9, 9, &R::UnavailableString, caps::kString, "", kCaseNone),
    PathItem(9, 11, &R::TextFilePath),
    PathItem(9, 13, &R::SupportPath),
    TextItem(25, 15, &R::SysopName, caps::kSysopName, "", kCaseProper),
    TextItem(25, 16, &R::PageStart, caps::kTime, kTimeChars, kCaseNone),
    TextItem(38, 16, &R::PageEnd, caps::kTime, kTimeChars, kCaseNone),
    TextItem(23, 18, &R::PageMusicFile, caps::kFileName, kFileNameChars, kCaseUpper),
    TextItem(23, 19, &R::SystemLogFile, caps::kFileName, kFileNameChars, kCaseUpper),
    {30, 20, Kind::kSplitBaud, nullptr, 5, kDigits},
    {30, 21, Kind::kPageCount, nullptr, 3, kDigits},
    Toggle(30, 22, &R::UsersMayRedraw),
    Toggle(30, 23, &R::ScrollAtEnd),
    Toggle(30, 24, &R::DirectWrites),
    Color(46, 18, &R::DefaultFg, &R::DefaultBg, "Defaults"),
    Color(46, 19, &R::EditFg, &R::EditBg, "String Edits"),
    Color(46, 20, &R::BorderFg, &R::BorderBg, "Win Border"),
    Color(61, 18, &R::PagingFg, nullptr, "Paging FG"),
    Color(61, 19, &R::ReasonFg, nullptr, "Reason FG"),
    Color(61, 20, &R::NotAvailFg, nullptr, "Not Avail FG"),
    Color(61, 21, &R::AbortedFg, nullptr, "Aborted FG"),
    Color(61, 22, &R::ChatUserFg, nullptr, "Chat User FG"),
    Color(61, 23, &R::ChatSysopFg, nullptr, "Chat SysOp FG"),
};
constexpr int kItemCount = int(std::size(kItems));
static_assert(std::size(kItems) == 25);

// Meant for the two numeric kinds only: any other kind would get PageCount.
int NumberOf(const ConfigRecord& cfg, const Item& item) {
  return item.kind == Kind::kSplitBaud ? cfg.MinSplitBaud : cfg.PageCount;
}

// The value as the form shows it when not selected.
std::string Shown(const ConfigRecord& cfg, const Item& item) {
  switch (item.kind) {
    case Kind::kText: case Kind::kPath: return cfg.*item.text;
    case Kind::kSplitBaud: case Kind::kPageCount: return IntToStr(NumberOf(cfg, item));
    // "No " is padded to three cells so that it fully covers a "Yes".
    case Kind::kToggle: return cfg.*item.flag ? "Yes" : "No ";
    default: return {};
  }
}

// Edits one item in place and stores the result in cfg at once. The cursor is set first because
// the item editors work where it stands. Each leaves the key that ended it in
// desk.field.EditExitCode, which RunConfigEditor reads next.
void EditItem(const LocalDesk& desk, ConfigRecord& cfg, const std::string& start_dir, const Item& item) {
  Console& con = desk.console;
  con.GotoXY(item.x, item.y);
  switch (item.kind) {
    case Kind::kText:
      cfg.*item.text = Cut(EditField(desk, cfg.*item.text, item.allowed, 1, item.maxlen, item.type),
                           std::size_t(item.maxlen));
      break;
    case Kind::kPath: {
      std::string path = Cut(EditField(desk, cfg.*item.text, item.allowed, 1, item.maxlen, item.type), caps::kPath);
      // Making the path absolute and adding the slash can lengthen it, hence a second cut to the
      // limit.
      path = Cut(WithTrailingSlash(ExpandPath(path, start_dir)), caps::kPath);
      cfg.*item.text = path;
      // The stored path may differ from the typed one, so it is painted again, padded to blank out
      // leftovers.
      con.PutCells(item.x, item.y, PadRight(path, uint8_t(caps::kPath)));
      break;
    }
    case Kind::kSplitBaud: case Kind::kPageCount: {
      const int32_t n = StrToInt(EditField(desk, Shown(cfg, item), item.allowed, 1, item.maxlen, kCaseNone));
      // Five digits can exceed 16 bits, and the cast keeps the value modulo 65536: 99999 is stored
      // as 34463.
      if (item.kind == Kind::kSplitBaud)
        cfg.MinSplitBaud = uint16_t(n);
      else
        cfg.PageCount = uint8_t(n);
      // What is kept, not what was typed: 300 pages 44 times.
      con.PutCells(item.x, item.y, PadRight(Shown(cfg, item), uint8_t(item.maxlen)));
      break;
    }
    case Kind::kToggle:
      cfg.*item.flag = YesNoToggle(desk, cfg.*item.flag);
      break;
    case Kind::kColor:
      ColorItem(desk, item.label, cfg.*item.fg, cfg.*item.bg, true, true);
      break;
    case Kind::kColorFg: {
      // ColorItem takes its background by reference, so it gets a copy of the default one, and
      // cfg.DefaultBg stays out of its reach.
      uint8_t bg = cfg.DefaultBg;
      ColorItem(desk, item.label, cfg.*item.fg, bg, true, false);
      break;
    }
  }
}

}  // namespace

int RunConfigEditor(const LocalDesk& desk, ConfigRecord& cfg, const std::string& start_dir) {
  Console& con = desk.console;
  // Shows the screen as found, and tells whether the terminal has colours.
  desk.Present();
  const uint8_t attr = con.Attr();
  const WindowRect window = con.Window();
  const int cursor_x = con.WhereX(), cursor_y = con.WhereY();

  // A reference into the desk's shared field state, so what is set here and in the loop reaches
  // EditField through the desk.
  FieldEditOptions& opt = desk.field.options;
  opt.FieldFg = 0;
  opt.FieldBg = 7;
  con.SetLocalColor(7, FormBg(con));
  // Field positions are relative to the active window. With the full screen as the window, the
  // coordinates in kItems are screen coordinates.
  con.SetWindow(1, 1, kScreenCols, kScreenRows);
  con.SetCursorShape(0);
  const ScreenBuffer saved = con.Buffer();

  con.Buffer() = ConfigScreenImage();
  if (con.mono) {
    // Attributes sit at the odd offsets. The mask drops the background bits and keeps the
    // foreground: bright white on blue, 0x1F, becomes 0x0F.
    for (std::size_t i = 1; i < con.Buffer().size(); i += 2) con.Buffer()[i] &= 0x0F;
  }
  con.Touch();
  for (const Item& item : kItems) con.PutCells(item.x, item.y, Shown(cfg, item));

  // Only Esc leaves this loop. ReadLocalKey also reports Esc once termination is requested, so the
  // end of the run closes the form too.
  for (int i = 0;;) {
    // Set again on each pass because it depends on i: Up does nothing on the first item, nor Down
    // on the last.
    opt.ExitKeyEnabled[exit_code::kUp] = i > 0;
    opt.ExitKeyEnabled[exit_code::kDown] = i < kItemCount - 1;
    opt.ExitKeyEnabled[exit_code::kEsc] = opt.ExitKeyEnabled[exit_code::kEnterOverwrite] =
        opt.ExitKeyEnabled[exit_code::kEnterInsert] = true;
    // Ins toggles this and the setting carries over between fields, so it is reset for each item.
    opt.InsertMode = true;
    EditItem(desk, cfg, start_dir, kItems[i]);
    // Enter on the last item matches no branch below, so i stays put and the same item is edited
    // again.
    const uint8_t code = desk.field.EditExitCode;
    if (code == exit_code::kUp && i > 0) {
      --i;
    } else if ((code == exit_code::kDown || code == exit_code::kEnterOverwrite || code == exit_code::kEnterInsert) &&
               i < kItemCount - 1) {
      ++i;
    } else if (code == exit_code::kEsc) {
      break;
    }
  }

  con.Buffer() = saved;
  con.Touch();
  // The error is held until the console is restored, so a failed save still leaves the screen as
  // it was found.
  const int save_error = SaveConfig(cfg);
  // The window goes back before the cursor, whose saved position was taken relative to it.
  con.SetWindow(window.x1, window.y1, window.x2, window.y2);
  con.SetAttr(attr);
  con.GotoXY(cursor_x, cursor_y);
  con.SetCursorShape(1);
  return save_error;
}

}  // namespace parlance

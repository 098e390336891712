// UploadRequest: a framed window on the operator's screen asks for the name
// of the file to send; the caller sees none of it.
#include "chat/upload.h"

#include "config_editor/field_editor.h"
#include "config_editor/local_desk.h"
#include "core/context.h"

namespace parlance {
namespace {

// The DOS path characters, with the slash and the lower-case letters that
// Linux names use.
constexpr char kUploadChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890$#&@!%()-_{}`'~^:\\./abcdefghijklmnopqrstuvwxyz";
constexpr int kNameMax = 70;
constexpr uint8_t kWhite = 15, kBlue = 1, kBlack = 0, kLightGrey = 7;

}  // namespace

std::optional<std::string> UploadRequest(DoorContext& ctx, std::size_t max_len) {
  Console& con = ctx.console;
  const uint8_t bg = con.mono ? kBlack : kBlue;
  ctx.windows.OpenWindow(4, 2, 77, 6, kWhite, bg, 1, true, true, "");
  con.SetLocalColor(kWhite, bg);
  con.SetCursorShape(0);
  con.WriteLn(" Please Enter A Complete Filename To Upload");
  con.WriteLn(" " + std::string(42, '\xC4'));
  con.Write(" ");

  // Only Enter or Esc ends this field; the settings are the run's, so they
  // are put back afterwards.
  FieldEditOptions& options = FieldEditOf(ctx).options;
  const FieldEditOptions saved = options;
  options.ExitKeyEnabled[exit_code::kUp] = false;
  options.ExitKeyEnabled[exit_code::kDown] = false;
  if (con.mono) {
    options.FieldFg = kBlack;
    options.FieldBg = kLightGrey;
  }
  std::string name = EditField(DeskOf(ctx), "", kUploadChars, 1, kNameMax, kCaseNone);
  const bool esc = FieldEditOf(ctx).EditExitCode == exit_code::kEsc;
  const bool insert = options.InsertMode;
  options = saved;
  options.InsertMode = insert;  // Ins is kept from field to field

  ctx.windows.CloseWindow();
  con.SetCursorShape(1);
  if (esc) return std::nullopt;
  if (name.size() > max_len) name.resize(max_len);
  return name;
}

}  // namespace parlance

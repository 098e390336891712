// The operator's status line on row 25 of the local screen: the hot keys
// and whether the chat is being captured. Never sent to the caller.
#include "chat/status_line.h"

#include <algorithm>
#include <string_view>

#include "core/context.h"

namespace parlance {

namespace {
constexpr std::string_view kLegend =
    "Alt-(H)angUp (L)og (J)ump To DOS (U)pload  Ctrl-(P)lug Mode  Esc-Exit  Log: ";
static_assert(kLegend.size() == 76);
}  // namespace

void DrawStatusLine(DoorContext& ctx) {
  Console& con = ctx.console;
  const uint8_t attr = con.Attr();
  const int x = con.WhereX(), y = con.WhereY();
  con.SetWindow(1, kScreenRows, kScreenCols, kScreenRows);
  con.SetLocalColor(0, 7);
  con.Write(kLegend);
  con.Write(ctx.caller.CaptureOn ? "ON" : "OFF");
  con.ClrEol();
  // Everything else now stays above it and scrolls there.
  con.SetWindow(1, 1, kScreenCols, kScreenRows - 1);
  con.GotoXY(x, std::min(y, kScreenRows - 1));
  con.SetAttr(attr);
}

}  // namespace parlance

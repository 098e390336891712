// The desk over a door context: the door's own wait, so what was queued for
// the caller goes out before the form waits for a key.
#include "config_editor/local_desk.h"

#include "core/context.h"

namespace parlance {

LocalDesk DeskOf(DoorContext& ctx) {
  return {ctx.console,          ctx.windows,          FieldEditOf(ctx), ctx.platform.display, ctx.platform.keyboard,
          ctx.platform.waiter, [&ctx] { ctx.WaitForInput(WaitFor::kKeyboard); }};
}

}  // namespace parlance

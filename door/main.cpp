// The parlance executable: the real platform, one door context, one run.
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/line_state.h"
#include "core/context.h"
#include "door/driver.h"
#include "door/real_platform.h"

int main(int argc, char** argv) {
  auto real = parlance::MakeRealPlatform();
  parlance::DoorContext ctx(real->Get());
  const char* charset = std::getenv("PARLANCE_CHARSET");
  parlance::LineStateOf(ctx).charset_setting = charset ? charset : "";
  const char* node = std::getenv("PARLANCE_NODE");
  parlance::DoorEnvironmentOf(ctx).node_setting = node ? node : "";
  std::vector<std::string> args(argv + 1, argv + argc);
  return parlance::RunDoor(ctx, args);
}

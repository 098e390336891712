// The chat capture file CHAT.LOG, open exactly while CaptureOn is set.
#pragma once
#include <string_view>

namespace parlance {

class DoorContext;

// Opens CHAT.LOG (creating it with its header when needed) and writes the
// chat header. When the file cannot be opened or created, CaptureOn is
// cleared so the status line shows the capture as OFF.
void OpenCapture(DoorContext& ctx);
void CaptureLine(DoorContext& ctx, std::string_view text);
void CloseCapture(DoorContext& ctx);
bool CaptureFileOpen(DoorContext& ctx);

}  // namespace parlance

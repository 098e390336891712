// The door's own rules over the caller's line: line codes, hang-up, the
// remote-offline test and the carrier watchdog.
#pragma once
#include <cstdint>

namespace parlance {

class DoorContext;

// Opens the port for PortNumber (the line DropFileLine names, unless the
// operator set that port's line).
bool FossilInit(DoorContext& ctx);
void FossilDeinit(DoorContext& ctx);
void FossilSetBaud(DoorContext& ctx, uint16_t baud);
bool FossilCarrier(DoorContext& ctx);
bool FossilCharReady(DoorContext& ctx);
// A caller byte already read from the line is waiting; asks the line nothing.
bool FossilBuffered(DoorContext& ctx);
uint8_t FossilReceive(DoorContext& ctx);
void FossilPurgeOutput(DoorContext& ctx);
void FossilHangUp(DoorContext& ctx);         // DTR low, 1500 ms, DTR high
bool RemoteOffline(DoorContext& ctx);        // local mode, or no carrier
// Clears Online when termination was requested (SIGTERM, SIGHUP, SIGQUIT):
// the run ends the way a lost caller does, in any mode.
void CheckTermination(DoorContext& ctx);
// CheckTermination, then clears Online and hangs up when the carrier is gone
// (not in local mode).
void CheckCarrier(DoorContext& ctx);

}  // namespace parlance

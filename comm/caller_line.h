// The caller's line as the door drives it: the operations it once asked of
// a FOSSIL driver, done on the door's Port, and its own rules on top:
// hang-up, the remote-offline test and the carrier watchdog.
#pragma once
#include <cstdint>
#include <string>

namespace parlance {

class DoorContext;

// Linux: opens the Port PARLANCE_COM<n> names for PortNumber (else the line
// DropFileLine names); there is no driver to find. When it cannot, `why`
// (when given) gets the reason the line or its setting gave.
bool FossilInit(DoorContext& ctx, std::string* why = nullptr);
// Linux: sends what is queued and lets go of the line, its settings back.
void FossilDeinit(DoorContext& ctx);
// Linux: the line's speed in termios on a serial line; 0 leaves it as found.
void FossilSetBaud(DoorContext& ctx, uint16_t baud);
// Linux: DCD on a serial line, the connection still open on the others.
bool FossilCarrier(DoorContext& ctx);
// Linux: a byte read ahead while taking a key sequence, or one on the Port.
bool FossilCharReady(DoorContext& ctx);
// A caller byte already read from the line is waiting; asks the line nothing.
bool FossilBuffered(DoorContext& ctx);
// Linux: the next byte, waiting in poll() on the line alone; 0 once the
// carrier is gone or the run is ending.
uint8_t FossilReceive(DoorContext& ctx);
// Linux: drops what is queued for the caller and not yet written.
void FossilPurgeOutput(DoorContext& ctx);
// Linux: DTR low 1500 ms, then high, on a serial line; a socket is shut
// down and a pseudo-terminal let go, since neither has DTR.
void FossilHangUp(DoorContext& ctx);
bool RemoteOffline(DoorContext& ctx);        // local mode, or no carrier
// Clears Online when termination was requested (SIGTERM, SIGHUP, SIGQUIT):
// the run ends the way a lost caller does, in any mode.
void CheckTermination(DoorContext& ctx);
// CheckTermination, then clears Online and hangs up when the carrier is gone
// (not in local mode).
void CheckCarrier(DoorContext& ctx);

}  // namespace parlance

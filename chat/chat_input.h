// How the chats wait and read: one blocking wait over both sides, the
// operator's key bytes and the caller's bytes, each through one function.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/waiter.h"
#include "util/clock_text.h"

namespace parlance {

class DoorContext;

// Blocks until a key or a caller byte may be waiting or a termination
// signal arrived, for at most max_ms (-1: no limit of the chat's own; the
// carrier is still looked at on lines that need it). Presents the screen
// first. Returns what the wait saw, for the turn that follows it: so a
// keystroke costs the wait, its read and its echo, and the sides that had
// nothing are not asked again.
Woken ChatWait(DoorContext& ctx, int max_ms);
// After a busy turn: when either side still holds bytes already read (a
// paste, the rest of a burst), both are looked at again before any wait;
// when neither does, the chat waits.
Woken Leftover(DoorContext& ctx);
// What a busy turn sent (its echo) goes out before the next turn, even while
// bytes keep coming and the chat never waits, as far as the line takes it
// now: a stalled line gets the rest from the chat's waits.
void EndTurn(DoorContext& ctx);
// Milliseconds until the wall clock's minute next changes (at least 1).
int MsToNextMinute(const LocalTime& now);
// The operator's next key byte, when one is waiting.
std::optional<uint8_t> LocalKey(DoorContext& ctx);
// The scan code after an extended key's 0; 0 when none follows at once.
uint8_t LocalScanCode(DoorContext& ctx);
// The caller's next byte, when one is waiting (never in local mode); a key
// sequence from the caller's terminal is none.
std::optional<uint8_t> CallerKey(DoorContext& ctx);
// HH:MM of the platform clock.
std::string ClockHhMm(DoorContext& ctx);

}  // namespace parlance

// Door output: everything meant for the caller, rendered on the local screen
// through the emulator and sent to the port, in ANSI or Avatar form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace parlance {

class DoorContext;

void DoorSend(DoorContext& ctx, std::string_view text, bool suppress);
// Output gathered a byte at a time (a text screen): DoorDraw puts the bytes
// on the local screen as DoorWrite would and appends to `wire` what the
// caller gets for them; DoorSendDrawn then hands that to the caller in one
// piece (unless the caller cannot be reached).
void DoorDraw(DoorContext& ctx, std::string_view text, std::string& wire);
void DoorSendDrawn(DoorContext& ctx, std::string_view text);
void DoorWrite(DoorContext& ctx, std::string_view text);
void DoorWriteLn(DoorContext& ctx, std::string_view text = {});
void DoorSetColor(DoorContext& ctx, uint8_t fg, uint8_t bg);
void DoorClearEol(DoorContext& ctx);
void DoorGotoRow(DoorContext& ctx, uint8_t row);
void DoorCursorLeft(DoorContext& ctx, uint8_t n);
void DoorGotoXY(DoorContext& ctx, uint8_t x, uint8_t y);
void DoorClearScreen(DoorContext& ctx);
// RepeatChar for this caller's terminal (Avatar repeat code or a literal run).
std::string RepeatFor(DoorContext& ctx, uint8_t count, char ch);

}  // namespace parlance

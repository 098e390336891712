// Where the speaker's tones go, from PARLANCE_SOUND: auto (default), bell,
// pcspkr, wav:FILE or none.
#pragma once
#include <memory>
#include <string_view>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/speaker.h"

namespace parlance {

std::unique_ptr<Speaker> MakeSpeaker(std::string_view setting, Clock& clock, Display& display);

}  // namespace parlance

// Chooses where the speaker's tones go from the PARLANCE_SOUND setting.
#include "sound/sound.h"

#include <string>

#include "sound/speaker_bell.h"
#include "sound/speaker_pcspkr.h"
#include "sound/speaker_wav.h"

namespace parlance {

namespace {

// Start-up notes for the operator begin with character 254 and a space.
void Note(Display& display, const std::string& text) { display.PrintLine("\xFE " + text); }

}  // namespace

// Settings match exactly, case included. The result is never null: where a device or file cannot
// be opened, another speaker takes its place.
std::unique_ptr<Speaker> MakeSpeaker(std::string_view setting, Clock& clock, Display& display) {
  if (setting == "none") return std::make_unique<SilentSpeaker>();
  if (setting == "bell") return std::make_unique<BellSpeaker>(clock, display);
  if (setting == "pcspkr") {
    if (auto s = PcSpeaker::Open()) return s;
    // Asked for by name, a missing device means silence; only auto falls back to the bell.
    Note(display, "No PC speaker device can be written; the page will be silent");
    return std::make_unique<SilentSpeaker>();
  }
  if (setting.starts_with("wav:")) {
    // Drops the four characters of "wav:", so "wav:tune.wav" creates tune.wav in the current
    // directory.
    std::string path(setting.substr(4));
    if (auto s = WavSpeaker::Create(path, clock)) return s;
    Note(display, "Cannot create the sound file " + path + "; the page will be silent");
    return std::make_unique<SilentSpeaker>();
  }
  // An empty setting is auto without a note; an unknown one gets the note, then falls through to
  // the same choice.
  if (!setting.empty() && setting != "auto")
    Note(display, "Unknown PARLANCE_SOUND setting \"" + std::string(setting) +
                      "\"; using auto (the PC speaker, else the terminal bell)");
  if (auto s = PcSpeaker::Open()) return s;
  return std::make_unique<BellSpeaker>(clock, display);
}

}  // namespace parlance

// The PC speaker through the Linux input device of the pcspkr driver: an
// EV_SND/SND_TONE event starts a tone of that many hertz, 0 stops it.
#include "sound/speaker_pcspkr.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace parlance {

std::unique_ptr<PcSpeaker> PcSpeaker::OpenDevice(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  std::unique_ptr<PcSpeaker> s(new PcSpeaker(fd));
  // Silence is a harmless probe that the device takes sound events.
  if (!s->Send(0)) return nullptr;
  return s;
}

std::unique_ptr<PcSpeaker> PcSpeaker::Open() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/dev/input/by-path", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().find("pcspkr") == std::string::npos) continue;
    if (auto s = OpenDevice(it->path().string())) return s;
  }
  return nullptr;
}

PcSpeaker::~PcSpeaker() {
  Send(0);  // never leave the speaker sounding
  ::close(fd_);
}

bool PcSpeaker::Send(unsigned hz) {
  input_event ev{};
  ev.type = EV_SND;
  ev.code = SND_TONE;
  ev.value = int(hz);
  ssize_t n;
  do {
    n = ::write(fd_, &ev, sizeof ev);
  } while (n < 0 && errno == EINTR);
  return n == ssize_t(sizeof ev);
}

void PcSpeaker::Tone(unsigned hz) {
  if (hz > kSilentMaxHz) Send(hz);
}

void PcSpeaker::NoTone() { Send(0); }

}  // namespace parlance

// The system usage log: entries stamped DD-Mon-YY HH:MM, DOS line ends, the
// file opened and closed for each entry.
#include "core/syslog.h"

#include <unistd.h>

#include <string>

#include "core/context.h"
#include "files/files.h"
#include "util/clock_text.h"
#include "util/text.h"

namespace parlance {

std::FILE* OpenLogForAppend(const std::string& path, bool& created) {
  const int fd = OpenForAppend(path, created);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "ab");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

void WriteSystemLog(DoorContext& ctx, std::string_view text) {
  const ConfigRecord& cfg = ctx.cfg;
  if (cfg.SystemLogFile.empty()) return;
  bool created = false;
  std::FILE* f = OpenLogForAppend(cfg.SupportPath + cfg.SystemLogFile, created);
  if (!f) return;

  const LocalTime now = ctx.platform.clock.Now();
  const std::string full_date = DateString(now);  // DD-Mon-YYYY
  const std::string date = full_date.substr(0, 7) + full_date.substr(9, 2);
  const std::string time = TimeString(now).substr(0, 5);

  std::string out;
  if (created) {
    out += "Parlance System Usage Log Created On " + date + " At " + time + "\r\n";
    out += std::string(71, '*') + "\r\n";
  }
  out += date + " " + time + "  " + Cut(text) + "\r\n";
  // One write per entry, so entries of other nodes appending to the same log
  // never land inside it.
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

}  // namespace parlance

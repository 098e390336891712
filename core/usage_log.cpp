// The system usage log: entries stamped DD-Mon-YY HH:MM, DOS line ends, the
// file opened and closed for each entry.
#include "core/usage_log.h"

#include <string>

#include "core/context.h"
#include "files/files.h"
#include "util/clock_text.h"
#include "util/text.h"

namespace parlance {

void WriteUsageLog(DoorContext& ctx, std::string_view text) {
  const ConfigRecord& cfg = ctx.cfg;
  if (cfg.SystemLogFile.empty()) return;
  const LocalTime now = ctx.platform.clock.Now();
  const std::string full_date = DateString(now);  // DD-Mon-YYYY
  const std::string date = full_date.substr(0, 7) + full_date.substr(9, 2);
  const std::string time = TimeString(now).substr(0, 5);
  const std::string header =
      "Parlance System Usage Log Created On " + date + " At " + time + "\r\n" + std::string(71, '*') + "\r\n";
  // Opened and closed for each entry, as other nodes share the file.
  (void)AppendLog::Open(cfg.SupportPath + cfg.SystemLogFile, header, date + " " + time + "  " + Cut(text) + "\r\n");
}

}  // namespace parlance

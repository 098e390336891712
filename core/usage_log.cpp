// The system usage log: entries stamped DD-Mon-YY HH:MM, DOS line ends, the
// file opened and closed for each entry; a log that cannot be written is
// said once a run.
#include "core/usage_log.h"

#include <cerrno>
#include <string>

#include "core/context.h"
#include "files/files.h"
#include "util/clock_text.h"
#include "util/text.h"

namespace parlance {

namespace {

// The operator hears of a log that cannot be written once a run: every
// entry after the first would fail alike.
struct UsageLogState {
  bool failure_said = false;
};

}  // namespace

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
  const std::string path = cfg.SupportPath + cfg.SystemLogFile;
  if (AppendLog::Open(path, header, date + " " + time + "  " + Cut(text) + "\r\n")) return;
  const std::string why = FileError(errno);
  bool& said = ctx.layers.Get<UsageLogState>().failure_said;
  if (said) return;
  said = true;
  const std::string line = "\xFE Cannot Write The Usage Log " +
                           (path.starts_with('/') ? path : ctx.vars.StartDir + path) + ": " + why +
                           ", Its Entries Are Lost";
  ctx.LocalWarning(line);
}

}  // namespace parlance

// Fuzzes the PARLANCE.CFG reader with arbitrary file bytes: every text within
// its field, a short file read as if zero-filled or completed from the
// defaults, and what is written back from a record read reading back to the
// same 468 bytes.
#include <cstdint>
#include <cstring>

#include "core/config.h"

#define FUZZ_TARGET_NAME "fuzz_config"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ConfigRecord cfg = ParseConfig(data, size);
  using namespace config_caps;
  Check(cfg.PageStart.size() <= kTime && cfg.PageEnd.size() <= kTime, "time over its field");
  Check(cfg.ReasonPrompt.size() <= kReasonPrompt, "reason prompt over its field");
  Check(cfg.PagingString.size() <= kString && cfg.UnavailableString.size() <= kString &&
            cfg.AbortString.size() <= kString,
        "string over its field");
  Check(cfg.TextFilePath.size() <= kPath && cfg.SupportPath.size() <= kPath, "path over its field");
  Check(cfg.SysopName.size() <= kSysopName, "sysop name over its field");
  Check(cfg.PageMusicFile.size() <= kFileName && cfg.SystemLogFile.size() <= kFileName,
        "file name over its field");

  const ConfigBytes written = SerializeConfig(cfg);
  if (size < kConfigSize) {
    ConfigBytes padded{};
    std::memcpy(padded.data(), data, size);
    Check(SerializeConfig(ParseConfig(padded.data(), padded.size())) == written,
          "a short file reads unlike the same file zero-filled");
  }
  // With the defaults for what a short file lacks: a whole record reads
  // as it does alone, and the record written from either reads back.
  ConfigRecord defaults;
  SetConfigDefaults(defaults);
  const ConfigBytes completed = SerializeConfig(ParseConfig(data, size, defaults));
  if (size >= kConfigSize) Check(completed == written, "a whole record read unlike itself");
  if (size == 0) Check(completed == SerializeConfig(defaults), "an empty file is not the defaults");
  Check(SerializeConfig(ParseConfig(completed.data(), completed.size())) == completed,
        "a completed record reads back differently");
  // The bytes written are the canonical form: read and written again they
  // come back byte for byte.
  Check(SerializeConfig(ParseConfig(written.data(), written.size())) == written,
        "a written record reads back differently");
  return 0;
}

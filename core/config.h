// The configuration record and PARLANCE.CFG, its 468-byte file form.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace parlance {

constexpr std::size_t kConfigSize = 468;
using ConfigBytes = std::array<uint8_t, kConfigSize>;
constexpr const char* kConfigFileName = "PARLANCE.CFG";

// Every setting of the door. Starts all zero, as a record never loaded does.
struct ConfigRecord {
  uint8_t ChatUserFg = 0;       // offset 0
  uint8_t ChatSysopFg = 0;      // 1
  uint8_t DefaultFg = 0;        // 2
  uint8_t DefaultBg = 0;        // 3
  uint8_t ReasonFg = 0;         // 4
  uint8_t PagingFg = 0;         // 5
  uint8_t NotAvailFg = 0;       // 6
  uint8_t AbortedFg = 0;        // 7
  uint8_t EditFg = 0;           // 8
  uint8_t EditBg = 0;           // 9
  uint8_t BorderFg = 0;         // 10
  uint8_t BorderBg = 0;         // 11
  uint8_t PageCount = 0;        // 12
  uint16_t MinSplitBaud = 0;    // 13, little-endian
  bool ScrollAtEnd = false;     // 15
  bool DirectWrites = false;    // 16
  bool UsersMayRedraw = false;  // 17
  std::string PageStart;        // 18, text 5
  std::string PageEnd;          // 24, text 5
  std::string ReasonPrompt;     // 30, text 40
  std::string PagingString;     // 71, text 70
  std::string UnavailableString;// 142, text 70
  std::string AbortString;      // 213, text 70
  std::string TextFilePath;     // 284, text 60
  std::string SupportPath;      // 345, text 60
  std::string SysopName;        // 406, text 35
  std::string PageMusicFile;    // 442, text 12
  std::string SystemLogFile;    // 455, text 12
};

// Capacities of the text fields, for whoever stores into them.
namespace config_caps {
constexpr std::size_t kTime = 5, kReasonPrompt = 40, kString = 70, kPath = 60,
                      kSysopName = 35, kFileName = 12;
}

// File form. Parsing reads only the given bytes (a short file leaves the rest
// zero) and never past a text field, whatever its length byte says.
ConfigBytes SerializeConfig(const ConfigRecord& cfg);
ConfigRecord ParseConfig(const uint8_t* data, std::size_t size);
// The same, with every field the bytes do not hold whole (a number cut in
// two, a text short of its length) taken from `rest`.
ConfigRecord ParseConfig(const uint8_t* data, std::size_t size, const ConfigRecord& rest);

void SetConfigDefaults(ConfigRecord& cfg);    // leaves ScrollAtEnd, UsersMayRedraw

// What LoadConfig found under PARLANCE.CFG.
struct ConfigLoad {
  enum class Result {
    kLoaded,      // the whole record
    kShort,       // fewer bytes than the record: the rest are the defaults
    kMissing,     // no such file: the only case that may be given the defaults
    kUnreadable,  // there is something, but it cannot be read (cfg unchanged)
  };
  Result result = Result::kMissing;
  std::string path;       // the name found, or the one looked for
  std::size_t bytes = 0;  // what a short file held
  std::string reason;     // why it cannot be read
};
ConfigLoad LoadConfig(ConfigRecord& cfg);
// 0 when PARLANCE.CFG holds the record, else the errno of the failure (the
// file is then as it was). The record in memory stays in use either way.
int SaveConfig(const ConfigRecord& cfg);

}  // namespace parlance

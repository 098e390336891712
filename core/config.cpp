// The configuration record: defaults, and PARLANCE.CFG as 468 bytes at fixed
// offsets (little-endian numbers, length-prefixed texts).
#include "core/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/files.h"
#include "util/text.h"

namespace parlance {

namespace {

// The twelve colour bytes at offsets 0-11, in file order.
constexpr uint8_t ConfigRecord::* kColours[] = {
    &ConfigRecord::ChatUserFg, &ConfigRecord::ChatSysopFg, &ConfigRecord::DefaultFg,
    &ConfigRecord::DefaultBg,  &ConfigRecord::ReasonFg,    &ConfigRecord::PagingFg,
    &ConfigRecord::NotAvailFg, &ConfigRecord::AbortedFg,   &ConfigRecord::EditFg,
    &ConfigRecord::EditBg,     &ConfigRecord::BorderFg,    &ConfigRecord::BorderBg};

constexpr std::size_t kPageCountAt = 12, kMinSplitBaudAt = 13;

struct FlagField {
  std::size_t offset;
  bool ConfigRecord::* member;
};
constexpr FlagField kFlags[] = {{15, &ConfigRecord::ScrollAtEnd},
                                {16, &ConfigRecord::DirectWrites},
                                {17, &ConfigRecord::UsersMayRedraw}};

struct TextField {
  std::size_t offset;
  std::size_t capacity;
  std::string ConfigRecord::* member;
};
constexpr TextField kTexts[] = {
    {18, config_caps::kTime, &ConfigRecord::PageStart},
    {24, config_caps::kTime, &ConfigRecord::PageEnd},
    {30, config_caps::kReasonPrompt, &ConfigRecord::ReasonPrompt},
    {71, config_caps::kString, &ConfigRecord::PagingString},
    {142, config_caps::kString, &ConfigRecord::UnavailableString},
    {213, config_caps::kString, &ConfigRecord::AbortString},
    {284, config_caps::kPath, &ConfigRecord::TextFilePath},
    {345, config_caps::kPath, &ConfigRecord::SupportPath},
    {406, config_caps::kSysopName, &ConfigRecord::SysopName},
    {442, config_caps::kFileName, &ConfigRecord::PageMusicFile},
    {455, config_caps::kFileName, &ConfigRecord::SystemLogFile},
};
static_assert(455 + 1 + config_caps::kFileName == kConfigSize);

}  // namespace

ConfigBytes SerializeConfig(const ConfigRecord& cfg) {
  ConfigBytes out{};
  for (std::size_t i = 0; i < std::size(kColours); ++i) out[i] = cfg.*kColours[i];
  out[kPageCountAt] = cfg.PageCount;
  out[kMinSplitBaudAt] = uint8_t(cfg.MinSplitBaud & 0xFF);
  out[kMinSplitBaudAt + 1] = uint8_t(cfg.MinSplitBaud >> 8);
  for (const auto& f : kFlags) out[f.offset] = cfg.*f.member ? 1 : 0;
  for (const auto& f : kTexts) {
    const std::string text = Cut(cfg.*f.member, f.capacity);
    out[f.offset] = uint8_t(text.size());
    std::memcpy(&out[f.offset + 1], text.data(), text.size());
  }
  return out;
}

ConfigRecord ParseConfig(const uint8_t* data, std::size_t size) {
  // What the file lacks reads as zero, as in a record never loaded.
  ConfigBytes in{};
  if (data) std::memcpy(in.data(), data, std::min(size, kConfigSize));
  ConfigRecord cfg;
  for (std::size_t i = 0; i < std::size(kColours); ++i) cfg.*kColours[i] = in[i];
  cfg.PageCount = in[kPageCountAt];
  cfg.MinSplitBaud = uint16_t(in[kMinSplitBaudAt] | (in[kMinSplitBaudAt + 1] << 8));
  for (const auto& f : kFlags) cfg.*f.member = in[f.offset] != 0;
  for (const auto& f : kTexts) {
    // A damaged length byte is held to the field, never read past it.
    const std::size_t length = std::min<std::size_t>(in[f.offset], f.capacity);
    cfg.*f.member = std::string(reinterpret_cast<const char*>(&in[f.offset + 1]), length);
  }
  return cfg;
}

ConfigRecord ParseConfig(const uint8_t* data, std::size_t size, const ConfigRecord& rest) {
  if (!data) size = 0;
  ConfigBytes in = SerializeConfig(rest);
  const auto take = [&](std::size_t offset, std::size_t length) {
    if (offset + length <= size) std::memcpy(&in[offset], data + offset, length);
  };
  for (std::size_t i = 0; i < std::size(kColours); ++i) take(i, 1);
  take(kPageCountAt, 1);
  take(kMinSplitBaudAt, 2);
  for (const auto& f : kFlags) take(f.offset, 1);
  for (const auto& f : kTexts)
    if (f.offset < size) take(f.offset, 1 + std::min<std::size_t>(data[f.offset], f.capacity));
  return ParseConfig(in.data(), in.size());
}

void SetConfigDefaults(ConfigRecord& cfg) {
  cfg.ChatUserFg = 12;
  cfg.ChatSysopFg = 10;
  cfg.DefaultFg = 7;
  cfg.DefaultBg = 0;
  cfg.ReasonFg = 12;
  cfg.PagingFg = 11;
  cfg.NotAvailFg = 12;
  cfg.AbortedFg = 14;
  cfg.EditFg = 15;
  cfg.EditBg = 5;
  cfg.BorderFg = 0;
  cfg.BorderBg = 7;
  cfg.PageCount = 1;
  cfg.MinSplitBaud = 2400;
  cfg.DirectWrites = true;
  cfg.PageStart = "00:00";
  cfg.PageEnd = "23:59";
  cfg.ReasonPrompt = "Reason For Chatting? ";
  cfg.PagingString = "Please Wait, Paging The System Operator... (Ctrl-K Aborts)";
  cfg.UnavailableString = "Sorry, The SysOp Does Not Seem To Be Around";
  cfg.AbortString = "The SysOp Can't Chat Right Now, Sorry";
  cfg.TextFilePath.clear();
  cfg.SupportPath.clear();
  cfg.SysopName = "System Operator";
  cfg.PageMusicFile = "PAGE.RA";
  cfg.SystemLogFile = "PARLANCE.LOG";
}

ConfigLoad LoadConfig(ConfigRecord& cfg) {
  using Result = ConfigLoad::Result;
  ConfigLoad load;
  load.path = kConfigFileName;
  const auto found = FindFile(kConfigFileName);
  if (!found) {
    // Only a name that is not there is missing: one the door may not even
    // look at (a folder it may not search) could hold the sysop's file.
    struct stat st {};
    if (::lstat(kConfigFileName, &st) != 0 && errno != ENOENT) {
      load.result = Result::kUnreadable;
      load.reason = FileError(errno);
    }
    return load;
  }
  load.path = *found;
  const auto content = ReadWholeFile(*found, kConfigSize);
  if (!content) {
    load.result = Result::kUnreadable;
    load.reason = FileError(errno);
    return load;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(content->data());
  if (content->size() == kConfigSize) {
    load.result = Result::kLoaded;
    cfg = ParseConfig(bytes, content->size());
    return load;
  }
  // Zeros for the rest would paint black on black and refuse every page.
  ConfigRecord defaults;
  SetConfigDefaults(defaults);
  load.result = Result::kShort;
  load.bytes = content->size();
  cfg = ParseConfig(bytes, content->size(), defaults);
  return load;
}

int SaveConfig(const ConfigRecord& cfg) {
  // An existing file in another case is the one the door loaded: replace it
  // rather than leave two configurations side by side.
  const std::string path = FindFile(kConfigFileName).value_or(kConfigFileName);
  const ConfigBytes bytes = SerializeConfig(cfg);
  // Replaced whole or not at all: a half-written file would load as zeros
  // on every later run.
  if (ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace parlance

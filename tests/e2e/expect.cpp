// The log check and the drop-file builders of the end-to-end tests.
#include "tests/e2e/expect.h"

#include <cctype>

namespace e2e {

namespace {

// "DD-Mon-YY HH:MM" with a plausible hour and minute.
bool IsStamp(const std::string& s) {
  // Does no bounds check of its own: the size test heads the && chain below, so a shorter string
  // stops there. The cast is needed because std::isdigit is undefined for a negative char.
  auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(s[i])) != 0; };
  // The hour is compared as text, which works for two digits: "23" passes and "24" does not. For
  // the minute a tens digit below '6' is enough. Day and month are checked for shape only, so
  // "99-Abc-24 10:30" passes.
  return s.size() == 15 && digit(0) && digit(1) && s[2] == '-' && std::isupper(static_cast<unsigned char>(s[3])) &&
         std::islower(static_cast<unsigned char>(s[4])) && std::islower(static_cast<unsigned char>(s[5])) &&
         s[6] == '-' && digit(7) && digit(8) && s[9] == ' ' && digit(10) && digit(11) && s[12] == ':' &&
         digit(13) && digit(14) && s.substr(10, 2) < "24" && s[13] < '6';
}

}  // namespace

::testing::AssertionResult FreshLogHolds(const TempDir& dir, const std::vector<std::string>& entries) {
  // Taken again afterwards, so a run that crosses midnight still passes.
  const std::string today = LogDateNow();
  auto log = dir.Read("PARLANCE.LOG");
  if (!log) return ::testing::AssertionFailure() << "no PARLANCE.LOG";
  bool unterminated = false;
  std::vector<std::string> lines = CrlfLines(*log, &unterminated);
  // Dereferences log, so it can be used only after the check for a missing file. It puts the whole
  // log ahead of each later reason.
  auto fail = [&] { return ::testing::AssertionFailure() << "PARLANCE.LOG is:\n" << *log << "\n"; };
  if (unterminated) return fail() << "its last line has no CR LF";
  // Two entries need four lines. Passing this also keeps lines[0], lines[1] and lines[i + 2] below
  // in range.
  if (lines.size() != entries.size() + 2) return fail() << "expected " << entries.size() + 2 << " lines";
  const std::string header = "Parlance System Usage Log Created On ";
  std::string head = lines[0];
  if (head.rfind(header, 0) != 0) return fail() << "bad first header line";
  std::string when = head.substr(header.size());
  std::size_t at = when.find(" At ");
  if (at == std::string::npos) return fail() << "bad first header line";
  // Skips the four characters of " At ", so "05-Mar-24 At 10:30" becomes "05-Mar-24 10:30", the
  // form IsStamp takes.
  std::string header_stamp = when.substr(0, at) + " " + when.substr(at + 4);
  if (!IsStamp(header_stamp)) return fail() << "bad date or time in the header";
  if (lines[1] != std::string(71, '*')) return fail() << "second header line is not 71 asterisks";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& line = lines[i + 2];
    const std::string line_stamp = line.substr(0, 15);
    // The length test must come first: substr(15, 2) throws on a line shorter than 15.
    if (line.size() < 17 || !IsStamp(line_stamp) || line.substr(15, 2) != "  ") {
      // Counts from 1 as an editor does: entry 0 is lines[2], the third line.
      return fail() << "bad time stamp on line " << i + 3;
    }
    if (line.substr(0, 9) != today && line.substr(0, 9) != LogDateNow()) return fail() << "line " << i + 3 << " is not dated today";
    if (line.substr(17) != entries[i]) return fail() << "line " << i + 3 << " should say \"" << entries[i] << "\"";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult UnansweredLocalPage(const TempDir& dir, const std::string& wav) {
  Pump pump;
  WriteConfigWithinHours(dir);
  Door door(pump, dir, {"/L", "/NJohn", "Smith!"}, {{"PARLANCE_SOUND", "wav:" + wav}});
  if (!door.WaitForText(kReasonPrompt)) return ::testing::AssertionFailure() << "no reason prompt" << door.Dump();
  door.Type("Tune check\r");
  if (!door.WaitForText(kFarewell)) return ::testing::AssertionFailure() << "no farewell" << door.Dump();
  if (door.WaitForExit() != 0) return ::testing::AssertionFailure() << "exit code" << door.Dump();
  return FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                             "Reason: Tune check", "SysOp Did Not Answer Page", "John Smith Has Exited Parlance"});
}

// Each replace overwrites as many spaces as the value is long, so the record keeps its 144 bytes
// while the name fits in the 60 from offset 84. The port goes in last, at the place of a name's
// 42nd character.
std::string PcboardSys(const std::string& name, char graphics, const std::string& speed, char port) {
  std::string rec(144, ' ');
  rec[11] = graphics;
  rec.replace(18, speed.size(), speed);
  rec.replace(84, name.size(), name);
  rec[125] = port;
  return rec;
}

std::string DorinfoDef(const std::string& com, const std::string& speed, const std::string& first,
                       const std::string& last, const std::string& graphics) {
  // Position alone tells the fields apart: com is the fourth line, speed the fifth, the names the
  // seventh and eighth, graphics the tenth.
  const std::vector<std::string> lines = {"THE TEST BBS", "SYSOP",  "PERSON", com,  speed, "0", first,
                                          last,           "NOWHERE", graphics, "100", "60",  "-1"};
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace e2e

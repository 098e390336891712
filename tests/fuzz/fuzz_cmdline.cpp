// Fuzzes the command line with arbitrary argument vectors: no crash, a name
// within its 35 characters, a run ended only with exit code 1 (no
// parameters, or a drop file that cannot be read), and no long option left
// among the parameters once they are taken out.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/cmdline.h"
#include "tests/fuzz/fuzz_door.h"

#define FUZZ_TARGET_NAME "fuzz_cmdline"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

namespace {

std::string g_dir;  // the fuzzer's own working folder, removed at exit

void RemoveDir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_dir, ignored);
}

void WriteFile(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

}  // namespace

// Runs in a fresh folder holding one drop file of each kind, so /1, /2 and
// /3 find something to read (and /DSOCKET.SYS a DOOR32.SYS of a socket).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-cmdline-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  g_dir = pattern;
  std::atexit(RemoveDir);
  std::string pcboard(144, ' ');
  pcboard.replace(11, 1, "Y");
  pcboard.replace(18, 5, "38400");
  pcboard.replace(84, 12, "JOHN Q SMITH");
  pcboard.replace(125, 1, "1");
  WriteFile("PCBOARD.SYS", pcboard);
  WriteFile("DORINFO1.DEF", "MY BBS\r\nJOE\r\nSYSOP\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\nJONES\r\n"
                            "SPRINGFIELD\r\n3\r\n100\r\n45\r\n");
  WriteFile("DOOR32.SYS", "2\r\n-1\r\n38400\r\nMY BBS\r\n7\r\nJOHN SMITH\r\njohn\r\n20\r\n60\r\n1\r\n4\r\n");
  WriteFile("SOCKET.SYS", "2\r\n5\r\n");
  return 0;
}

// The arguments are the input split at NUL bytes. A /D path loses its
// slashes, so a drop file is only ever looked for in the fuzzer's folder:
// what a drop file may hold is fuzz_dropfile's concern.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    args.emplace_back();
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0) args.emplace_back();
      else args.back() += char(data[i]);
    }
  }
  // No path reaches outside the working folder: /Dpath and "/D path" alike.
  for (auto& a : args)
    for (std::size_t i = 1; i < a.size(); ++i)
      if (a[i] == '/') a[i] = '_';
  const SplitArgs split = SplitLongOptions(args);
  for (const std::string& a : split.rest)
    Check(!a.starts_with("--line=") && !a.starts_with("--node=") && !a.starts_with("--dir=") &&
              !a.starts_with("--charset="),
          "a long option left among the parameters");
  fuzzdoor::Door door;
  try {
    ParseCommandLine(door.ctx, split.rest);
  } catch (const DoorExit& e) {
    Check(e.code == 1, "ended with a code other than 1");
  }
  Check(door.ctx.caller.UserName.size() <= kUserNameCap, "name over 35 characters");
  return 0;
}

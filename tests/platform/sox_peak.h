// The strongest frequency sox finds in a span of a WAV file, for the tests
// that check a rendered tune by ear, as it were.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

namespace parlance::testing {

inline bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// -1 when sox cannot be run or finds nothing.
inline double SoxPeakHz(const std::string& path, double start, double length) {
  std::string cmd = "sox '" + path + "' -n trim " + std::to_string(start) + " " +
                    std::to_string(length) + " stat -freq 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double best_hz = -1, best = -1;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    double hz, power;
    char extra;
    if (std::sscanf(line, "%lf %lf %c", &hz, &power, &extra) == 2 && power > best) {
      best = power;
      best_hz = hz;
    }
  }
  pclose(p);
  return best_hz;
}

}  // namespace parlance::testing

// Checks and fixtures shared by the end-to-end tests: the system usage log as
// the door must leave it, and drop files as BBS packages write them.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {

// PARLANCE.LOG in `dir` is a fresh log: its two header lines, then exactly
// these entries in order, each time-stamped, every line ended by CR LF, and
// dated today.
::testing::AssertionResult FreshLogHolds(const TempDir& dir, const std::vector<std::string>& entries);

// A local run in `dir` of a page that nobody answers, within paging hours
// (PARLANCE.CFG is written for it), its sound rendered to the WAV file
// `wav`: John Smith gives the reason "Tune check", one page cycle sounds,
// and the run ends with 0 and the log a fresh one saying so.
::testing::AssertionResult UnansweredLocalPage(const TempDir& dir, const std::string& wav);

// A 144-byte PCBOARD.SYS with the fields the door reads; the rest is spaces.
std::string PcboardSys(const std::string& name, char graphics, const std::string& speed, char port);
// A DORINFO1.DEF as BBS packages write it (CR LF line ends, 13 lines).
std::string DorinfoDef(const std::string& com, const std::string& speed, const std::string& first,
                       const std::string& last, const std::string& graphics);

}  // namespace e2e

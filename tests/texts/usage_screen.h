// The usage screen (PARLANCE /?) line for line, and the hint after a start
// without parameters, as the tests expect them: written once for the unit
// and end-to-end suites. ASCII only, so the lines read the same on the fake
// display and on a terminal.
#pragma once
#include <string>
#include <vector>

namespace parlance::testing {

inline const std::vector<std::string> kUsageScreen = {
    "",
    "To properly run Parlance, you must execute it with the calling line",
    "as follows:",
    "",
    "PARLANCE [parameters]",
    "",
    "Parameters:",
    "",
    "    /C          Loads up the configuration editing mode.",
    "    /An         Specifies ANSI status (n:0=Off,1=On,2=Avatar).",
    "    /Vn         Specifies Avatar 0+ status (n:0=Off,1=On).",
    "    /Pn         Specifies port number (n:1=Com1,2=Com2...).",
    "    /Snnnnn     Specifies modem speed (nnnnn:300,1200,2400...).",
    "    /L          Specifies local test mode.",
    "    /B          Bypasses reason prompt and paging system.",
    "    /Dnnnnnnn   Defines the PATH and FILENAME that will be used for /1 & /2.",
    "    /1          Specifies a PCBOARD.SYS format file to be read.",
    "    /2          Specifies a DORINFO.DEF format file to be read.",
    "    /3          Specifies a DOOR32.SYS format file to be read (/D names it too).",
    "    /Nnnnnnn!   Specifies the User's Name",
    "    --line=SPEC Names the caller's line, as PARLANCE_COM<n> does.",
    "    --node=N    Specifies the BBS's node number.",
    "    --dir=PATH  Runs in that folder (its PARLANCE.CFG and logs).",
    "    --charset=X Caller's charset (X:cp437,utf8,auto).",
};

inline const std::string kTypeForHelp = "  Type \"PARLANCE /?\" For Command Line Parameters!";

}  // namespace parlance::testing

// The terminfo look-up on its own: term.h's capability macros (lines, bell,
// ...) stay out of the files that draw.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "terminal/terminfo_probe.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace parlance {

TerminfoEntry LookUpTerminfo(const std::string& type, int fd) {
  TERMINAL* const current = cur_term;
  int status = 0;
  if (type.empty() || setupterm(type.c_str(), fd, &status) != OK) return TerminfoEntry::kMissing;
  const char* cup = tigetstr("cup");
  const bool addressable = cup && cup != reinterpret_cast<char*>(-1) && !hard_copy && !generic_type;
  // The description loaded for the look-up goes; the current one stays.
  TERMINAL* const probe = cur_term;
  set_curterm(current);
  if (probe != current) del_curterm(probe);
  return addressable ? TerminfoEntry::kUsable : TerminfoEntry::kCannotDraw;
}

}  // namespace parlance

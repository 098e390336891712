/* An emulator's pace: reads a terminal's output from standard input and
 * parses it with libvterm into an 80x25 screen as the bytes come, as a
 * terminal emulator does, until end of file or SIGTERM.
 *   vterm_reader < PTY-MASTER */
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

static volatile sig_atomic_t stop;
static void on_term(int sig) { (void)sig; stop = 1; }

int main(void) {
  struct sigaction sa = {0};
  sa.sa_handler = on_term; /* no SA_RESTART: the read ends on it */
  sigaction(SIGTERM, &sa, NULL);
  VTerm *vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen *screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  char buf[4096];
  while (!stop) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    vterm_input_write(vt, buf, (size_t)n);
    vterm_screen_flush_damage(screen);
  }
  vterm_free(vt);
  return 0;
}

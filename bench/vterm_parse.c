/* The screen rows' reference: libvterm parsing a file as a caller's
 * terminal would, into an 80x25 screen, in 4096-byte writes. Prints the CPU
 * seconds the parse took (the file is read first and not counted).
 *   vterm_parse FILE [REPEAT]   -> best CPU seconds of REPEAT parses */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <vterm.h>

static double cpu_now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vterm_parse FILE [REPEAT]\n");
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char *data = malloc((size_t)size);
  if (!data || fread(data, 1, (size_t)size, f) != (size_t)size) {
    fprintf(stderr, "vterm_parse: cannot read %s\n", argv[1]);
    return 1;
  }
  fclose(f);
  int repeat = argc > 2 ? atoi(argv[2]) : 1;
  double best = -1;
  for (int r = 0; r < repeat; ++r) {
    VTerm *vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0); /* CP437 bytes, one cell each */
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    double t0 = cpu_now();
    for (long at = 0; at < size; at += 4096) {
      size_t n = (size_t)(size - at < 4096 ? size - at : 4096);
      vterm_input_write(vt, data + at, n);
    }
    vterm_screen_flush_damage(screen);
    double t = cpu_now() - t0;
    if (best < 0 || t < best) best = t;
    vterm_free(vt);
  }
  printf("%.6f\n", best);
  free(data);
  return 0;
}

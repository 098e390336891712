/* The start-up reference for the benchmark: what a C program needs to greet
 * a caller. Spawned exactly as the door is, it opens the line the door would
 * (PARLANCE_COM1, a pty slave by path), makes it raw, writes the door's
 * greeting and waits for the caller's first byte.
 *
 *   greeting [ignored door arguments...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static const char kGreeting[] = "\033[0;37;40mParlance 6.1a - Sysop Chat Door\r\n\r\n";

int main(void) {
  const char *path = getenv("PARLANCE_COM1");
  if (!path) {
    fprintf(stderr, "greeting: PARLANCE_COM1 names no line\n");
    return 2;
  }
  int fd = open(path, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    perror(path);
    return 1;
  }
  struct termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  if (write(fd, kGreeting, strlen(kGreeting)) < 0) return 1;
  alarm(60);
  char c;
  return read(fd, &c, 1) == 1 ? 0 : 1;
}

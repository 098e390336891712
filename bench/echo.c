/* The keystroke-echo reference for the benchmark: takes the door's place on
 * the caller's line and sends every byte it reads straight back.
 *
 *   echo tcp HOST PORT     connects, like the door's connect:HOST:PORT line
 *   echo tty PATH          opens a pty slave by path, like the door
 *
 * Ends when the other side closes, or after 60 s whatever happens. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv) {
  int fd = -1;
  if (argc == 4 && strcmp(argv[1], "tcp") == 0) {
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)atoi(argv[3]));
    if (inet_pton(AF_INET, argv[2], &a.sin_addr) != 1) return 2;
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr *)&a, sizeof a) < 0) { perror("connect"); return 1; }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  } else if (argc == 3 && strcmp(argv[1], "tty") == 0) {
    fd = open(argv[2], O_RDWR | O_NOCTTY);
    if (fd < 0) { perror("open"); return 1; }
    struct termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  } else {
    fprintf(stderr, "usage: echo tcp HOST PORT | echo tty PATH\n");
    return 2;
  }
  alarm(60);
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return 0;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(fd, buf + off, (size_t)(n - off));
      if (w <= 0) return 0;
      off += w;
    }
  }
}

/* A delaying Ethernet bridge between two interfaces, for the benchmark: every
 * frame seen arriving on one side is sent out of the other after a fixed
 * delay, both ways, so ARP, data and ACKs all meet the same round trip. It
 * counts the TCP segments carrying payload that go from side A to side B.
 *
 *   relay IFACE_A IFACE_B DELAY_MS
 *
 * Prints "ready" once both sockets are bound; on SIGUSR1 prints
 * "SEGMENTS PAYLOAD_BYTES DROPPED" (totals so far, A to B); exits on SIGTERM,
 * SIGINT or when its standard input closes, so it never outlives the bench. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define SLOTS 16384 /* per direction; a full queue drops (and says so) */
#define FRAME 2048

struct queue {
  unsigned char (*buf)[FRAME];
  int len[SLOTS];
  int64_t due[SLOTS];
  unsigned head, tail; /* head: next to send; tail: next free */
};

static volatile sig_atomic_t report_wanted, stop_wanted;
static void on_usr1(int s) { (void)s; report_wanted = 1; }
static void on_stop(int s) { (void)s; stop_wanted = 1; }

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int open_side(const char *name, int *ifindex) {
  int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(ETH_P_ALL));
  if (fd < 0) { perror("socket"); exit(1); }
  *ifindex = (int)if_nametoindex(name);
  if (!*ifindex) { fprintf(stderr, "relay: no interface %s\n", name); exit(1); }
  struct sockaddr_ll a = {0};
  a.sll_family = AF_PACKET;
  a.sll_protocol = htons(ETH_P_ALL);
  a.sll_ifindex = *ifindex;
  if (bind(fd, (struct sockaddr *)&a, sizeof a) < 0) { perror("bind"); exit(1); }
  /* Our own transmissions on this side must not come back as arrivals. */
  int one = 1;
  setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
  struct packet_mreq m = {0};
  m.mr_ifindex = *ifindex;
  m.mr_type = PACKET_MR_PROMISC;
  setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &m, sizeof m);
  int big = 8 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big);
  return fd;
}

/* Payload length of an IPv4 TCP frame, or 0. */
static int tcp_payload(const unsigned char *f, int n) {
  if (n < 14 + 20 || f[12] != 0x08 || f[13] != 0x00) return 0;
  const unsigned char *ip = f + 14;
  int ihl = (ip[0] & 15) * 4, total = (ip[2] << 8) | ip[3];
  if (ip[9] != 6 || n < 14 + ihl + 20) return 0;
  int doff = (ip[ihl + 12] >> 4) * 4;
  int payload = total - ihl - doff;
  return payload > 0 ? payload : 0;
}

static unsigned long long segments, payload_bytes, dropped;

/* Takes every waiting frame from fd into q; counts A-to-B payload. */
static void take(int fd, struct queue *q, int64_t delay, int count) {
  for (;;) {
    unsigned slot = q->tail % SLOTS;
    struct sockaddr_ll from;
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(fd, q->buf[slot], FRAME, MSG_TRUNC, (struct sockaddr *)&from, &fl);
    if (n < 0) return;
    if (from.sll_pkttype == PACKET_OUTGOING) continue;
    if (n > FRAME) { dropped++; continue; } /* an offloaded giant: setup is wrong */
    if (q->tail - q->head >= SLOTS) { dropped++; continue; }
    if (count) {
      int p = tcp_payload(q->buf[slot], (int)n);
      if (p) { segments++; payload_bytes += (unsigned long long)p; }
    }
    q->len[slot] = (int)n;
    q->due[slot] = now_ns() + delay;
    q->tail++;
  }
}

/* Sends the frames of q that are due; the earliest due time left, or -1. */
static int64_t give(int fd, int ifindex, struct queue *q) {
  int64_t t = now_ns();
  while (q->head != q->tail) {
    unsigned slot = q->head % SLOTS;
    if (q->due[slot] > t) return q->due[slot];
    struct sockaddr_ll to = {0};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = ifindex;
    to.sll_halen = 6;
    memcpy(to.sll_addr, q->buf[slot], 6);
    if (sendto(fd, q->buf[slot], (size_t)q->len[slot], 0, (struct sockaddr *)&to, sizeof to) < 0 &&
        (errno == EAGAIN || errno == ENOBUFS))
      return t + 100000; /* the device is busy: try again shortly */
    q->head++;
  }
  return -1;
}

int main(int argc, char **argv) {
  if (argc != 4) { fprintf(stderr, "usage: relay IFACE_A IFACE_B DELAY_MS\n"); return 2; }
  int64_t delay = (int64_t)(atof(argv[3]) * 1e6);
  int ia, ib;
  int fa = open_side(argv[1], &ia), fb = open_side(argv[2], &ib);
  static struct queue ab, ba;
  ab.buf = malloc((size_t)SLOTS * FRAME);
  ba.buf = malloc((size_t)SLOTS * FRAME);
  if (!ab.buf || !ba.buf) { fprintf(stderr, "relay: out of memory\n"); return 1; }

  struct sigaction sa = {0};
  sa.sa_handler = on_usr1;
  sigaction(SIGUSR1, &sa, NULL);
  sa.sa_handler = on_stop;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  signal(SIGPIPE, SIG_IGN);
  /* The signals are let in only inside ppoll, so none slips in between the
     check of its flag and the wait. */
  sigset_t blocked, open_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &open_mask);
  printf("ready\n");
  fflush(stdout);

  while (!stop_wanted) {
    if (report_wanted) {
      report_wanted = 0;
      printf("%llu %llu %llu\n", segments, payload_bytes, dropped);
      fflush(stdout);
    }
    int64_t next_a = give(fb, ib, &ab), next_b = give(fa, ia, &ba);
    int64_t next = next_a < 0 ? next_b : (next_b < 0 ? next_a : (next_a < next_b ? next_a : next_b));
    struct timespec wait = {1, 0}; /* wake now and then to see stdin and signals */
    if (next >= 0) {
      int64_t left = next - now_ns();
      if (left < 0) left = 0;
      wait.tv_sec = left / 1000000000;
      wait.tv_nsec = left % 1000000000;
    }
    struct pollfd p[3] = {{fa, POLLIN, 0}, {fb, POLLIN, 0}, {0, POLLIN, 0}};
    int r = ppoll(p, 3, &wait, &open_mask);
    if (r < 0) continue; /* a signal */
    if (p[2].revents) {
      char c[64];
      if (read(0, c, sizeof c) <= 0) break; /* the bench is gone */
    }
    if (p[0].revents & POLLIN) take(fa, &ab, delay, 1);
    if (p[1].revents & POLLIN) take(fb, &ba, delay, 0);
  }
  return 0;
}

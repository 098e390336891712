#!/usr/bin/env python3
"""The door's output benchmark: screens over a delayed TCP line and to a pty,
the same screen in local mode, and keystroke echo, each beside a reference
program on the same transport. Run through bench/run.sh (it builds the C
helpers and installs socat and ethtool); needs root for the namespaces.
"""
import argparse
import contextlib
import ctypes
import fcntl
import os
import re
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

NS_DOOR, NS_CALLER = "plbench-door", "plbench-caller"
# Root-side veth ends (the relay bridges these) and their namespace peers.
ROOT_DOOR, ROOT_CALLER = "plb-door", "plb-caller"
IN_DOOR, IN_CALLER = "plb-d0", "plb-c0"
DOOR_IP, CALLER_IP = "10.77.0.1", "10.77.0.2"

MARKER = b"<<PLBENCH-END-OF-SCREEN>>"
GREETING = b"Parlance 6.1a - Sysop Chat Door\r\n\r\n"  # as bench/greeting.c writes it
PROMPT = b"Reason For Chatting? "
FIELD_DRAWN = re.compile(rb"\x1b\[\d+D")  # the reason field, cursor back at its start
DOOR_ERASE = b"\x08\xb0\x08"  # the line editor's answer to a backspace
CTRL_K, ESC = b"\x0b", b"\x1b"
MSS = 1448  # payload of a full segment on a 1500-byte link with timestamps

CLONE_NEWNET = 0x40000000
libc = ctypes.CDLL(None, use_errno=True)

children = []  # every process we start, ended by pid on the way out


class BenchError(Exception):
    pass


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def sh(*argv, check=True):
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30)
    if check and r.returncode != 0:
        raise BenchError(f"{' '.join(argv)}: {r.stdout.strip()}")
    return r.stdout


# ---------------------------------------------------------------- namespaces

def teardown_net():
    for ns in (NS_DOOR, NS_CALLER):
        sh("ip", "netns", "del", ns, check=False)
    for dev in (ROOT_DOOR, ROOT_CALLER):
        sh("ip", "link", "del", dev, check=False)


def setup_net():
    """Two namespaces, each joined to the root one by a veth pair, with every
    offload off so each frame is one real segment with its own checksum."""
    teardown_net()
    for ns, root_end, inner, ip in ((NS_DOOR, ROOT_DOOR, IN_DOOR, DOOR_IP),
                                    (NS_CALLER, ROOT_CALLER, IN_CALLER, CALLER_IP)):
        sh("ip", "netns", "add", ns)
        sh("ip", "link", "add", root_end, "type", "veth", "peer", "name", inner, "netns", ns)
        with open(f"/proc/sys/net/ipv6/conf/{root_end}/disable_ipv6", "w") as f:
            f.write("1")
        sh("ethtool", "-K", root_end, "tso", "off", "gso", "off", "gro", "off", "tx", "off", check=False)
        sh("ip", "link", "set", root_end, "up", "promisc", "on")
        nx = ("ip", "netns", "exec", ns)
        sh(*nx, "sysctl", "-q", "-w", "net.ipv6.conf.all.disable_ipv6=1")
        # No remembered ssthresh or RTT from one trial to the next.
        sh(*nx, "sysctl", "-q", "-w", "net.ipv4.tcp_no_metrics_save=1")
        sh(*nx, "ethtool", "-K", inner, "tso", "off", "gso", "off", "gro", "off", "tx", "off")
        sh("ip", "-n", ns, "addr", "add", f"{ip}/24", "dev", inner)
        sh("ip", "-n", ns, "link", "set", "lo", "up")
        sh("ip", "-n", ns, "link", "set", inner, "up")
    # Fixed neighbours: no ARP through the delay in the middle of a trial.
    mac = {ns: sh("ip", "netns", "exec", ns, "cat", f"/sys/class/net/{dev}/address").strip()
           for ns, dev in ((NS_DOOR, IN_DOOR), (NS_CALLER, IN_CALLER))}
    sh("ip", "-n", NS_DOOR, "neigh", "replace", CALLER_IP, "lladdr", mac[NS_CALLER], "dev", IN_DOOR, "nud", "permanent")
    sh("ip", "-n", NS_CALLER, "neigh", "replace", DOOR_IP, "lladdr", mac[NS_DOOR], "dev", IN_CALLER, "nud", "permanent")


@contextlib.contextmanager
def in_netns(name):
    """This thread in namespace name for the block; sockets made there stay there."""
    home = os.open("/proc/self/ns/net", os.O_RDONLY)
    target = os.open(f"/run/netns/{name}", os.O_RDONLY)
    try:
        if libc.setns(target, CLONE_NEWNET) != 0:
            raise BenchError(f"setns {name}: {os.strerror(ctypes.get_errno())}")
        yield
    finally:
        libc.setns(home, CLONE_NEWNET)
        os.close(home)
        os.close(target)


def listen(host, ns=None):
    with in_netns(ns) if ns else contextlib.nullcontext():
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, 0))
        s.listen(1)
    return s


def accept(lsock, deadline, watch=()):
    """The one connection, or BenchError at the deadline; watch: fds to drain meanwhile."""
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise BenchError("no connection came")
        r, _, _ = select_fds([lsock.fileno(), *watch], left)
        for fd in r:
            if fd != lsock.fileno():
                drain(fd)
        if lsock.fileno() in r:
            conn, _ = lsock.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            lsock.close()
            return conn


def select_fds(fds, timeout):
    return select.select(fds, [], [], max(0.0, timeout))


def drain(fd):
    try:
        return os.read(fd, 1 << 16)
    except OSError:
        return b""


def screen_bytes(stream):
    """The terminal bytes in what a door sent a console client: each message
    is a type byte, a 16-bit length and the payload; b"D" carries the screen."""
    total, at = 0, 0
    while at + 3 <= len(stream):
        length = stream[at + 1] << 8 | stream[at + 2]
        total += length if stream[at:at + 1] == b"D" else 0
        at += 3 + length
    return total


# ---------------------------------------------------------------- the relay

class Relay:
    def __init__(self, binary, delay_ms):
        self.p = subprocess.Popen([binary, ROOT_DOOR, ROOT_CALLER, str(delay_ms)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        children.append(self.p)
        self.buf = b""
        if self._line(10) != "ready":
            raise BenchError("the relay did not start")

    def _line(self, timeout):
        deadline = time.monotonic() + timeout
        fd = self.p.stdout.fileno()
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not select_fds([fd], left)[0]:
                raise BenchError("the relay did not answer")
            chunk = os.read(fd, 4096)
            if not chunk:
                raise BenchError("the relay ended")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line.decode().strip()

    def counters(self):
        """(segments with payload, payload bytes, frames dropped), door side to caller side."""
        self.p.send_signal(signal.SIGUSR1)
        return tuple(int(x) for x in self._line(5).split())


# ---------------------------------------------------------------- the caller's end

class Line:
    """The caller's end of a line (socket or pty master), read into one buffer
    while other fds (the operator's console) are kept drained."""

    def __init__(self, fd, drains=()):
        self.fd, self.drains, self.buf, self.eof = fd, list(drains), bytearray(), False

    def pump(self, timeout):
        fds = ([] if self.eof else [self.fd]) + self.drains
        if not fds:
            return
        r, _, _ = select_fds(fds, timeout)
        for fd in r:
            if fd == self.fd:
                try:
                    chunk = os.read(fd, 1 << 18)
                except OSError:
                    chunk = b""
                if chunk:
                    self.buf += chunk
                else:
                    self.eof = True
            elif not drain(fd):
                self.drains.remove(fd)

    def wait_for(self, what, start, deadline, label):
        """Index just past the first match of what (bytes or regex) at or after start."""
        pos = start
        while True:
            if isinstance(what, bytes):
                i = self.buf.find(what, pos)
                if i >= 0:
                    return i + len(what)
                pos = max(start, len(self.buf) - len(what) + 1)
            else:
                m = what.search(self.buf, pos)
                if m:
                    return m.end()
            left = deadline - time.monotonic()
            if left <= 0 or self.eof:
                why = "the line closed" if self.eof else "not seen in time"
                raise BenchError(f"waiting for {label}: {why}; last bytes {bytes(self.buf[-300:])!r}")
            self.pump(left)

    def send(self, data):
        os.write(self.fd, data)


def raw_pty():
    """A pty pair with the slave raw (no echo of its own, no CR/LF changes)."""
    m, s = os.openpty()
    tty.setraw(s)
    return m, s


# ---------------------------------------------------------------- the door

class Door:
    def __init__(self, binary, workdir, com1=None, netns=None, local=False, args=None):
        self.con, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, PARLANCE_SOUND="none", TERM="xterm")
        env.pop("NO_COLOR", None)
        argv = [binary] + (["/L"] if local else ["/P1"]) + (args or ["/A1", "/S38400"]) + ["/NBench", "Caller!"]
        if com1:
            env["PARLANCE_COM1"] = com1
        if netns:
            argv = ["ip", "netns", "exec", netns] + argv  # execs the door: same pid
        self.p = subprocess.Popen(argv, cwd=workdir, env=env, stdin=slave, stdout=slave, stderr=slave,
                                  start_new_session=True,
                                  preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        children.append(self.p)
        os.close(slave)
        self.pidfd = os.pidfd_open(self.p.pid)
        self.rusage = None

    def cpu_now(self):
        """Seconds on a CPU so far, every thread's, from the scheduler's
        nanosecond count (/proc/PID/task/*/schedstat)."""
        total = 0
        for task in os.listdir(f"/proc/{self.p.pid}/task"):
            with contextlib.suppress(OSError), open(f"/proc/{self.p.pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        return total / 1e9

    def wait_exit(self, timeout, line=None):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.p.kill()
                raise BenchError("the door did not end")
            fds = [self.pidfd, self.con] + ([line.fd] if line and not line.eof else [])
            r, _, _ = select_fds(fds, left)
            if self.con in r:
                drain(self.con)
            if line and line.fd in r:
                line.pump(0)
            if self.pidfd in r:
                _, status, self.rusage = os.wait4(self.p.pid, 0)
                self.p.returncode = os.waitstatus_to_exitcode(status)
                os.close(self.pidfd)
                os.close(self.con)
                return self.p.returncode

    def cpu_total(self):
        return self.rusage.ru_utime + self.rusage.ru_stime


def make_screen(size):
    """An ANSI screen of exactly size bytes ending in MARKER: coloured lines
    of text and CP437 blocks; Ctrl-E first turns the More pauses off."""
    out = bytearray(b"\x05")
    n = 0
    while True:
        fg = 31 + n % 7
        text = (b"\xdb\xb2\xb1\xb0 Parlance benchmark line %06d " % n) + bytes([0xc4]) * 40
        line = b"\x1b[1;%d;40m" % fg + text[:72] + b"\x1b[0m\r\n"
        if len(out) + len(line) + len(MARKER) + 2 > size:
            break
        out += line
        n += 1
    out += b" " * (size - len(out) - len(MARKER) - 2) + b"\r\n" + MARKER
    assert len(out) == size
    return bytes(out)


class Bench:
    def __init__(self, args):
        self.a = args
        self.root = tempfile.mkdtemp(prefix="plbench.")
        self.screens = {}
        self.raw = []  # (case, side, trial, figures)
        self.rtts = {}  # (case, side): every keystroke's round trip, all runs

    def screen_file(self, size):
        if size not in self.screens:
            path = os.path.join(self.root, f"screen-{size}.ans")
            with open(path, "wb") as f:
                f.write(make_screen(size))
            self.screens[size] = path
        return self.screens[size]

    def workdir(self, size):
        d = tempfile.mkdtemp(dir=self.root, prefix="door.")
        shutil.copy(self.screen_file(size), os.path.join(d, "PAGE.ANS"))
        # A tune of short pauses: Ctrl-K ends the page within a tenth of a second.
        with open(os.path.join(d, "PAGE.RA"), "w") as f:
            f.write("WAIT 10\r\n" * 3000)
        return d

    def record(self, case, side, trial, **fig):
        self.raw.append((case, side, trial, fig))
        log(f"  {case} | {side} #{trial}: " + ", ".join(f"{k}={v:.6g}" if isinstance(v, float) else f"{k}={v}"
                                                      for k, v in fig.items()))

    # -- a door run up to the reason field
    def door_to_field(self, door, line):
        deadline = time.monotonic() + 20
        at = line.wait_for(PROMPT, 0, deadline, "the reason prompt")
        return line.wait_for(FIELD_DRAWN, at, deadline, "the reason field")

    def door_screen(self, line, door, at, relay=None):
        """Types a reason; time and CPU from the Enter to the screen's last byte."""
        line.send(b"bench")
        at = line.wait_for(b"bench", at, time.monotonic() + 10, "the reason's echo")
        before = relay.counters() if relay else None
        cpu0 = door.cpu_now()
        t0 = time.perf_counter()
        line.send(b"\r")
        at = line.wait_for(MARKER, at, time.monotonic() + self.a.screen_timeout, "the end of the screen")
        t1 = time.perf_counter()
        cpu1 = door.cpu_now()
        after = relay.counters() if relay else None
        line.send(CTRL_K)
        door.wait_exit(60, line)
        fig = dict(wall=t1 - t0, cpu=cpu1 - cpu0, cpu_run=door.cpu_total())
        if relay:
            fig.update(segments=after[0] - before[0], payload=after[1] - before[1], dropped=after[2] - before[2])
        return fig

    # -- screens over TCP through the delaying relay
    def tcp_screen(self, relay, size, trial):
        case = f"{size_name(size)} screen, TCP, {2 * self.a.delay_ms:g} ms RTT"
        lsock = listen(CALLER_IP, NS_CALLER)
        port = lsock.getsockname()[1]
        door = Door(self.a.door, self.workdir(size), f"connect:{CALLER_IP}:{port}", NS_DOOR)
        conn = accept(lsock, time.monotonic() + 20, [door.con])
        line = Line(conn.fileno(), [door.con])
        try:
            at = self.door_to_field(door, line)
            self.record(case, "door", trial, **self.door_screen(line, door, at, relay))
        finally:
            conn.close()

        # The reference: the same file over the same path, sent when the caller asks.
        lsock = listen(CALLER_IP, NS_CALLER)
        port = lsock.getsockname()[1]
        path = self.screen_file(size)
        if self.a.socat:
            sender = [self.a.socat, f"TCP:{CALLER_IP}:{port}", f"SYSTEM:head -c1 >/dev/null; exec cat {path}"]
        else:
            sender = [sys.executable, "-c",
                      "import socket,sys;s=socket.create_connection((sys.argv[1],int(sys.argv[2])));"
                      "s.recv(1);s.sendall(open(sys.argv[3],'rb').read());s.shutdown(1);s.recv(1)",
                      CALLER_IP, str(port), path]
        p = subprocess.Popen(["ip", "netns", "exec", NS_DOOR] + sender)
        children.append(p)
        conn = accept(lsock, time.monotonic() + 20)
        line = Line(conn.fileno())
        try:
            before = relay.counters()
            t0 = time.perf_counter()
            line.send(b"\r")
            line.wait_for(MARKER, 0, time.monotonic() + 60, "the reference's last byte")
            t1 = time.perf_counter()
            after = relay.counters()
        finally:
            conn.close()
        p.wait(10)
        self.record(case, self.ref_name(), trial, wall=t1 - t0, segments=after[0] - before[0],
                    payload=after[1] - before[1], dropped=after[2] - before[2])

    def ref_name(self):
        return "socat" if self.a.socat else "python sendall"

    def vterm_parse(self, size):
        """libvterm's CPU seconds to parse the screen (best of three parses)."""
        out = subprocess.run([self.a.vterm_parse, self.screen_file(size), "3"], stdout=subprocess.PIPE,
                             text=True, timeout=60, check=True).stdout
        return float(out.strip())

    # -- a screen to a pty caller
    def pty_screen(self, size, trial):
        case = f"{size_name(size)} screen, pty"
        m, s = raw_pty()
        try:
            door = Door(self.a.door, self.workdir(size), os.ttyname(s))
            line = Line(m, [door.con])
            at = self.door_to_field(door, line)
            self.record(case, "door", trial, **self.door_screen(line, door, at))
        finally:
            os.close(m)
            os.close(s)

        m, s = raw_pty()
        try:
            line = Line(m)
            t0 = time.perf_counter()
            with open(os.ttyname(s), "wb") as out:
                p = subprocess.Popen(["cat", self.screen_file(size)], stdout=out)
            children.append(p)
            line.wait_for(MARKER, 0, time.monotonic() + 60, "cat's last byte")
            t1 = time.perf_counter()
            _, _, ru = os.wait4(p.pid, 0)
            p.returncode = 0
        finally:
            os.close(m)
            os.close(s)
        self.record(case, "cat", trial, wall=t1 - t0, cpu_run=ru.ru_utime + ru.ru_stime)
        self.record(case, "libvterm", trial, cpu=self.vterm_parse(size))

    # -- the same screen with no caller's line
    def local_screen(self, size, trial):
        case = f"{size_name(size)} screen, local mode"
        door = Door(self.a.door, self.workdir(size), local=True)
        line = Line(door.con)  # the operator's console is the only screen
        deadline = time.monotonic() + 20
        line.wait_for(PROMPT[:-1], 0, deadline, "the reason prompt")
        line.send(b"bench")
        at = line.wait_for(b"bench", 0, deadline, "the reason's echo")
        cpu0 = door.cpu_now()
        t0 = time.perf_counter()
        line.send(b"\r")
        # Drawn on the local screen right after the paging text.
        line.wait_for(b"Being Paged", at, time.monotonic() + self.a.screen_timeout, "the operator's notice")
        t1 = time.perf_counter()
        cpu1 = door.cpu_now()
        line.send(CTRL_K)
        door.wait_exit(60, None)
        self.record(case, "door", trial, wall=t1 - t0, cpu=cpu1 - cpu0, cpu_run=door.cpu_total())
        self.record(case, "libvterm", trial, cpu=self.vterm_parse(size))

    # -- exec to greeting
    def startup_case(self, trial):
        """The door and greeting.c spawned alike, in turn, on pty lines: the
        time from the spawn to the greeting's last byte on the caller's side.
        The door's folder holds its configuration from a first run."""
        case = "exec to greeting, pty"
        workdir = self.workdir(64)
        self.greet_once(self.a.door, workdir)  # writes the default configuration
        for _ in range(self.a.starts):
            for side, binary in (("door", self.a.door), ("C greeting", self.a.greeting)):
                self.record(case, side, trial, wall=self.greet_once(binary, workdir))

    @staticmethod
    def greet_once(binary, workdir):
        m, s = raw_pty()
        try:
            line = Line(m)
            t0 = time.perf_counter()
            door = Door(binary, workdir, os.ttyname(s))
            line.drains.append(door.con)
            line.wait_for(GREETING, 0, time.monotonic() + 20, "the greeting")
            wall = time.perf_counter() - t0
            line.send(ESC)  # an empty reason ends the door; any byte ends greeting.c
            door.wait_exit(30, line)
            return wall
        finally:
            os.close(m)
            os.close(s)

    # -- keystroke echo
    @staticmethod
    def keystroke(line, erase, at):
        """One typed character's round trip; a backspace after it keeps the field empty."""
        deadline = time.monotonic() + 5
        t0 = time.perf_counter()
        line.send(b"x")
        at = line.wait_for(b"x", at, deadline, "a keystroke's echo")
        rtt = time.perf_counter() - t0
        line.send(b"\x08")
        return rtt, line.wait_for(erase, at, deadline, "a backspace's echo")

    def echo_case(self, transport, trial):
        """The door at its reason prompt and the C echo peer on the same kind of
        line, both up at once and typed to in turn, so both meet the same load."""
        case = f"keystroke echo, {transport}"
        closers = []
        try:
            if transport == "pty":
                m, s = raw_pty()
                closers += [lambda: os.close(m), lambda: os.close(s)]
                door = Door(self.a.door, self.workdir(64), os.ttyname(s))
                door_fd = m
                m2, s2 = raw_pty()
                closers += [lambda: os.close(m2), lambda: os.close(s2)]
                p = subprocess.Popen([self.a.echo, "tty", os.ttyname(s2)])
                children.append(p)
                ref_fd = m2
            else:
                lsock = listen("127.0.0.1")
                door = Door(self.a.door, self.workdir(64), f"connect:127.0.0.1:{lsock.getsockname()[1]}")
                conn = accept(lsock, time.monotonic() + 20, [door.con])
                closers.append(conn.close)
                door_fd = conn.fileno()
                lsock = listen("127.0.0.1")
                p = subprocess.Popen([self.a.echo, "tcp", "127.0.0.1", str(lsock.getsockname()[1])])
                children.append(p)
                conn2 = accept(lsock, time.monotonic() + 20, [door.con])
                closers.append(conn2.close)
                ref_fd = conn2.fileno()
            # The operator's terminal is read by a program of its own, as a
            # terminal emulator reads it, not by the caller timing its echo.
            reader = subprocess.Popen(["cat"], stdin=door.con, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            children.append(reader)
            closers.insert(0, reader.kill)
            door_line = Line(door_fd)
            ref_line = Line(ref_fd)
            door_at = self.door_to_field(door, door_line)
            # The peer is open and raw once a byte comes back.
            ref_line.send(b"!")
            ref_at = ref_line.wait_for(b"!", 0, time.monotonic() + 10, "the echo peer")
            door_rtts, ref_rtts = [], []
            while len(door_rtts) < self.a.keys:
                # In blocks, so each side's keys follow one another as a caller's do.
                block = min(self.a.echo_block, self.a.keys - len(door_rtts))
                for _ in range(block):
                    rtt, door_at = self.keystroke(door_line, DOOR_ERASE, door_at)
                    door_rtts.append(rtt)
                for _ in range(block):
                    rtt, ref_at = self.keystroke(ref_line, b"\x08", ref_at)
                    ref_rtts.append(rtt)
            door_line.send(ESC)  # an empty reason: the page is cancelled and the door ends
            door.wait_exit(60, door_line)
        finally:
            for close in closers:
                close()
        p.kill()
        p.wait(5)
        for side, rtts in (("door", door_rtts), ("C echo", ref_rtts)):
            self.record(case, side, trial, **summary(rtts))
            self.rtts.setdefault((case, side), []).extend(rtts)

    # -- system calls per keystroke in the chat
    def traced_keys(self, pid, line, erase_each, at):
        """Keystrokes typed while strace -c counts pid's system calls: the
        calls per keystroke and the commonest calls."""
        out = os.path.join(self.root, f"strace-{pid}.txt")
        st = subprocess.Popen([self.a.strace, "-c", "-f", "-o", out, "-p", str(pid)],
                              stderr=subprocess.PIPE)
        children.append(st)
        # strace says so on standard error once it is attached.
        got, deadline = b"", time.monotonic() + 10
        while b"attached" not in got:
            r, _, _ = select_fds([st.stderr.fileno()], deadline - time.monotonic())
            if not r:
                raise BenchError("strace did not attach")
            got += os.read(st.stderr.fileno(), 4096)
            line.pump(0)
        time.sleep(0.2)  # what the attach itself wakes settles before counting
        line.pump(0)
        at = len(line.buf)
        for _ in range(self.a.trace_keys):
            at0 = len(line.buf)
            line.send(b"x")
            at = line.wait_for(b"x", at0, time.monotonic() + 5, "a traced keystroke's echo")
        st.send_signal(signal.SIGINT)
        st.wait(10)
        calls = {}
        with open(out) as f:
            for row in f:
                parts = row.split()
                if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                    calls[parts[-1]] = int(parts[3])
        total = sum(calls.values())
        top = ", ".join(f"{name} {n / self.a.trace_keys:.2g}" for name, n in
                        sorted(calls.items(), key=lambda kv: -kv[1])[:4])
        return total / self.a.trace_keys, top

    def syscall_case(self, trial):
        """The split-screen chat on a pty (ANSI), the caller typing alone, and
        echo.c on a pty of its own, each counted by strace -c. The door runs
        twice: with the operator's terminal (whose picture is redrawn for
        every key) and headless, no terminal and no viewer attached."""
        case = "system calls per chat keystroke, pty"
        for side in ("door, headless", "door + operator's terminal"):
            m, s = raw_pty()
            try:
                args = ["/A1", "/S38400", "/B"]
                if side == "door, headless":
                    env = dict(os.environ, PARLANCE_SOUND="none", TERM="xterm", PARLANCE_COM1=os.ttyname(s))
                    proc = subprocess.Popen([self.a.door, "/P1", *args, "/NBench", "Caller!"],
                                            cwd=self.workdir(64), env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
                    children.append(proc)
                    line, door = Line(m), None
                else:
                    door = Door(self.a.door, self.workdir(64), os.ttyname(s), args=args)
                    proc, line = door.p, Line(m, [door.con])
                line.wait_for(b"Remote User: ", 0, time.monotonic() + 20, "the chat")
                # The typist's first key costs a colour code; the counted ones do not.
                line.send(b"\r")
                line.send(b"y")
                at = line.wait_for(b"y", 0, time.monotonic() + 5, "the first echo")
                per_key, top = self.traced_keys(proc.pid, line, None, at)
                self.record(case, side, trial, calls=per_key, top=top)
                if door:
                    os.write(door.con, ESC)  # the operator's Esc ends the chat
                    door.wait_exit(30, line)
                else:
                    proc.terminate()  # ends any state within a second
                    proc.wait(10)
            finally:
                os.close(m)
                os.close(s)

        m, s = raw_pty()
        try:
            p = subprocess.Popen([self.a.echo, "tty", os.ttyname(s)])
            children.append(p)
            ref = Line(m)
            ref.send(b"!")
            ref.wait_for(b"!", 0, time.monotonic() + 10, "the echo peer")
            per_key, top = self.traced_keys(p.pid, ref, None, len(ref.buf))
            self.record(case, "C echo", trial, calls=per_key, top=top)
            p.kill()
            p.wait(5)
        finally:
            os.close(m)
            os.close(s)

    def rtt_check(self):
        """A TCP handshake across the relay: one round trip, as the door's TCP sees it."""
        lsock = listen(DOOR_IP, NS_DOOR)
        with in_netns(NS_CALLER):
            c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        t0 = time.perf_counter()
        c.settimeout(5)
        c.connect(lsock.getsockname())
        rtt = time.perf_counter() - t0
        c.close()
        lsock.close()
        return rtt


def size_name(n):
    return f"{n // 1048576} MB" if n >= 1048576 else f"{n // 1024} KB"


def summary(rtts):
    q = statistics.quantiles(rtts, n=10)
    return dict(median_us=statistics.median(rtts) * 1e6, p90_us=q[8] * 1e6, n=len(rtts))


def med(bench, case, side, key):
    vals = [f[key] for c, s, _, f in bench.raw if c == case and s == side and key in f]
    return statistics.median(vals) if vals else None


def fmt_s(v):
    return "—" if v is None else f"{v:.3f} s"


def report(b, sizes_tcp, size_pty, ran):
    rows, goals = [], []
    ref = b.ref_name()
    if "tcp" in ran:
        for size in sizes_tcp:
            case = f"{size_name(size)} screen, TCP, {2 * b.a.delay_ms:g} ms RTT"
            dw, ds = med(b, case, "door", "wall"), med(b, case, "door", "segments")
            rw, rs = med(b, case, ref, "wall"), med(b, case, ref, "segments")
            if dw is None or rw is None:
                continue
            rows.append((case, f"{dw:.3f} s, {ds:,.0f} segments", f"{ref} {rw:.3f} s, {rs:,.0f} segments",
                         f"{dw / rw:.1f}× time, {ds / max(rs, 1):.0f}× segments"))
            limit = 2 * size / MSS
            goals.append((f"{case}: time ≤ 1.5× {ref}", f"{dw / rw:.2f}×", dw <= 1.5 * rw))
            goals.append((f"{case}: segments ≤ 2 × bytes / {MSS} = {limit:.1f}", f"{ds:,.0f}", ds <= limit))
    if "pty" in ran:
        case = f"{size_name(size_pty)} screen, pty"
        dw, dc = med(b, case, "door", "wall"), med(b, case, "door", "cpu")
        rw, rc = med(b, case, "cat", "wall"), med(b, case, "cat", "cpu_run")
        vc = med(b, case, "libvterm", "cpu")
        if dw is not None and rw is not None:
            rows.append((case, f"{dw:.3f} s wall, {dc:.3f} s CPU", f"cat {rw:.3f} s wall, {rc:.3f} s CPU",
                         f"{dw / rw:.1f}× wall, {dc / max(rc, 0.001):.1f}× CPU"))
            rows.append((f"{case}, CPU", f"{dc:.4f} s", f"libvterm parse {vc:.4f} s", f"{dc / vc:.2f}×"))
            goals.append((f"{case}: door CPU ≤ 1.5× libvterm's parse", f"{dc / vc:.2f}×", dc <= 1.5 * vc))
    if "local" in ran:
        case = f"{size_name(size_pty)} screen, local mode"
        dw, dc = med(b, case, "door", "wall"), med(b, case, "door", "cpu")
        vc = med(b, case, "libvterm", "cpu")
        if dw is not None:
            rows.append((case, f"{dw:.3f} s wall, {dc:.4f} s CPU", f"libvterm parse {vc:.4f} s",
                         f"{dc / vc:.2f}× CPU"))
            goals.append((f"{case}: door CPU ≤ 1.5× libvterm's parse", f"{dc / vc:.2f}×", dc <= 1.5 * vc))
    if "echo" in ran:
        for transport in ("pty", "TCP loopback"):
            case = f"keystroke echo, {transport}"
            if (case, "door") not in b.rtts or (case, "C echo") not in b.rtts:
                continue
            door_all, ref_all = summary(b.rtts[case, "door"]), summary(b.rtts[case, "C echo"])
            dm, dp = door_all["median_us"], door_all["p90_us"]
            rm, rp = ref_all["median_us"], ref_all["p90_us"]
            rows.append((case, f"median {dm:.0f} µs, p90 {dp:.0f} µs", f"C echo median {rm:.0f} µs, p90 {rp:.0f} µs",
                         f"{dm / rm:.1f}× median"))
            goals.append((f"{case}: median ≤ 1.2× C echo", f"{dm / rm:.2f}×", dm <= 1.2 * rm))
    if "syscalls" in ran:
        case = "system calls per chat keystroke, pty"
        ref_calls = med(b, case, "C echo", "calls")
        for side in ("door, headless", "door + operator's terminal"):
            v = med(b, case, side, "calls")
            if v is None:
                continue
            top = [f["top"] for c, s_, _, f in b.raw if c == case and s_ == side][-1]
            rows.append((f"{case} ({side.split(', ')[-1] if ',' in side else 'operator terminal'})",
                         f"{v:.2f} ({top})", f"C echo {ref_calls:.2f}", f"{v / ref_calls:.1f}×"))
        v = med(b, case, "door, headless", "calls")
        if v is not None:
            goals.append((f"{case}, no terminal or viewer: ≤ 3", f"{v:.2f}", v <= 3.005))
    if "startup" in ran:
        case = "exec to greeting, pty"
        dw, rw = med(b, case, "door", "wall"), med(b, case, "C greeting", "wall")
        if dw is not None and rw is not None:
            rows.append((case, f"median {dw * 1000:.2f} ms", f"C greeting median {rw * 1000:.2f} ms",
                         f"{dw / rw:.2f}×"))
            goals.append((f"{case}: median ≤ 1.2× the C greeting", f"{dw / rw:.2f}×", dw <= 1.2 * rw))

    print()
    print(f"Door: {b.a.door}")
    print(f"Machine: {os.cpu_count()} CPUs, kernel {os.uname().release}; "
          f"screens: medians of {b.a.repeat} runs; echo: {b.a.keys} keystrokes a run, all runs pooled")
    if "tcp" in ran:
        print(f"TCP reference sender: {ref}; round trip through the relay measured at "
              f"{b.measured_rtt * 1000:.1f} ms (TCP handshake)")
    print()
    table(("Screen", "Door", "Reference", "Ratio"), rows)
    print()
    table(("Goal", "Now", "Met"), [(g, v, "yes" if ok else "NO") for g, v, ok in goals])
    lost = sum(f.get("dropped", 0) for _, _, _, f in b.raw)
    if lost:
        print(f"WARNING: the relay dropped {lost} frames; the TCP figures are not to be trusted")
    print()
    print("Raw figures (wall and cpu in s: cpu is the door's between Enter and the last byte, cpu_run its whole run):")
    for case, side, trial, fig in b.raw:
        print(f"  {case} | {side} #{trial}: " +
              ", ".join(f"{k}={v:.6g}" if isinstance(v, float) else f"{k}={v}" for k, v in fig.items()))


def table(head, rows):
    w = [max(len(str(r[i])) for r in (head, *rows)) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w[i]) for i, c in enumerate(r)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (x + 2) for x in w) + "|")
    for r in rows:
        print(line(r))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--door", required=True)
    ap.add_argument("--relay", required=True, help="the compiled relay.c")
    ap.add_argument("--echo", required=True, help="the compiled echo.c")
    ap.add_argument("--greeting", required=True, help="the compiled greeting.c")
    ap.add_argument("--vterm-parse", required=True, help="the compiled vterm_parse.c")
    ap.add_argument("--starts", type=int, default=20, help="spawns of each side per start-up run")
    ap.add_argument("--socat", default=shutil.which("socat"))
    ap.add_argument("--repeat", type=int, default=3, help="runs of each screen case")
    ap.add_argument("--keys", type=int, default=200, help="keystrokes per echo case")
    ap.add_argument("--echo-block", type=int, default=1,
                    help="keystrokes to one side before turning to the other")
    ap.add_argument("--delay-ms", type=float, default=25, help="one-way delay of the relay")
    ap.add_argument("--tcp-sizes", default="4096,102400")
    ap.add_argument("--pty-size", type=int, default=1048576)
    ap.add_argument("--screen-timeout", type=float, default=300)
    ap.add_argument("--cases", default="tcp,pty,local,echo,syscalls,startup")
    ap.add_argument("--strace", default=shutil.which("strace") or "strace")
    ap.add_argument("--trace-keys", type=int, default=200, help="keystrokes counted by strace")
    a = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("bench: needs root (network namespaces)")
    cases = a.cases.split(",")
    sizes_tcp = [int(x) for x in a.tcp_sizes.split(",")]

    def on_signal(sig, _frame):
        raise KeyboardInterrupt(f"signal {sig}")
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    b = Bench(a)
    relay = None
    try:
        if "tcp" in cases:
            setup_net()
            relay = Relay(a.relay, a.delay_ms)
            b.measured_rtt = b.rtt_check()
            log(f"round trip through the relay: {b.measured_rtt * 1000:.1f} ms")
        for trial in range(1, a.repeat + 1):
            if "tcp" in cases:
                for size in sizes_tcp:
                    b.tcp_screen(relay, size, trial)
            if "pty" in cases:
                b.pty_screen(a.pty_size, trial)
            if "local" in cases:
                b.local_screen(a.pty_size, trial)
            if "echo" in cases:
                b.echo_case("pty", trial)
                b.echo_case("TCP loopback", trial)
            if "syscalls" in cases:
                b.syscall_case(trial)
            if "startup" in cases:
                b.startup_case(trial)
        report(b, sizes_tcp, a.pty_size, cases)
    except BenchError as e:
        sys.exit(f"bench: {e}")
    except KeyboardInterrupt:
        log("bench: interrupted; cleaning up")
        sys.exit(130)
    finally:
        for p in children:
            if p.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(p.pid, signal.SIGKILL)
                with contextlib.suppress(Exception):
                    p.wait(5)
        if "tcp" in cases:
            teardown_net()
        shutil.rmtree(b.root, ignore_errors=True)


if __name__ == "__main__":
    main()

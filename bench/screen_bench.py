#!/usr/bin/env python3
"""The operator's screen beside the caller, measured in one run (no root):

- a 1 MB screen to a pty caller, cursor- and colour-heavy ANSI art (random
  SGR, absolute and relative moves, erase-line; generated from a fixed
  seed) and bench.py's repetitive screen, the door's CPU from the Enter to
  the screen's last byte with its terminal read (a) at once, (b) at an
  emulator's pace (vterm_reader.c: libvterm parsing the bytes as they
  come), (c) not at all for 10 s, (d) at once with a caller who reads 4 KB
  a millisecond; beside libvterm's parse of the same bytes (vterm_parse.c);
- in the split-screen chat with the operator's terminal never read: 3,000
  caller keystrokes, each timed to its echo, then SIGTERM timed to the
  door's end;
- a view opened on the console socket while the page tune plays (a tune of
  10 s waits): hello to the first picture, 20 times;
- the door's CPU per caller keystroke in the split-screen chat with 0, 1,
  10 and 50 read-only viewers attached (each read as it goes), beside a
  tmux server with 50 clients whose pane runs cat on a FIFO, a byte written
  into it standing for the key;
- the bytes a viewer gets for the caller's Enter and for a pane wrap (the
  caller's pane full, started afresh), beside what tmux sends its client
  when its pane is fed what the caller's line got for the same change.

    python3 bench/screen_bench.py [--door build/parlance] [--repeat N]

It compiles vterm_parse.c and vterm_reader.c (libvterm-dev) into a
temporary folder; the tmux rows need tmux. Progress goes to standard
error, the table to standard output."""
import argparse
import os
import random
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import bench as B  # noqa: E402  (the door, the caller's line, the repetitive screen)

SIZE = 1 << 20
STALL_S = 10.0
SLOW_CHUNK, SLOW_EVERY = 4096, 0.001  # the slow caller: 4 KB a millisecond
STALL_KEYS = 3000
VIEWS = 20
VIEWER_COUNTS = (0, 1, 10, 50)
VIEWER_KEYS = 300


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def make_art(size, seed=28):
    """size bytes of ANSI art ending in bench.py's marker: every few cells a
    new colour, absolute and relative moves, erase-line, CP437 glyphs."""
    rng = random.Random(seed)
    out = bytearray(b"\x05")  # no More pauses
    glyphs = [c for c in range(0x20, 0x7F) if chr(c) not in "@|`~^"] + list(range(0x80, 0x100))
    end = size - len(B.MARKER) - 2
    while True:
        pick = rng.random()
        if pick < 0.35:
            piece = b"\x1b[%d;%d;%dm" % (rng.choice((0, 1)), 30 + rng.randrange(8), 40 + rng.randrange(8))
        elif pick < 0.45:
            piece = b"\x1b[%d;%dH" % (1 + rng.randrange(24), 1 + rng.randrange(80))
        elif pick < 0.55:
            piece = b"\x1b[%d%c" % (1 + rng.randrange(5), rng.choice(b"ABCD"))
        elif pick < 0.60:
            piece = b"\x1b[K"
        else:
            piece = bytes(rng.choice(glyphs) for _ in range(1 + rng.randrange(6)))
        if len(out) + len(piece) > end - 4:
            break
        out += piece
    out += b"\x1b[0m" + b" " * (end - len(out) - 4) + b"\r\n" + B.MARKER
    assert len(out) == size
    return bytes(out)


class Run:
    def __init__(self, a, tools):
        self.a, self.tools = a, tools
        self.root = tempfile.mkdtemp(prefix="plscreen.")
        self.screens = {}
        self.rows = []  # (row, door figure, reference figure, ratio, goal)

    def screen(self, kind):
        if kind not in self.screens:
            path = os.path.join(self.root, kind + ".ans")
            with open(path, "wb") as f:
                f.write(make_art(SIZE) if kind == "art" else B.make_screen(SIZE))
            self.screens[kind] = path
        return self.screens[kind]

    def workdir(self, screen=None, tune="WAIT 10\r\n" * 3000):
        d = tempfile.mkdtemp(dir=self.root, prefix="door.")
        if screen:
            shutil.copy(self.screen(screen), os.path.join(d, "PAGE.ANS"))
        with open(os.path.join(d, "PAGE.RA"), "w") as f:
            f.write(tune)
        return d

    def vterm_parse(self, kind):
        out = subprocess.run([self.tools["vterm_parse"], self.screen(kind), "3"], stdout=subprocess.PIPE,
                             text=True, timeout=60, check=True).stdout
        return float(out)

    # -- a screen to a pty caller, the operator's terminal read one way
    def screen_run(self, kind, reader):
        m, s = B.raw_pty()
        door = B.Door(self.a.door, self.workdir(kind), os.ttyname(s))
        emulator = None
        try:
            line = B.Line(m, [door.con])
            at = Bench_door_to_field(line)
            line.send(b"bench")
            at = line.wait_for(b"bench", at, time.monotonic() + 10, "the reason's echo")
            if reader == "emulator":
                line.drains = []
                emulator = subprocess.Popen([self.tools["vterm_reader"]], stdin=door.con)
                B.children.append(emulator)
            elif reader == "stalled":
                line.drains = []
            cpu0 = door.cpu_now()
            t0 = time.monotonic()
            line.send(b"\r")
            deadline = time.monotonic() + 120
            if reader == "slow caller":
                at = slow_wait(line, B.MARKER, at, deadline)
            else:
                at = line.wait_for(B.MARKER, at, deadline, "the end of the screen")
            wall = time.monotonic() - t0
            cpu = door.cpu_now() - cpu0
            fig = dict(cpu=cpu, wall=wall)
            if reader == "stalled":
                # The rest of the 10 s with the terminal still unread, then
                # read again: the door's CPU over the whole stall.
                while time.monotonic() - t0 < STALL_S:
                    line.pump(STALL_S - (time.monotonic() - t0))
                fig["cpu_stall"] = door.cpu_now() - cpu0
                line.drains = [door.con]
            if emulator:
                emulator.terminate()
                emulator.wait(10)
                line.drains = [door.con]
            line.send(B.CTRL_K)
            door.wait_exit(60, line)
            return fig
        finally:
            os.close(m)
            os.close(s)

    def screens_rows(self):
        for kind, label in (("art", "1 MB cursor-and-colour ANSI art"), ("repetitive", "1 MB repetitive screen")):
            ref = min(self.vterm_parse(kind) for _ in range(self.a.repeat))
            for reader, how in (("at once", "terminal read at once"), ("emulator", "terminal read by libvterm"),
                                ("stalled", "terminal not read for 10 s"),
                                ("slow caller", "caller reads 4 KB/ms")):
                figs = []
                for r in range(self.a.repeat):
                    fig = self.screen_run(kind, reader)
                    log(f"  {label}, {how} #{r}: " + ", ".join(f"{k}={v:.4f}" for k, v in fig.items()))
                    figs.append(fig)
                cpu = statistics.median(f["cpu"] for f in figs)
                extra = ""
                if reader == "stalled":
                    extra = f" ({statistics.median(f['cpu_stall'] for f in figs):.4f} s over the 10 s)"
                if reader == "slow caller":
                    extra = f" ({statistics.median(f['wall'] for f in figs):.3f} s wall)"
                ratio = cpu / ref
                self.rows.append((f"{label} to a pty caller, {how}, door CPU", f"{cpu:.4f} s{extra}",
                                  f"libvterm parse {ref:.4f} s", f"{ratio:.2f}×",
                                  "≤ 1.5×: " + ("met" if ratio <= 1.5 else "not met")))

    # -- the split-screen chat with the operator's terminal never read
    def stalled_chat(self):
        m, s = B.raw_pty()
        door = B.Door(self.a.door, self.workdir(), os.ttyname(s), args=["/A1", "/S38400", "/B"])
        try:
            line = B.Line(m, [door.con])
            at = line.wait_for(b"Remote User", 0, time.monotonic() + 20, "the chat")
            line.pump(0.2)
            line.drains = []  # from here on nobody reads the operator's terminal
            times = []
            for i in range(STALL_KEYS):
                key = bytes([ord("a") + i % 26])
                at = len(line.buf)
                t0 = time.perf_counter()
                line.send(key)
                line.wait_for(key, at, time.monotonic() + 10, f"the echo of key {i}")
                times.append(time.perf_counter() - t0)
            times.sort()
            p50 = times[len(times) // 2] * 1000
            p99 = times[int(len(times) * 0.99)] * 1000
            t0 = time.perf_counter()
            os.kill(door.p.pid, signal.SIGTERM)
            select.select([door.pidfd], [], [], 10)
            ended = (time.perf_counter() - t0) * 1000
            door.wait_exit(10, None)
        finally:
            os.close(m)
            os.close(s)
        log(f"  stalled terminal: echo p50 {p50:.3f} ms, p99 {p99:.3f} ms; SIGTERM to the end {ended:.1f} ms")
        self.rows.append(("3,000 caller keystrokes, the operator's terminal never read: echo", f"p50 {p50:.3f} ms, p99 {p99:.3f} ms",
                          "—", "—", "p99 ≤ 5 ms: " + ("met" if p99 <= 5 else "not met")))
        self.rows.append(("then SIGTERM to the door's end", f"{ended:.1f} ms", "—", "—",
                          "≤ 100 ms: " + ("met" if ended <= 100 else "not met")))

    # -- a view during the page tune
    def view_during_tune(self):
        work = self.workdir(tune="WAIT 1000\r\n" * 6)  # ten seconds a step
        run_dir = os.path.join(self.root, "run" + str(len(self.rows)))
        os.mkdir(run_dir, 0o700)
        m, s = B.raw_pty()
        env = dict(os.environ, TERM="xterm-256color", PARLANCE_SOUND="none", PARLANCE_COM1=os.ttyname(s),
                   XDG_RUNTIME_DIR=run_dir)
        env.pop("NO_COLOR", None)
        p = subprocess.Popen([self.a.door, "/P1", "/A1", "/S38400", "/NBench", "Caller!"], cwd=work, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        B.children.append(p)
        firsts = []
        try:
            line = B.Line(m)
            at = Bench_door_to_field(line)
            line.send(b"help\r")
            line.wait_for(b"Paging", at, time.monotonic() + 10, "the page")
            path = os.path.join(run_dir, "parlance", "node0.sock")
            for _ in range(VIEWS):
                c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                t0 = time.perf_counter()
                c.connect(path)
                c.sendall(b"V\x01" + b"1")  # a view hello, as console_bench.py sends it
                got = b""
                end = time.monotonic() + 30
                while b"Being Paged" not in got and time.monotonic() < end:
                    if select.select([c], [], [], end - time.monotonic())[0]:
                        chunk = c.recv(65536)
                        if not chunk:
                            break
                        got += chunk
                firsts.append((time.perf_counter() - t0) * 1000)
                c.close()
        finally:
            p.kill()
            p.wait(10)
            os.close(m)
            os.close(s)
        med = statistics.median(firsts)
        log(f"  view during the tune: first picture median {med:.2f} ms, max {max(firsts):.2f} ms")
        self.rows.append(("A view opened while the tune plays (10 s waits): hello to the first picture",
                          f"median {med:.2f} ms, max {max(firsts):.2f} ms", "—", "—",
                          "median ≤ 20 ms: " + ("met" if med <= 20 else "not met")))


    # -- viewers: the door's CPU per caller keystroke, and bytes per change
    def headless_chat(self, run_dir):
        m, s = B.raw_pty()
        env = dict(os.environ, TERM="xterm-256color", PARLANCE_SOUND="none", PARLANCE_COM1=os.ttyname(s),
                   XDG_RUNTIME_DIR=run_dir)
        env.pop("NO_COLOR", None)
        p = subprocess.Popen([self.a.door, "/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"], cwd=self.workdir(),
                             env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        B.children.append(p)
        line = B.Line(m)
        line.wait_for(b"Remote User", 0, time.monotonic() + 20, "the chat")
        return p, m, s, line, os.path.join(run_dir, "parlance", "node0.sock")

    def viewers_cpu(self):
        run_dir = os.path.join(self.root, "run-viewers")
        os.mkdir(run_dir, 0o700)
        p, m, s, line, path = self.headless_chat(run_dir)
        figures = {}
        viewers = []
        try:
            for count in VIEWER_COUNTS:
                while len(viewers) < count:
                    # One at a time, each until its first picture: the door
                    # lets only a few connections wait for their hello.
                    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    c.connect(path)
                    c.sendall(b"V\x01" + b"1")
                    if not select.select([c], [], [], 10)[0] or not c.recv(1 << 16):
                        raise B.BenchError("a viewer got no picture")
                    viewers.append(c)
                quiet(viewers, 0.3)
                figures[count] = per_key_cpu(lambda: door_cpu(p.pid), lambda k: line.send(k),
                                             lambda k, at: line.wait_for(k, at, time.monotonic() + 10, "the echo"),
                                             lambda: len(line.buf), viewers)
                log(f"  {count} viewers: {figures[count] * 1e6:.1f} µs of door CPU per caller keystroke")
        finally:
            for c in viewers:
                c.close()
            p.kill()
            p.wait(10)
            os.close(m)
            os.close(s)
        tmux = tmux_cpu_per_key(self.root, VIEWER_COUNTS[-1])
        most = VIEWER_COUNTS[-1]
        for count in VIEWER_COUNTS:
            self.rows.append((f"Door CPU per caller keystroke, split-screen chat, {count} viewers",
                              f"{figures[count] * 1e6:.1f} µs",
                              f"tmux server, {most} clients: {tmux * 1e6:.1f} µs" if count == most and tmux else "—",
                              f"{figures[count] / tmux:.2f}×" if count == most and tmux else "—",
                              ("≤ tmux: " + ("met" if figures[count] <= tmux else "not met")) if count == most else "—"))

    def viewer_bytes(self):
        """Bytes to a view on the caller's Enter and on a pane wrap (the
        caller's pane full: it starts afresh), beside tmux showing the same
        change: its pane is fed what the caller's line got for it."""
        run_dir = os.path.join(self.root, "run-bytes")
        os.mkdir(run_dir, 0o700)
        p, m, s, line, path = self.headless_chat(run_dir)
        view = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        events = {}
        try:
            view.connect(path)
            view.sendall(b"V\x01" + b"1")
            quiet([view], 0.3)
            caller_from = len(line.buf)
            n = 0
            while "pane wrap" not in events and n < 60:
                text = b"line %02d of the caller, typed before the Enter" % n
                for ch in text:
                    at = len(line.buf)
                    line.send(bytes([ch]))
                    line.wait_for(bytes([ch]), at, time.monotonic() + 10, "the echo")
                quiet([view], 0.05)
                before = len(line.buf)
                line.send(b"\r")
                # The terminal's bytes, as tmux's are counted; the messages'
                # headers beside them.
                chunks = []
                raw = quiet([view], 0.1, chunks)
                got = B.screen_bytes(b"".join(chunks))
                line.pump(0.05)
                change = bytes(line.buf[before:])
                # A wrap clears the pane: the caller is sent many rows' erasures.
                kind = "pane wrap" if change.count(b"\x1b[K") > 3 else "Enter"
                if kind not in events:
                    events[kind] = (got, raw, bytes(line.buf[caller_from:before]), change)
                n += 1
        finally:
            view.close()
            p.kill()
            p.wait(10)
            os.close(m)
            os.close(s)
        for kind in ("Enter", "pane wrap"):
            if kind not in events:
                continue
            got, raw, history, change = events[kind]
            ref = tmux_bytes_for(self.root, history, change)
            self.rows.append((f"Bytes to a viewer's terminal on the caller's {kind}", f"{got} B ({raw} B on the socket)",
                              f"tmux {ref} B" if ref else "—", f"{got / ref:.2f}×" if ref else "—",
                              "≤ 1.5×: " + ("met" if ref and got <= 1.5 * ref else "not met")))
            log(f"  {kind}: {got} B to the viewer's terminal ({raw} B on the socket), tmux {ref} B")


def door_cpu(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def quiet(socks, for_s, keep=None):
    """Reads every socket or descriptor until none has said anything for
    for_s seconds; the count of bytes read (and the bytes, into keep)."""
    got = 0
    while True:
        r, _, _ = select.select(socks, [], [], for_s)
        if not r:
            return got
        for c in r:
            chunk = c.recv(1 << 16) if isinstance(c, socket.socket) else B.drain(c)
            got += len(chunk)
            if keep is not None:
                keep.append(chunk)


def per_key_cpu(cpu_now, type_key, wait_echo, at_now, readers):
    """CPU per key over VIEWER_KEYS keys typed one at a time, each waited for
    in its echo while every reader is drained."""
    cpu0 = cpu_now()
    for i in range(VIEWER_KEYS):
        key = bytes([ord("a") + i % 26])
        at = at_now()
        type_key(key)
        wait_echo(key, at)
        quiet(readers, 0) if readers else None
    quiet(readers, 0.05)
    return (cpu_now() - cpu0) / VIEWER_KEYS


def tmux_server(root, name):
    tmux = shutil.which("tmux")
    if not tmux:
        return None
    sock = os.path.join(root, name + ".sock")
    fifo = os.path.join(root, name + ".fifo")
    os.mkfifo(fifo)
    base = [tmux, "-S", sock, "-f", "/dev/null"]
    env = dict(os.environ, TERM="xterm-256color")
    subprocess.run(base + ["new-session", "-d", "-x", "80", "-y", "25", "cat " + fifo, ";",
                           "set", "-g", "status", "off"], check=True, env=env)
    pid = int(subprocess.run(base + ["display", "-p", "#{pid}"], stdout=subprocess.PIPE, text=True,
                             env=env, check=True).stdout)
    return base, env, os.open(fifo, os.O_WRONLY), pid


def tmux_clients(base, env, count):
    clients = []
    for _ in range(count):
        pid, fd = pty_fork_client(base, env)
        clients.append((pid, fd))
    return clients


def pty_fork_client(base, env):
    import fcntl
    import pty
    import struct
    import termios
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(base[0], base + ["attach"], env)
    return pid, fd


def tmux_end(base, env, keys, clients):
    os.close(keys)
    subprocess.run(base + ["kill-server"], env=env)
    for pid, fd in clients:
        os.waitpid(pid, 0)
        os.close(fd)


def tmux_cpu_per_key(root, count):
    """The tmux server's CPU per key with `count` clients: a byte written into
    the pane's FIFO stands for the caller's key, waited for on one client."""
    server = tmux_server(root, "cpu")
    if not server:
        return None
    base, env, keys, pid = server
    clients = tmux_clients(base, env, count)
    fds = [fd for _, fd in clients]
    try:
        quiet(fds, 0.5)
        seen = bytearray()

        def wait_echo(key, at):
            end = time.monotonic() + 10
            while seen.find(key, at) < 0 and time.monotonic() < end:
                if select.select([fds[0]], [], [], end - time.monotonic())[0]:
                    seen.extend(B.drain(fds[0]))
        return per_key_cpu(lambda: door_cpu(pid), lambda k: os.write(keys, k), wait_echo, lambda: len(seen),
                           fds[1:])
    finally:
        tmux_end(base, env, keys, clients)


def tmux_bytes_for(root, history, change):
    """What tmux sends its client for `change` after showing `history`."""
    server = tmux_server(root, "bytes" + str(len(history)))
    if not server:
        return None
    base, env, keys, _ = server
    clients = tmux_clients(base, env, 1)
    fd = clients[0][1]
    try:
        quiet([fd], 0.3)
        os.write(keys, history)
        quiet([fd], 0.3)
        os.write(keys, change)
        return quiet([fd], 0.3)
    finally:
        tmux_end(base, env, keys, clients)


def Bench_door_to_field(line):
    deadline = time.monotonic() + 20
    at = line.wait_for(B.PROMPT, 0, deadline, "the reason prompt")
    return line.wait_for(B.FIELD_DRAWN, at, deadline, "the reason field")


def slow_wait(line, what, at, deadline):
    """Line.wait_for for a caller who takes 4 KB a millisecond, the operator's
    terminal drained meanwhile."""
    next_read = time.monotonic()
    while True:
        i = line.buf.find(what, at)
        if i >= 0:
            return i + len(what)
        now = time.monotonic()
        if now > deadline:
            raise B.BenchError("the slow caller did not get the screen")
        r, _, _ = select.select(line.drains, [], [], max(0.0, next_read - now))
        for fd in r:
            B.drain(fd)
        if time.monotonic() >= next_read:
            try:
                line.buf += os.read(line.fd, SLOW_CHUNK)
            except BlockingIOError:
                pass
            next_read += SLOW_EVERY


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--door", default=os.path.join(here, "..", "build", "parlance"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--cases", default="screens,stalled,tune,viewers,bytes")
    a = ap.parse_args()
    a.door = os.path.abspath(a.door)
    tools_dir = tempfile.mkdtemp(prefix="plscreen-bin.")
    tools = {}
    for name in ("vterm_parse", "vterm_reader"):
        tools[name] = os.path.join(tools_dir, name)
        subprocess.run(["cc", "-O2", "-Wall", "-o", tools[name], os.path.join(here, name + ".c"), "-lvterm"],
                       check=True)
    run = Run(a, tools)
    try:
        cases = a.cases.split(",")
        if "screens" in cases:
            run.screens_rows()
        if "stalled" in cases:
            run.stalled_chat()
        if "tune" in cases:
            run.view_during_tune()
        if "viewers" in cases:
            run.viewers_cpu()
        if "bytes" in cases:
            run.viewer_bytes()
    finally:
        for p in B.children:
            if p.poll() is None:
                p.kill()
        shutil.rmtree(run.root, ignore_errors=True)
        shutil.rmtree(tools_dir, ignore_errors=True)
    print("| Row | Door | Reference | Ratio | Goal |")
    print("|---|---|---|---|---|")
    for row in run.rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()

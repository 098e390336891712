#!/usr/bin/env python3
"""The operator's console, measured: the time from attaching to a full
screen shown, a key's way to the caller's line through parlance-console
against the door's own terminal, the door's CPU while idle with two
viewers attached, and the bytes a viewer gets for each key the caller types
beside what tmux sends its client for a key typed into a pane (tmux must be
installed). Run by hand: python3 bench/console_bench.py [build-dir]."""
import fcntl, os, pty, select, shutil, socket, statistics, struct, subprocess, sys, tempfile, termios, time, tty

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
DOOR = os.path.join(build, "parlance")
CLIENT = os.path.join(build, "parlance-console")
ARGS = ["/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"]  # straight into the split-screen chat
SAMPLES = 200
TYPED = 60  # keys the caller types alone for the bytes-per-key figure
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import screen_bytes  # noqa: E402


def caller_line():
    master, slave = pty.openpty()
    tty.setraw(slave)
    return master, slave, os.ttyname(slave)


def read_until(fd, needle, timeout=5.0, seen=b""):
    end = time.monotonic() + timeout
    while needle not in seen:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError(needle)
        chunk = os.read(fd, 65536) if isinstance(fd, int) else fd.recv(65536)
        if not chunk:
            raise EOFError(needle)
        seen += chunk
    return seen


def drain(fd, quiet=0.2):
    while select.select([fd], [], [], quiet)[0]:
        if not (os.read(fd, 65536) if isinstance(fd, int) else fd.recv(65536)):
            return


def env_for(run_dir, line):
    env = dict(os.environ, TERM="xterm-256color", PARLANCE_SOUND="none", PARLANCE_COM1=line,
               XDG_RUNTIME_DIR=run_dir)
    env.pop("NO_COLOR", None)
    return env


def start_headless(work, run_dir, line):
    return subprocess.Popen([DOOR] + ARGS, cwd=work, env=env_for(run_dir, line), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def socket_of(run_dir):
    path = os.path.join(run_dir, "parlance", "node0.sock")
    end = time.monotonic() + 5
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise TimeoutError(path)
        select.select([], [], [], 0.01)
    return path


def hello(kind=b"A"):
    return kind + b"\x01" + b"1"


def key_latency(type_key, caller_master):
    times = []
    for i in range(SAMPLES):
        k = bytes([ord("a") + i % 26])
        t0 = time.perf_counter()
        type_key(k)
        read_until(caller_master, k)
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times), max(times)



def attached_key_latency(run_dir, path, cm):
    """Starts parlance-console attach on a pty and times keys from it to the
    caller's line; returns the client's pid and pty with the figures."""
    pid, viewer = pty.fork()
    if pid == 0:
        os.environ["XDG_RUNTIME_DIR"] = run_dir
        os.execv(CLIENT, [CLIENT, "attach", path])
    read_until(viewer, b"Log: OFF")
    drain(viewer)
    drain(cm)
    med, worst = key_latency(lambda k: os.write(viewer, k), cm)
    return pid, viewer, med, worst

def bytes_per_key(type_key, viewer):
    """Types TYPED letters; each is waited for on the viewer, and every byte
    the viewer received from the first key to the last key's arrival counts.
    One key before them sets the typist's colour and is not counted."""
    drain(viewer)
    type_key(b"z")
    read_until(viewer, b"z")
    got = b""
    for i in range(TYPED):
        k = bytes([ord("a") + i % 26])
        type_key(k)
        got += read_until(viewer, k)
    return len(got) / TYPED, got


def tmux_bytes_per_key(work):
    """The same for tmux: a pane running cat on a FIFO, a tmux client on an
    80x25 pty; a byte written into the FIFO is the pane's keystroke."""
    tmux = shutil.which("tmux")
    if not tmux:
        return None
    sock = os.path.join(work, "tmux.sock")
    fifo = os.path.join(work, "keys.fifo")
    os.mkfifo(fifo)
    base = [tmux, "-S", sock, "-f", "/dev/null"]
    env = dict(os.environ, TERM="xterm-256color")
    subprocess.run(base + ["new-session", "-d", "-x", "80", "-y", "25", "cat " + fifo, ";",
                           "set", "-g", "status", "off"], check=True, env=env)
    keys = os.open(fifo, os.O_WRONLY)
    pid, client = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(tmux, base + ["attach"], env)
    try:
        read_until(client, b"\x1b")  # the client's first picture
        drain(client)
        return bytes_per_key(lambda k: os.write(keys, k), client)[0]
    finally:
        os.close(keys)
        subprocess.run(base + ["kill-server"], env=env)
        os.waitpid(pid, 0)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def main():
    with tempfile.TemporaryDirectory() as work:
        run_dir = os.path.join(work, "run")
        os.mkdir(run_dir, 0o700)
        cm, cs, line = caller_line()
        door = start_headless(work, run_dir, line)
        try:
            read_until(cm, b"Remote User")
            path = socket_of(run_dir)
            # Attach to a full screen: connect, hello, until the status line's end.
            attach = []
            for _ in range(20):
                s = socket.socket(socket.AF_UNIX)
                t0 = time.perf_counter()
                s.connect(path)
                s.sendall(hello())
                read_until(s, b"Log: OFF")
                attach.append((time.perf_counter() - t0) * 1000)
                s.close()
            print(f"attach to a full screen shown: median {statistics.median(attach):.2f} ms, max {max(attach):.2f} ms")

            # Keys through parlance-console on a pty.
            pid, viewer, med, worst = attached_key_latency(run_dir, path, cm)
            print(f"key via parlance-console to the caller's line: median {med:.3f} ms, max {worst:.3f} ms")

            # Idle with two viewers (this one and a second).
            second = socket.socket(socket.AF_UNIX)
            second.connect(path)
            second.sendall(hello())
            read_until(second, b"Log: OFF")
            drain(viewer)
            before = cpu_ticks(door.pid)
            t0 = time.monotonic()
            end = t0 + 5
            while time.monotonic() < end:  # keep reading both, so neither backs up
                r = select.select([viewer, second], [], [], end - time.monotonic())[0]
                for fd in r:
                    os.read(fd, 65536) if fd == viewer else fd.recv(65536)
            ticks = cpu_ticks(door.pid) - before
            hz = os.sysconf("SC_CLK_TCK")
            print(f"idle door, two viewers, 5 s: {ticks} ticks ({ticks * 1000 / hz:.0f} ms of CPU)")
            os.kill(pid, 15)
            os.waitpid(pid, 0)
            second.close()

            # Bytes to a read-only viewer for each key the caller types alone.
            view = socket.socket(socket.AF_UNIX)
            view.connect(path)
            view.sendall(hello(b"V"))
            read_until(view, b"Log: OFF")
            per_key, stream = bytes_per_key(lambda k: os.write(cm, k), view)
            per_key_screen = screen_bytes(stream) / TYPED
            view.close()
            tmux = tmux_bytes_per_key(work)
            tmux_text = f"{tmux:.2f}" if tmux is not None else "(tmux not installed)"
            print(f"bytes to a viewer per caller keystroke: door {per_key:.2f} on the socket, "
                  f"{per_key_screen:.2f} of them for its terminal; tmux {tmux_text}")
        finally:
            door.terminate()
            door.wait()

        # The same keys typed on the door's own terminal.
        cm2, cs2, line2 = caller_line()
        pid, term = pty.fork()
        if pid == 0:
            os.chdir(work)
            os.execve(DOOR, [DOOR] + ARGS, env_for(run_dir, line2))
        read_until(cm2, b"Remote User")
        read_until(term, b"Log: OFF")
        drain(term)
        drain(cm2)

        def type_direct(k):
            os.write(term, k)
            # The door's own screen must be read too, or it backs up.
            while select.select([term], [], [], 0)[0]:
                os.read(term, 65536)
        med, worst = key_latency(type_direct, cm2)
        print(f"key on the door's own terminal to the caller's line: median {med:.3f} ms, max {worst:.3f} ms")
        os.kill(pid, 15)
        os.waitpid(pid, 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The chats' benchmark: bytes sent to the caller per keystroke while the
caller types alone, the caller's keystroke-to-echo time, and the CPU of an
idle chat, for the split-screen and the line chat in each terminal mode, on
a pty and on loopback TCP. Run by hand (no root needed):

    python3 bench/chat_bench.py --door build/parlance
"""
import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import BenchError, Door, Line, accept, children, listen, raw_pty, summary, table  # noqa: E402

# (name, door arguments after /P1, what the caller sees once the chat is open)
MODES = [
    ("split screen, ANSI", ["/A1", "/S38400", "/B"], b"Remote User: "),
    ("split screen, Avatar", ["/A2", "/S38400", "/B"], b"Remote User: "),
    ("line chat, ANSI", ["/A1", "/S1200", "/B"], b"Hello Bench"),
    ("line chat, Avatar", ["/A2", "/S1200", "/B"], b"Hello Bench"),
    ("line chat, plain", ["/A0", "/S1200", "/B"], b"Hello Bench"),
]


def settle(line, quiet=0.1, limit=2.0):
    """Reads until the line has been quiet for a while (a benchmark may wait
    on time: it is measuring it)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        before = len(line.buf)
        line.pump(quiet)
        if len(line.buf) == before:
            return


def run_chat(a, workdir, mode, transport, idle):
    name, args, opened = mode
    closers = []
    try:
        if transport == "pty":
            m, s = raw_pty()
            closers += [lambda: os.close(m), lambda: os.close(s)]
            door = Door(a.door, workdir, os.ttyname(s), args=args)
            fd = m
        else:
            lsock = listen("127.0.0.1")
            door = Door(a.door, workdir, f"connect:127.0.0.1:{lsock.getsockname()[1]}", args=args)
            conn = accept(lsock, time.monotonic() + 20, [door.con])
            closers.append(conn.close)
            fd = conn.fileno()
        line = Line(fd, [door.con])
        line.wait_for(opened, 0, time.monotonic() + 20, "the chat")
        settle(line)
        # The first keys change the typist (a colour code, a cursor move) and
        # start a fresh line, so no wrap falls in the run: the figure is for
        # a caller typing alone.
        line.send(b"\r")
        settle(line)
        line.send(b"y")
        line.wait_for(b"y", 0, time.monotonic() + 5, "the first echo")
        settle(line)
        start, rtts = len(line.buf), []
        for _ in range(a.keys):
            at = len(line.buf)
            t0 = time.perf_counter()
            line.send(b"x")
            line.wait_for(b"x", at, time.monotonic() + 5, "a keystroke's echo")
            rtts.append(time.perf_counter() - t0)
        settle(line)
        per_key = (len(line.buf) - start) / a.keys
        cpu = None
        if idle:
            c0, t0 = door.cpu_now(), time.monotonic()
            end = t0 + a.idle_seconds
            while time.monotonic() < end:
                line.pump(end - time.monotonic())
            cpu = (door.cpu_now() - c0) / (time.monotonic() - t0)
        os.write(door.con, b"\x1b")  # the operator's Esc ends the chat
        door.wait_exit(30, line)
        return per_key, summary(rtts), cpu
    finally:
        for close in closers:
            close()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--door", default="build/parlance")
    ap.add_argument("--keys", type=int, default=60, help="keystrokes a run (fewer than a line wraps at)")
    ap.add_argument("--idle-seconds", type=float, default=10)
    a = ap.parse_args()
    a.door = os.path.abspath(a.door)  # the door runs in its own directory
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    root = tempfile.mkdtemp(prefix="plchat.")
    rows, goals = [], []
    try:
        for mode in MODES:
            for transport in ("pty", "TCP loopback"):
                ansi = mode[0].endswith("ANSI")
                if transport != "pty" and not ansi:
                    continue
                workdir = tempfile.mkdtemp(dir=root)
                per_key, echo, cpu = run_chat(a, workdir, mode, transport, idle=ansi and transport == "pty")
                idle = "—" if cpu is None else f"{cpu * 100:.2f} % of a core"
                rows.append((mode[0], transport, f"{per_key:g}", f"{echo['median_us']:.0f} µs / {echo['p90_us']:.0f} µs",
                             idle))
                goals.append((f"{mode[0]}, {transport}: bytes per keystroke = 1", f"{per_key:g}", per_key == 1))
                goals.append((f"{mode[0]}, {transport}: echo median < 1 ms", f"{echo['median_us']:.0f} µs",
                              echo["median_us"] < 1000))
                if cpu is not None:
                    goals.append((f"{mode[0]}: idle CPU < 0.5 % over {a.idle_seconds:g} s", idle, cpu < 0.005))
        print(f"Door: {a.door}; {a.keys} keystrokes a run; machine: {os.cpu_count()} CPUs")
        print()
        table(("Chat", "Line", "Bytes per keystroke", "Echo median / p90", "Idle CPU"), rows)
        print()
        table(("Goal", "Now", "Met"), [(g, v, "yes" if ok else "NO") for g, v, ok in goals])
    except BenchError as e:
        sys.exit(f"chat bench: {e}")
    finally:
        for p in children:
            if p.poll() is None:
                p.kill()
                p.wait(5)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The web console, measured: a key's way from the browser to the caller's
line and a caller's key's way to the browser, through parlance-console web,
beside the same keys through parlance-console attach (the reference relay)
in the same run; and the web server's CPU while idle, with no browser and
with a door list open. The browser is Debian's chromium driven by
tests/web/browser_driver.mjs; its own command round trip (a no-op) is
measured too, since it is part of every browser figure and none of ours.
A raw WebSocket client gives the server's relay without the browser.
Then the server under load, on the loopback: 100 doors (answering status
queries as doors do, from a thread here) listed, the list's refresh CPU and
wake-ups; 500 connections held half-open while a real client asks for the
page and the list; SIGTERM's time to the server's end with all that open.
With --ttyd PATH, the reference web terminal beside it in the same run:
ttyd serving a pty, in the same browser, keys timed the same way (see
docs/performance.md for what is compared); without it those rows say
"not run".
Run by hand: python3 bench/web_bench.py [build-dir] [--ttyd PATH]."""
import argparse, base64, json, os, pty, re, select, socket, statistics, subprocess, sys, tempfile, threading, time

TTYD = None
if __name__ == "__main__":
    _parser = argparse.ArgumentParser()
    _parser.add_argument("build", nargs="?", default="build")
    _parser.add_argument("--ttyd", help="a ttyd binary, for the reference rows")
    _args = _parser.parse_args()
    TTYD = _args.ttyd
    sys.argv[1:] = [_args.build]  # console_bench reads the build folder from here
sys.path.insert(0, os.path.dirname(__file__))
from console_bench import (ARGS, CLIENT, attached_key_latency, caller_line, cpu_ticks, drain, key_latency, read_until, socket_of,
                           start_headless)

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, "..", "tests", "web", "browser_driver.mjs")
STAMP = os.path.join(HERE, "pty_stamp.py")
SAMPLES = 100


class Browser:
    def __init__(self):
        self.p = subprocess.Popen(["node", DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def do(self, **cmd):
        self.p.stdin.write(json.dumps(cmd) + "\n")
        self.p.stdin.flush()
        answer = json.loads(self.p.stdout.readline())
        if not answer["ok"]:
            raise RuntimeError(answer["error"])
        return answer["value"]

    def close(self):
        # Chromium may take its time to go; the figures are in by now.
        try:
            self.p.stdin.write('{"cmd":"quit"}\n')
            self.p.stdin.close()
            self.p.wait(timeout=10)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.p.kill()
            self.p.wait()


def start_web(run_dir, *more):
    # The run's own folder only: not the shared fallback under /tmp, where
    # other doors of this machine may be.
    env = dict(os.environ, XDG_RUNTIME_DIR=run_dir, PARLANCE_TMPDIR=run_dir)
    web = subprocess.Popen([CLIENT, "web", "--listen", "127.0.0.1:0", *more], env=env, stdout=subprocess.PIPE, text=True)
    return web, web.stdout.readline().strip()


def ws_connect(url, door):
    origin, token = url.split("/#token=")
    host = origin.split("//")[1]
    s = socket.create_connection(tuple([host.rsplit(":", 1)[0], int(host.rsplit(":", 1)[1])]))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall((f"GET /console/{door} HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\nOrigin: {origin}\r\n"
               f"Sec-WebSocket-Protocol: parlance-console, token.{token}\r\n\r\n").encode())
    head = read_until(s, b"\r\n\r\n")
    assert b" 101 " in head.split(b"\r\n")[0], head
    return s


def ws_open(url, path, protocol):
    origin, token = url.split("/#token=")
    host = origin.split("//")[1]
    s = socket.create_connection((host.rsplit(":", 1)[0], int(host.rsplit(":", 1)[1])))
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\nOrigin: {origin}\r\n"
               f"Sec-WebSocket-Protocol: {protocol}, token.{token}\r\n\r\n").encode())
    return s


def ws_messages(s, until, timeout=10.0):
    """Reads the server's (unmasked, unfragmented) frames until one
    satisfies `until`; returns it, or None at the deadline."""
    buf = read_until(s, b"\r\n\r\n", timeout).split(b"\r\n\r\n", 1)[1]
    end = time.monotonic() + timeout
    while True:
        while len(buf) >= 2:
            n, at = buf[1] & 0x7F, 2
            if n == 126:
                n, at = int.from_bytes(buf[2:4], "big"), 4
            elif n == 127:
                n, at = int.from_bytes(buf[2:10], "big"), 10
            if len(buf) < at + n:
                break
            payload, buf = buf[at:at + n], buf[at + n:]
            if until(payload):
                return payload
        left = end - time.monotonic()
        if left <= 0 or not select.select([s], [], [], left)[0]:
            return None
        chunk = s.recv(65536)
        if not chunk:
            return None
        buf += chunk


class StatusDoors:
    """Sockets that answer a status query as a running door does: one line
    and goodbye, or, to a follower, the line with the connection kept open
    and each later change (`say`) sent on it. Door i is node first + i."""

    def __init__(self, folder, count, first=0):
        self.stop_r, self.stop_w = os.pipe()
        self.listeners, self.asked, self.followers = [], 0, []
        self.lock = threading.Lock()
        for i in range(count):
            path = os.path.join(folder, f"node{first + i}.sock")
            ls = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            ls.bind(path)
            ls.listen(8)
            self.listeners.append([ls, path, first + i, b""])
            self.say(i, "paging since 12:00:00: Need help" if i == 0 else "at the BBS")
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()

    def say(self, i, activity):
        """Door i's activity from now on, told to those following it."""
        _, path, node, _ = self.listeners[i]
        line = f"{node}\t{path}\tCaller {node}\t{activity}\t0\n".encode()
        # The door's answer: a status message, its type, its length, the line.
        message = b"L" + len(line).to_bytes(2, "big") + line
        with self.lock:
            self.listeners[i][3] = message
            for c in [c for door, c in self.followers if door == i]:
                try:
                    c.sendall(message)
                except OSError:
                    pass  # gone: the serving thread sees its end and closes it

    def serve(self):
        # poll, not select: a long run follows more than FD_SETSIZE sockets.
        by_fd = {door[0].fileno(): i for i, door in enumerate(self.listeners)}
        watch = select.poll()
        for fd in list(by_fd) + [self.stop_r]:
            watch.register(fd, select.POLLIN)
        while True:
            for fd, _ in watch.poll():
                if fd == self.stop_r:
                    return
                if fd not in by_fd:  # a follower: the server says nothing more but its end
                    c = next(c for _, c in self.followers if c.fileno() == fd)
                    try:
                        if c.recv(4096):
                            continue
                    except OSError:
                        pass
                    watch.unregister(fd)
                    with self.lock:
                        self.followers = [f for f in self.followers if f[1] is not c]
                    c.close()
                    continue
                i = by_fd[fd]
                c, _ = self.listeners[i][0].accept()
                self.asked += 1
                hello = c.recv(64)  # the hello first, as a door reads it
                with self.lock:
                    c.sendall(self.listeners[i][3])
                    if hello[:1] == b"U":
                        self.followers.append((i, c))
                        watch.register(c.fileno(), select.POLLIN)
                    else:
                        c.close()

    def close(self):
        os.write(self.stop_w, b"x")
        self.thread.join()
        for _, c in self.followers:
            c.close()
        for ls, *_ in self.listeners:
            ls.close()


def voluntary_switches(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))


def load_rows(hz):
    with tempfile.TemporaryDirectory() as work:
        run_dir = os.path.join(work, "run")
        os.makedirs(os.path.join(run_dir, "parlance"), 0o700)
        doors = StatusDoors(os.path.join(run_dir, "parlance"), 100)
        web, url = start_web(run_dir)
        crowd = []
        try:
            t0 = time.perf_counter()
            ls = ws_open(url, "/list", "parlance-list")
            got = ws_messages(ls, lambda m: m.count(b'"door":') == 100)
            took = (time.perf_counter() - t0) * 1000
            print(f"100 doors, all listed: {'in %.0f ms' % took if got else 'NOT within 10 s'}")
            before, switches, asked = cpu_ticks(web.pid), voluntary_switches(web.pid), doors.asked
            select.select([], [], [], 10)
            ticks = cpu_ticks(web.pid) - before
            print(f"list of 100 doors open, 10 s: {ticks} ticks ({ticks * 100 / hz / 10:.2f} % of a core), "
                  f"{(voluntary_switches(web.pid) - switches) / 10:.1f} server wake-ups/s, "
                  f"{(doors.asked - asked) / 10 / 100:.1f} status queries/s per door")
            host = url.split("//")[1].split("/")[0]
            addr = (host.rsplit(":", 1)[0], int(host.rsplit(":", 1)[1]))
            for _ in range(500):
                c = socket.create_connection(addr)
                c.sendall(f"GET / HTTP/1.1\r\nHost: {host}\r\n".encode())
                crowd.append(c)
            pages, lists = [], []
            for _ in range(10):
                t0 = time.perf_counter()
                c = socket.create_connection(addr)
                c.sendall(f"GET / HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n".encode())
                read_until(c, b"</html>", 10)
                pages.append((time.perf_counter() - t0) * 1000)
                c.close()
                t0 = time.perf_counter()
                l2 = ws_open(url, "/list", "parlance-list")
                ok = ws_messages(l2, lambda m: b"paging since" in m)
                lists.append((time.perf_counter() - t0) * 1000 if ok else float("inf"))
                l2.close()
            held = sum(1 for c in crowd if not select.select([c], [], [], 0)[0])
            print(f"500 half-open ({held} still held): the page median {statistics.median(pages):.1f} ms, "
                  f"max {max(pages):.1f} ms; the list with the paging door median {statistics.median(lists):.1f} ms, "
                  f"max {max(lists):.1f} ms")
            t0 = time.perf_counter()
            web.terminate()
            web.wait()
            print(f"SIGTERM to the end, list open, 100 doors, the crowd: {(time.perf_counter() - t0) * 1000:.1f} ms")
            ls.close()
        finally:
            for c in crowd:
                c.close()
            if web.poll() is None:
                web.terminate()
                web.wait()
            doors.close()


def ws_frame(payload):
    mask = os.urandom(4)
    return bytes([0x82, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def timed(samples):
    return statistics.median(samples), max(samples)


class Ttyd:
    """The reference web terminal: ttyd serving `command` on a pty, on a
    loopback port of its choosing, its clients allowed to type, its page on
    xterm.js's DOM renderer as ours is; its log read and dropped."""

    def __init__(self, command):
        self.p = subprocess.Popen([TTYD, "-i", "127.0.0.1", "-p", "0", "-W", "-t", "rendererType=dom",
                                   "-t", "disableLeaveAlert=true"] + command,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True, start_new_session=True)
        for line in self.p.stderr:
            if m := re.search(r"Listening on port: (\d+)", line):
                self.url = f"http://127.0.0.1:{m.group(1)}/"
                break
        else:
            raise RuntimeError("ttyd did not listen")
        threading.Thread(target=self.p.stderr.read, daemon=True).start()

    def child(self, timeout=10.0):
        """The pid of the program it serves, once a page has started it."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with open(f"/proc/{self.p.pid}/task/{self.p.pid}/children") as f:
                pids = f.read().split()
            if pids:
                return int(pids[0])
            select.select([], [], [], 0.05)
        raise TimeoutError("ttyd started no program")

    def close(self):
        self.p.terminate()
        self.p.wait()


def ttyd_rows(browser, hz):
    """Through ttyd, in the same browser: key down in the page to the key
    read from the pty, a word written to the pty to its frame in the page
    (both from pty_stamp.py, on the wall clock the page stamps with); then
    ttyd serving `cat` with its page open and nothing changing."""
    rows = {}
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "stamp.sock")
        ls = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        ls.bind(path)
        ls.listen(1)
        ls.settimeout(10)
        t = Ttyd([sys.executable, STAMP, path])
        try:
            browser.do(cmd="open", url=t.url, timings=True)
            stamp, _ = ls.accept()
            stamp.settimeout(5)
            told = stamp.makefile("rb")
            browser.do(cmd="waitScreen", text="stamp ready", timeout=10000)
            arrived = []
            for i in range(SAMPLES):
                k = chr(ord("a") + i % 26).encode()
                browser.do(cmd="type", text=k.decode())
                while True:
                    kind, keys, at = told.readline().split()
                    if kind == b"k" and k in bytes.fromhex(keys.decode()):
                        arrived.append(float(at))
                        break
            down = [t for key, t in json.loads(browser.do(cmd="timings"))["keys"]][-SAMPLES:]
            rows["to"] = timed([a - d for a, d in zip(arrived, down)])
            sent = []
            for i in range(SAMPLES):
                word = f"w{i:03d}"
                stamp.sendall(word.encode() + b" ")
                kind, at = told.readline().split()
                sent.append((word, float(at)))
                browser.do(cmd="waitScreen", text=word, timeout=5000)
            frames = json.loads(browser.do(cmd="timings"))["frames"]
            rows["back"] = timed([next(t for data, t in frames if word in data and t >= t0) - t0 for word, t0 in sent])
            stamp.close()
        finally:
            t.close()
            ls.close()
    t = Ttyd(["cat"])
    try:
        browser.do(cmd="open", url=t.url)
        cat = t.child()
        select.select([], [], [], 6)  # as for ours: the page's asset connections end first
        before, woke, cat_woke = cpu_ticks(t.p.pid), voluntary_switches(t.p.pid), voluntary_switches(cat)
        select.select([], [], [], 10)
        rows["idle"] = ((voluntary_switches(t.p.pid) - woke) / 10, (voluntary_switches(cat) - cat_woke) / 10,
                        (cpu_ticks(t.p.pid) - before) * 1000 / hz)
    finally:
        t.close()
    return rows


def side_by_side(ours, ref):
    """The rows the goal compares, ours beside ttyd's from this run."""
    def ms(pair):
        return f"{pair[0]:.2f} (max {pair[1]:.2f})"
    print(f"{'side by side, median ms (max)':40} {'ours':22} {'ttyd':22} ratio  goal")
    for key, what in (("to", "key down in the page -> the pty read"), ("back", "the pty written -> frame in the page")):
        theirs = ms(ref[key]) if ref else "not run"
        ratio = f"{ours[key][0] / ref[key][0]:.2f}x" if ref else "-"
        print(f"{what:40} {ms(ours[key]):22} {theirs:22} {ratio:6} <= 1.5x")
    # Each page has its own time origin; in the sum of the two ways an
    # offset between a page's clock and the wall clock cancels.
    both = ours["to"][0] + ours["back"][0]
    theirs = ref["to"][0] + ref["back"][0] if ref else None
    print(f"{'  both ways, the sum of the medians':40} {both:<22.2f} {f'{theirs:.2f}' if ref else 'not run':22} "
          f"{f'{both / theirs:.2f}x' if ref else '-':6} <= 1.5x")
    for i, what in enumerate(("idle, page open: server wake-ups/s", "  the door's / cat's wake-ups/s",
                              "  the server's CPU in 10 s, ms")):
        theirs = f"{ref['idle'][i]:.1f}" if ref else "not run"
        print(f"{what:40} {ours['idle'][i]:<22.1f} {theirs:22}")


def main():
    with tempfile.TemporaryDirectory() as work:
        run_dir = os.path.join(work, "run")
        os.mkdir(run_dir, 0o700)
        cm, cs, line = caller_line()
        door = start_headless(work, run_dir, line)
        web, url = start_web(run_dir)
        browser = None
        try:
            read_until(cm, b"Remote User")
            path = socket_of(run_dir)
            hz = os.sysconf("SC_CLK_TCK")

            before = cpu_ticks(web.pid)
            select.select([], [], [], 5)
            print(f"idle web server, no browser, 5 s: {cpu_ticks(web.pid) - before} ticks")

            # The reference: the same keys through parlance-console attach on a pty.
            pid, viewer, med, worst = attached_key_latency(run_dir, path, cm)
            print(f"key via parlance-console attach to the caller's line: median {med:.3f} ms, max {worst:.3f} ms")
            os.kill(pid, 15)
            os.waitpid(pid, 0)

            # The server's relay alone, from a raw WebSocket client.
            ws = ws_connect(url, "0/" + os.path.basename(path))
            read_until(ws, b"Log: OFF")
            drain(ws)
            drain(cm)
            med, worst = key_latency(lambda k: ws.sendall(ws_frame(k)), cm)
            print(f"key via a WebSocket to the caller's line: median {med:.3f} ms, max {worst:.3f} ms")
            back = []
            for i in range(SAMPLES):
                k = bytes([ord("A") + i % 26])
                drain(ws, 0.01)
                t0 = time.perf_counter()
                os.write(cm, k)
                read_until(ws, k)
                back.append((time.perf_counter() - t0) * 1000)
            med, worst = timed(back)
            print(f"caller's key to the WebSocket: median {med:.3f} ms, max {worst:.3f} ms")
            ws.close()

            # In a real browser, timed inside the page (key down, frame in)
            # and on the caller's line, on the one wall clock.
            browser = Browser()
            browser.do(cmd="open", url=url, timings=True)
            browser.do(cmd="waitScreen", text="Log: OFF", timeout=10000)
            noop = []
            for _ in range(SAMPLES):
                t0 = time.perf_counter()
                browser.do(cmd="exists", selector="#terminal")
                noop.append((time.perf_counter() - t0) * 1000)
            med, worst = timed(noop)
            print(f"the browser driver's own round trip (reference): median {med:.3f} ms, max {worst:.3f} ms")
            drain(cm)
            arrived = []
            got_one = threading.Condition()

            def watch_line():  # each key's arrival on the caller's line, as it comes
                seen = b""
                while len(arrived) < SAMPLES:
                    if select.select([cm], [], [], 5)[0]:
                        seen += os.read(cm, 65536)
                        while len(arrived) < SAMPLES and chr(ord("a") + len(arrived) % 26).encode() in seen:
                            seen = seen.split(chr(ord("a") + len(arrived) % 26).encode(), 1)[1]
                            with got_one:
                                arrived.append(time.time() * 1000)
                                got_one.notify()
                    else:
                        with got_one:
                            got_one.notify()
                        return
            watcher = threading.Thread(target=watch_line)
            watcher.start()
            for i in range(SAMPLES):
                browser.do(cmd="type", text=chr(ord("a") + i % 26))
                with got_one:
                    got_one.wait_for(lambda: len(arrived) > i or not watcher.is_alive(), timeout=5)
            watcher.join()
            keys = json.loads(browser.do(cmd="timings"))["keys"]
            down = [t for key, t in keys][-SAMPLES:]
            ours = {"to": timed([a - d for a, d in zip(arrived, down)])}
            med, worst = ours["to"]
            print(f"key down in the browser to the caller's line: median {med:.3f} ms, max {worst:.3f} ms")
            sent = []
            for i in range(SAMPLES):
                word = f"w{i:03d}"
                sent.append((word, time.time() * 1000))
                os.write(cm, word.encode() + b" ")
                browser.do(cmd="waitScreen", text=word, timeout=5000)
            frames = json.loads(browser.do(cmd="timings"))["frames"]
            back = []
            for word, t0 in sent:
                back.append(next(t for data, t in frames if "w" in data and t >= t0) - t0)
            ours["back"] = med, worst = timed(back)
            print(f"caller's key to the browser (frame in): median {med:.3f} ms, max {worst:.3f} ms")

            browser.do(cmd="open", url=url + "&node=9")  # the list, live
            browser.do(cmd="waitText", selector="#door-list", text="node 0", timeout=10000)
            # The page's asset connections end at the server's keep-alive
            # (5 s): the idle that stays is measured after them.
            select.select([], [], [], 6)
            before, web_woke, door_woke = cpu_ticks(web.pid), voluntary_switches(web.pid), voluntary_switches(door.pid)
            select.select([], [], [], 10)
            ticks = cpu_ticks(web.pid) - before
            ours["idle"] = ((voluntary_switches(web.pid) - web_woke) / 10, (voluntary_switches(door.pid) - door_woke) / 10,
                            ticks * 1000 / hz)
            print(f"web server with the page and its door list open, nothing changing, 10 s: {ticks} ticks "
                  f"({ticks * 1000 / hz:.0f} ms of CPU), {ours['idle'][0]:.1f} server wake-ups/s, "
                  f"{ours['idle'][1]:.1f} door wake-ups/s")
            side_by_side(ours, ttyd_rows(browser, hz) if TTYD else None)
        finally:
            if browser:
                browser.close()
            web.terminate()
            web.wait()
            door.terminate()
            door.wait()
    load_rows(os.sysconf("SC_CLK_TCK"))


if __name__ == "__main__":
    main()

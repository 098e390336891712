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
Run by hand: python3 bench/web_bench.py [build-dir]."""
import base64, json, os, pty, select, socket, statistics, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.dirname(__file__))
from console_bench import (ARGS, CLIENT, attached_key_latency, caller_line, cpu_ticks, drain, key_latency, read_until, socket_of,
                           start_headless)

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, "..", "tests", "web", "browser_driver.mjs")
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


def start_web(run_dir):
    env = dict(os.environ, XDG_RUNTIME_DIR=run_dir)
    web = subprocess.Popen([CLIENT, "web", "--listen", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE, text=True)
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
    """Sockets that answer a status query as a running door does."""

    def __init__(self, folder, count):
        self.stop_r, self.stop_w = os.pipe()
        self.listeners, self.asked = [], 0
        for i in range(count):
            path = os.path.join(folder, f"node{i}.sock")
            ls = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            ls.bind(path)
            ls.listen(8)
            activity = "paging since 12:00:00: Need help" if i == 0 else "at the BBS"
            line = f"{i}\t{path}\tCaller {i}\t{activity}\t0\n".encode()
            # The door's answer: a status message, its type, its length, the line.
            self.listeners.append((ls, b"L" + len(line).to_bytes(2, "big") + line))
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()

    def serve(self):
        by_fd = {ls.fileno(): (ls, line) for ls, line in self.listeners}
        while True:
            ready = select.select(list(by_fd) + [self.stop_r], [], [])[0]
            if self.stop_r in ready:
                return
            for fd in ready:
                ls, line = by_fd[fd]
                c, _ = ls.accept()
                self.asked += 1
                c.recv(64)  # the hello first, as a door reads it
                c.sendall(line)
                c.close()

    def close(self):
        os.write(self.stop_w, b"x")
        self.thread.join()
        for ls, _ in self.listeners:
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
            med, worst = timed([a - d for a, d in zip(arrived, down)])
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
            med, worst = timed(back)
            print(f"caller's key to the browser (frame in): median {med:.3f} ms, max {worst:.3f} ms")

            browser.do(cmd="open", url=url + "&node=9")  # the list, live
            browser.do(cmd="waitText", selector="#door-list", text="node 0", timeout=10000)
            before = cpu_ticks(web.pid)
            select.select([], [], [], 5)
            ticks = cpu_ticks(web.pid) - before
            print(f"web server with a door list open, 5 s: {ticks} ticks ({ticks * 1000 / hz:.0f} ms of CPU)")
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

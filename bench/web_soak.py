#!/usr/bin/env python3
"""The web server at age: SIGTERM's time to its end after a long run of
ordinary use, beside fresh servers' (one with the page open, ones holding
1,000 and 5,000 connections just opened). Two servers run side by side on the
loopback over the same doors (a real door in split-screen chat on a pty,
and 100 status-answering doors as web_bench.py makes them, one of them
paging on and off), each with its page open in headless Chromium on the
real door's console: a key typed a second, the page opened anew every
minute, 150 connections (--burst) held half-open for 30 s every three minutes,
opened again as the server's handshake timeout closes them (one such
burst held at the end); --tick shortens the second, to age a server
faster. Every 30 s each server's descriptors (by kind), RSS and CPU are
logged. At the end the first server gets SIGTERM as it is; the second
under strace, so a slow end shows where it went. Bounded: it stops by
itself after --minutes (25 by default), loopback only.
Run by hand: python3 bench/web_soak.py [build-dir] [--minutes N] [--tick S]
[--burst N] [--tls] [--trace FILE]; --help says what each does."""
import argparse, os, resource, select, socket, subprocess, sys, tempfile, threading, time

HERE = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default="build")
parser.add_argument("--minutes", type=float, default=25.0)
parser.add_argument("--tick", type=float, default=1.0, help="seconds a tick: less ages the server faster")
parser.add_argument("--burst", type=int, default=150, help="connections a burst holds half-open, a server")
parser.add_argument("--tls", action="store_true", help="serve over TLS, with a certificate made for the run")
parser.add_argument("--trace", default=None, help="where the second server's strace goes")
opts = parser.parse_args()
sys.argv[1:] = [opts.build]  # console_bench reads the build folder from here
sys.path.insert(0, HERE)
from console_bench import caller_line, cpu_ticks, read_until, start_headless, socket_of  # noqa: E402
from web_bench import Browser, StatusDoors, start_web  # noqa: E402

BURST = opts.burst
HZ = os.sysconf("SC_CLK_TCK")


def say(text):
    print(f"{time.strftime('%H:%M:%S')} {text}", flush=True)


def state(pid):
    """The server's descriptors by kind, its RSS and its CPU ticks."""
    kinds = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        kind = target.split(":")[0] if ":" in target else "file"
        if kind == "anon_inode":
            kind = target
        kinds[kind] = kinds.get(kind, 0) + 1
    with open(f"/proc/{pid}/status") as f:
        status = dict(l.split(":", 1) for l in f)
    return (f"fds {sum(kinds.values())} {dict(sorted(kinds.items()))}, RSS {status['VmRSS'].strip()}, "
            f"CPU {cpu_ticks(pid) * 1000 // HZ} ms")


def address(url):
    host = url.split("//")[1].split("/")[0]
    return host, (host.rsplit(":", 1)[0], int(host.rsplit(":", 1)[1]))


def half_open(url, count):
    """Requests begun and never ended; over TLS, handshakes never begun."""
    host, addr = address(url)
    crowd = []
    for _ in range(count):
        c = socket.create_connection(addr)
        if url.startswith("http:"):
            c.sendall(f"GET / HTTP/1.1\r\nHost: {host}\r\n".encode())
        crowd.append(c)
    return crowd


def refill(crowd, url):
    """Those the server closed (its handshake timeout) opened again, so the
    burst stays whole while it is held."""
    watch = select.poll()
    for c in crowd:
        watch.register(c, select.POLLIN)
    closed = {fd for fd, _ in watch.poll(0)}
    for c in [c for c in crowd if c.fileno() in closed]:
        crowd.remove(c)
        c.close()
    crowd += half_open(url, BURST - len(crowd))
    return len(closed)


def page_open(browser, url):
    browser.do(cmd="open", url=url + "&node=0")
    browser.do(cmd="waitScreen", text="Log: OFF", timeout=10000)


def sigterm(web):
    t0 = time.perf_counter()
    web.terminate()
    web.wait()
    return (time.perf_counter() - t0) * 1000


def drain_line(cm, stop):
    while not stop.is_set():
        if select.select([cm], [], [], 0.5)[0]:
            try:
                os.read(cm, 65536)
            except OSError:
                return


def main():
    _, most = resource.getrlimit(resource.RLIMIT_NOFILE)  # the bursts, both servers', and the doors'
    resource.setrlimit(resource.RLIMIT_NOFILE, (most, most))
    with tempfile.TemporaryDirectory() as work:
        run_dir = os.path.join(work, "run")
        folder = os.path.join(run_dir, "parlance")
        os.makedirs(folder, 0o700)
        cm, cs, line = caller_line()
        door = start_headless(work, run_dir, line)
        read_until(cm, b"Remote User", 10)
        socket_of(run_dir)
        stop = threading.Event()
        drainer = threading.Thread(target=drain_line, args=(cm, stop))
        drainer.start()
        doors = StatusDoors(folder, 100, first=10)
        doors.say(0, "at the BBS")
        servers, browsers, crowds = [], [], []  # crowds: a burst's connections, one list a server
        tls = []
        if opts.tls:
            tls = ["--tls-cert", os.path.join(work, "cert.pem"), "--tls-key", os.path.join(work, "key.pem")]
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                            "-subj", "/CN=127.0.0.1", "-days", "1", "-out", tls[1], "-keyout", tls[3]],
                           check=True, capture_output=True)
        try:
            # The fresh reference: the same page open, SIGTERM at once; then
            # fresh servers holding more and more connections at SIGTERM, all
            # opened within the last second (so none is dropped yet).
            web, url = start_web(run_dir, *tls)
            b = Browser()
            page_open(b, url)
            say(f"fresh server, page open: SIGTERM to the end {sigterm(web):.1f} ms")
            b.close()
            for held in (1000, 5000):
                if held * 2 > most:
                    continue
                web, url = start_web(run_dir, *tls)
                crowd = half_open(url, held)
                say(f"fresh server, {held} half-open opened: SIGTERM to the end {sigterm(web):.1f} ms")
                for c in crowd:
                    c.close()

            for _ in range(2):
                web, url = start_web(run_dir, *tls)
                servers.append((web, url))
                browsers.append(Browser())
                page_open(browsers[-1], url)
            # The run in ticks (a second each unless --tick says less, to
            # age a server faster): a key each, paging on or off every 20, the
            # page anew every 60, a burst held 30 from tick 60 and every 180,
            # one burst held over the last 15; the state every 30 s.
            start = time.monotonic()
            ticks = int(opts.minutes * 60 / opts.tick)
            logged, paging, crowds = start, False, []
            for n in range(1, ticks + 1):
                now = time.monotonic()
                for b in browsers:
                    try:
                        b.do(cmd="type", text=chr(ord("a") + n % 26))
                    except RuntimeError as e:
                        say(f"type: {e}")
                if n % 20 == 0:
                    paging = not paging
                    doors.say(0, "paging since 12:00:00: Need help" if paging else "at the BBS")
                if n % 60 == 0:
                    for b, (_, url) in zip(browsers, servers):
                        try:
                            page_open(b, url)
                        except RuntimeError as e:
                            say(f"open again: {e}")
                held = (n >= 60 and (n - 60) % 180 < 30) or ticks - n < 15
                if held and not crowds:
                    crowds = [[] for _ in servers]
                    say("half-open burst held")
                elif crowds and not held:
                    for c in sum(crowds, []):
                        c.close()
                    crowds = []
                for crowd, (_, url) in zip(crowds, servers):
                    refill(crowd, url)
                if now - logged >= 30:
                    logged = now
                    for i, (web, _) in enumerate(servers):
                        say(f"server {i} at {(now - start) / 60:.1f} min, tick {n}: {state(web.pid)}")
                select.select([], [], [], max(0.0, start + n * opts.tick - time.monotonic()))

            say(f"the door {'still runs' if door.poll() is None else 'had ended'}")
            web, _ = servers[0]
            say(f"server 0 at the end: {state(web.pid)}")
            say(f"server 0 after {opts.minutes:.0f} min, page open, burst held: SIGTERM to the end "
                f"{sigterm(web):.1f} ms")
            web, _ = servers[1]
            say(f"server 1 at the end: {state(web.pid)}")
            trace = opts.trace or os.path.join(work, "trace")
            tracer = subprocess.Popen(["strace", "-f", "-tt", "-T", "-o", trace, "-p", str(web.pid)],
                                      stderr=subprocess.PIPE, text=True)
            tracer.stderr.readline()  # "Process N attached"
            select.select([], [], [], 2)
            say(f"server 1 under strace: SIGTERM to the end {sigterm(web):.1f} ms")
            tracer.wait()
            with open(trace) as f:
                lines = f.readlines()
            say(f"strace: {len(lines)} lines in {trace}; the last 5:")
            for l in lines[-5:]:
                print("   ", l.rstrip(), flush=True)
        finally:
            for c in sum(crowds, []):
                c.close()
            for b in browsers:
                b.close()
            for web, _ in servers:
                if web.poll() is None:
                    web.terminate()
                    web.wait()
            doors.close()
            door.terminate()
            door.wait()
            stop.set()
            drainer.join()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The operator's console under abuse, beside tmux in the same run:

1. A viewer typing without pause for 10 s (`yes | parlance-console attach`):
   the caller's echo (p50/p99) and the door's RSS growth; tmux: a client on
   a pty flooding its session's pane (running cat) while a second client's
   key is timed to its screen in another session of the same server, and the
   tmux server's RSS growth.
2. 1,000 silent connections under a 256-descriptor limit: the door's CPU over
   10 s and how long `parlance-console list` takes meanwhile; tmux: the same
   against its server's socket, and `tmux ls`.

Run by hand: python3 bench/console_abuse_bench.py [build-dir]. Needs tmux."""
import os, pty, resource, select, shutil, socket, statistics, subprocess, sys, tempfile, threading, time, tty

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
DOOR = os.path.join(build, "parlance")
CLIENT = os.path.join(build, "parlance-console")
ARGS = ["/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"]  # straight into the split-screen chat
FLOOD_S = 10
SILENT = 1000
FD_LIMIT = 256
LIST_TIMEOUT = 15
SILENT_S = 10
KEYS = b"ABCDEFGHIJKLMNOPQRSTUVWX"  # never in the flood ("y\n")


def read_until(fd, needle, timeout=5.0):
    """Reads fd until the needle has come; what came before it is dropped."""
    end = time.monotonic() + timeout
    tail = b""
    while True:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError(needle)
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            raise EOFError(needle)
        if needle in tail + chunk:
            return
        tail = chunk[-(len(needle) - 1):] if len(needle) > 1 else b""


def drain(fd, quiet=0.2):
    while select.select([fd], [], [], quiet)[0]:
        if not os.read(fd, 1 << 16):
            return


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def p99(xs):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(len(xs) * 0.99))]


def echo_while(type_key, out_fd, seconds, watch_pid):
    """Times keys typed one after another for `seconds`; RSS sampled beside."""
    times, peak = [], rss_kb(watch_pid)
    end = time.monotonic() + seconds
    i = 0
    while time.monotonic() < end:
        k = KEYS[i % len(KEYS):i % len(KEYS) + 1]
        i += 1
        t0 = time.perf_counter()
        type_key(k)
        read_until(out_fd, k)
        times.append((time.perf_counter() - t0) * 1000)
        peak = max(peak, rss_kb(watch_pid))
    return times, peak


def report(name, times, rss_before, rss_peak):
    print(f"{name}: {len(times)} keys, echo p50 {statistics.median(times):.2f} ms, p99 {p99(times):.2f} ms, "
          f"max {max(times):.2f} ms; RSS {rss_before} -> {rss_peak} kB (+{rss_peak - rss_before} kB)")


def door_env(run_dir, line):
    env = dict(os.environ, TERM="xterm-256color", PARLANCE_SOUND="none", XDG_RUNTIME_DIR=run_dir)
    if line:
        env["PARLANCE_COM1"] = line
    env.pop("NO_COLOR", None)
    return env


def wait_for(path):
    end = time.monotonic() + 5
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise TimeoutError(path)
        select.select([], [], [], 0.01)


def door_flood(work):
    run_dir = os.path.join(work, "run")
    os.mkdir(run_dir, 0o700)
    cm, cs = pty.openpty()
    tty.setraw(cs)
    door = subprocess.Popen([DOOR] + ARGS, cwd=work, env=door_env(run_dir, os.ttyname(cs)),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        read_until(cm, b"Remote User")
        path = os.path.join(run_dir, "parlance", "node0.sock")
        wait_for(path)
        drain(cm)
        quiet, _ = echo_while(lambda k: os.write(cm, k), cm, 2, door.pid)
        print(f"door, no flood: echo p50 {statistics.median(quiet):.2f} ms, p99 {p99(quiet):.2f} ms")
        before = rss_kb(door.pid)
        flood = subprocess.Popen(["/bin/sh", "-c", 'yes | exec "$0" attach "$1" >/dev/null', CLIENT, path],
                                 env=door_env(run_dir, None), stderr=subprocess.DEVNULL, start_new_session=True)
        read_until(cm, b"y")  # the flood has reached the caller
        times, peak = echo_while(lambda k: os.write(cm, k), cm, FLOOD_S, door.pid)
        report("door, a viewer flooding keys", times, before, peak)
        t0 = time.monotonic()
        door.terminate()
        while door.poll() is None:  # the caller keeps reading, so nothing backs up
            if select.select([cm], [], [], 0.01)[0]:
                os.read(cm, 1 << 16)
            if time.monotonic() - t0 > 10:
                break
        door.wait()
        print(f"door, SIGTERM during the flood: ended after {(time.monotonic() - t0) * 1000:.0f} ms")
        os.killpg(flood.pid, 15)
        flood.wait()
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()


def tmux(sock, *args, **kw):
    return subprocess.run(["tmux", "-S", sock, "-f", "/dev/null"] + list(args), capture_output=True, text=True, **kw)


def tmux_client(sock, session):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execvp("tmux", ["tmux", "-S", sock, "-f", "/dev/null", "attach", "-t", session])
    return pid, fd


def tmux_flood(work):
    sock = os.path.join(work, "tmux.sock")
    # The typist's session and the flooder's are apart, as the caller's line
    # is apart from a viewer's keys: what is timed is the server's service.
    tmux(sock, "new-session", "-d", "-s", "b", "-x", "80", "-y", "25", "cat")
    tmux(sock, "new-session", "-d", "-s", "f", "-x", "80", "-y", "25", "cat")
    server = int(tmux(sock, "display", "-p", "-t", "b", "#{pid}").stdout.strip())
    typist, tfd = tmux_client(sock, "b")
    try:
        drain(tfd, 0.5)
        before = rss_kb(server)
        fpid, ffd = tmux_client(sock, "f")
        stop = threading.Event()

        def pour():
            chunk = b"y\n" * 4096
            while not stop.is_set():
                if select.select([], [ffd], [], 0.1)[1]:
                    try:
                        os.write(ffd, chunk)
                    except OSError:
                        return

        def soak():
            while not stop.is_set():
                if select.select([ffd], [], [], 0.1)[0]:
                    try:
                        os.read(ffd, 1 << 16)
                    except OSError:
                        return
        threads = [threading.Thread(target=pour, daemon=True), threading.Thread(target=soak, daemon=True)]
        for t in threads:
            t.start()
        select.select([], [], [], 0.5)  # the flood under way
        times, peak = echo_while(lambda k: os.write(tfd, k), tfd, FLOOD_S, server)
        report("tmux, a client flooding keys", times, before, peak)
        stop.set()
        for t in threads:
            t.join()
        os.kill(fpid, 15)
        os.waitpid(fpid, 0)
    finally:
        tmux(sock, "kill-server")
        os.kill(typist, 15)
        os.waitpid(typist, 0)


def silent_crowd(path, seconds, pid, list_cmd, env):
    """Opens SILENT connections that never speak; CPU of pid over `seconds`,
    and the time list_cmd takes, started once the crowd is at the door."""
    socks, pending = [], SILENT
    t0 = time.monotonic()
    before = cpu_ticks(pid)
    listed = None
    while time.monotonic() - t0 < seconds:
        while pending and time.monotonic() - t0 < seconds:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect(path)
            except (BlockingIOError, InterruptedError):
                s.close()  # the backlog is full: try again soon
                break
            socks.append(s)
            pending -= 1
        if listed is None and (not pending or time.monotonic() - t0 > 1):
            l0 = time.monotonic()
            try:
                r = subprocess.run(list_cmd, env=env, capture_output=True, text=True, timeout=LIST_TIMEOUT)
                listed = (f"{time.monotonic() - l0:.2f} s", r.returncode, (r.stdout or r.stderr).strip().splitlines()[:1])
            except subprocess.TimeoutExpired:
                listed = (f"no answer in {LIST_TIMEOUT} s", None, [])
        select.select([], [], [], 0.01)
    ticks = cpu_ticks(pid) - before
    seconds = time.monotonic() - t0
    alive = 0
    for s in socks:
        try:
            alive += s.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK) != b""
        except BlockingIOError:
            alive += 1
        except OSError:
            pass
        s.close()
    hz = os.sysconf("SC_CLK_TCK")
    cpu = ticks / hz / seconds * 100
    return len(socks), alive, cpu, listed


def limit_fds():
    resource.setrlimit(resource.RLIMIT_NOFILE, (FD_LIMIT, FD_LIMIT))


def door_crowd(work):
    run_dir = os.path.join(work, "run2")
    os.mkdir(run_dir, 0o700)
    cm, cs = pty.openpty()
    tty.setraw(cs)
    env = door_env(run_dir, os.ttyname(cs))
    door = subprocess.Popen([DOOR] + ARGS, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=limit_fds)
    stop = threading.Event()

    def soak():  # the caller's line is read throughout
        while not stop.is_set():
            if select.select([cm], [], [], 0.1)[0]:
                os.read(cm, 1 << 16)
    t = threading.Thread(target=soak, daemon=True)
    t.start()
    try:
        path = os.path.join(run_dir, "parlance", "node0.sock")
        wait_for(path)
        select.select([], [], [], 1.0)  # the door settles into the chat
        made, alive, cpu, listed = silent_crowd(path, SILENT_S, door.pid, [CLIENT, "list"], env)
        print(f"door, {SILENT} silent connections, {FD_LIMIT} descriptors: {made} connected, {alive} still open "
              f"after {SILENT_S} s; CPU {cpu:.2f} %; list: {listed[0]} (status {listed[1]}): {listed[2]}")
    finally:
        stop.set()
        door.terminate()
        door.wait()
        t.join()


def tmux_crowd(work):
    sock = os.path.join(work, "tmux2.sock")
    subprocess.run(["tmux", "-S", sock, "-f", "/dev/null", "new-session", "-d", "-s", "b", "cat"],
                   preexec_fn=limit_fds, check=True)
    server = int(tmux(sock, "display", "-p", "-t", "b", "#{pid}").stdout.strip())
    try:
        made, alive, cpu, listed = silent_crowd(sock, SILENT_S, server, ["tmux", "-S", sock, "ls"], dict(os.environ))
        print(f"tmux, {SILENT} silent connections, {FD_LIMIT} descriptors: {made} connected, {alive} still open "
              f"after {SILENT_S} s; CPU {cpu:.2f} %; ls: {listed[0]} (status {listed[1]}): {listed[2]}")
    finally:
        tmux(sock, "kill-server")


def main():
    if not shutil.which("tmux"):
        sys.exit("console_abuse_bench.py: tmux is the reference (apt-get install tmux)")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4 * SILENT), hard))
    print(f"{time.strftime('%Y-%m-%d %H:%M:%S')} {os.uname().nodename}, {os.cpu_count()} cores; tmux "
          f"{subprocess.run(['tmux', '-V'], capture_output=True, text=True).stdout.strip()}")
    with tempfile.TemporaryDirectory() as work:
        door_flood(work)
        tmux_flood(work)
        door_crowd(work)
        tmux_crowd(work)


if __name__ == "__main__":
    main()

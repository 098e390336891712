#!/usr/bin/env python3
"""SIGTERM to the web server's end with a crowd just opened: N connections
(1,000, 5,000 and 10,000 by default) opened as fast as the loopback takes
them, each with half a request (over TLS, with --tls, sending nothing, not
even its TLS hello), then, 50 ms later, the descriptors the server holds
and SIGTERM timed to its end. Loopback only; each run stops by itself.
Run by hand: python3 bench/web_crowd.py [build-dir] [--tls] [--sizes 1000,5000] [--repeat 3]."""
import argparse, os, resource, signal, socket, subprocess, tempfile, time

parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default="build")
parser.add_argument("--tls", action="store_true")
parser.add_argument("--sizes", default="1000,5000,10000")
parser.add_argument("--repeat", type=int, default=3)
opts = parser.parse_args()
sizes = [int(n) for n in opts.sizes.split(",")]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(sizes) + 100), hard))

with tempfile.TemporaryDirectory() as d:
    tls_args = []
    if opts.tls:
        key, cert = os.path.join(d, "key.pem"), os.path.join(d, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
        tls_args = ["--tls-cert", cert, "--tls-key", key]
    env = dict(os.environ, PARLANCE_TMPDIR=d, XDG_RUNTIME_DIR=d)
    for n in sizes:
        for _ in range(opts.repeat):
            server = subprocess.Popen([os.path.join(opts.build, "parlance-console"), "web", "--listen", "127.0.0.1:0"]
                                      + tls_args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
            port = int(server.stdout.readline().decode().split("127.0.0.1:")[1].split("/")[0])
            crowd = []
            for _ in range(n):
                s = socket.create_connection(("127.0.0.1", port))
                if not opts.tls:
                    s.send(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                crowd.append(s)
            time.sleep(0.05)
            held = len(os.listdir(f"/proc/{server.pid}/fd"))
            start = time.monotonic()
            server.send_signal(signal.SIGTERM)
            server.wait()  # blocking: a timeout here would poll in steps
            took = (time.monotonic() - start) * 1000
            print(f"{n} opened{' (TLS, silent)' if opts.tls else ''}: the server held {held} descriptors; "
                  f"SIGTERM to the end {took:.1f} ms", flush=True)
            for s in crowd:
                s.close()

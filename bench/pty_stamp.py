#!/usr/bin/env python3
"""What a web terminal serves in web_bench.py's reference rows, in place of
`cat`: its standard input and output are the terminal's pty, read raw.
Each key's arrival is told, with the time it came, on the bench's socket
(argv[1]); each word the bench sends there is written to the pty at once,
with the time it was written. Times are the wall clock in milliseconds, the
clock the browser's page stamps its keys and frames with."""
import os, select, socket, sys, time, tty

bench = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
bench.connect(sys.argv[1])
tty.setraw(0)
os.write(1, b"stamp ready\r\n")
while True:
    ready = select.select([0, bench], [], [])[0]
    if 0 in ready:
        keys = os.read(0, 4096)
        now = time.time() * 1000
        if not keys:
            break
        bench.sendall(f"k {keys.hex()} {now!r}\n".encode())
    if bench in ready:
        word = bench.recv(4096)
        if not word:
            break
        now = time.time() * 1000
        os.write(1, word)
        bench.sendall(f"w {now!r}\n".encode())

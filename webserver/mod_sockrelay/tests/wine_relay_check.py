#!/usr/bin/env python3
"""Runs the 32-bit host stand-in under Wine against the loopback server and checks every
frame the relay sent, byte for byte.
   wine_relay_check.py <wine-run> <prefix> <probe.exe> <mod_sockrelay.dll> <scratch dir>"""
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback_server  # noqa: E402

CONNECTIONS = 3


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def frame(kind, ident, text=None):
    payload = kind + b";" + ident + (b";" + text if text is not None else b"")
    return str(len(payload)).encode() + b";" + payload


def main():
    wine_run, prefix, probe, library, scratch = sys.argv[1:6]
    os.makedirs(scratch, exist_ok=True)
    events = []
    lock = threading.Lock()

    def record(*words):
        with lock:
            events.append(words)
    loopback_server.emit = record
    server = loopback_server.Server(down=False)
    server.echo = True
    with open(os.path.join(scratch, "config.ini"), "w", newline="") as config:
        config.write(f"Host=127.0.0.1\r\nPort={server.port}\r\nConnectionPoolSize=2\r\nMessageQueueSize=8\r\n"
                     "FirstOpenWaitMs=0\r\nServerRetryMs=100\r\n")
    run = subprocess.run([wine_run, "--prefix", prefix, probe, windows_path(library),
                          windows_path(os.path.join(scratch, "mod_sockrelay.dll")), str(CONNECTIONS)],
                         timeout=120)
    sys.stdout.flush()
    high = bytes(range(0x80, 0x100))
    texts = [b"hello", b"", b"a;b;;c", high, b"w" * 20000]
    by_id = {}
    with lock:
        frames = [bytes.fromhex(e[2]) for e in events if e[0] == "FRAME"]
        bad = [e for e in events if e[0] == "BAD"]
        connections = {e[1] for e in events if e[0] == "ACCEPT"}
    for f in frames:
        ident = f[f.index(b";") + 3:][:8]
        by_id.setdefault(ident, []).append(f)
    failures = [f"bad frame {b}" for b in bad]
    if len(by_id) != CONNECTIONS:
        failures.append(f"{len(by_id)} identifiers, expected {CONNECTIONS}")
    for ident, got in by_id.items():
        want = [frame(b"1", ident)] + [frame(b"2", ident, t) for t in texts] + [frame(b"4", ident)]
        if got != want:
            failures.append(f"frames of {ident!r} differ")
    if len(connections) != 2:
        failures.append(f"{len(connections)} worker connections, expected 2")
    if run.returncode != 0:
        failures.append(f"the host stand-in ended with {run.returncode}")
    for f in failures:
        print("FAIL:", f)
    print("wine relay check:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

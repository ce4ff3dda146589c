"""What the Wine benchmarks share: the local server on the setup's port and
the CPU time of processes."""

import os
import socket
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
PORT = 18080
TICK = os.sysconf("SC_CLK_TCK")


def port_busy():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.5):
            return True
    except OSError:
        return False


def start_server(name, catalog, root, packages, wait_seconds):
    """The local server on PORT, once no other run holds the port (waiting up to wait_seconds)."""
    import harness  # the caller puts tests/gui on the path

    until = time.monotonic() + wait_seconds
    while port_busy() and time.monotonic() < until:
        print(f"{name}: port {PORT} is held by another run; waiting", file=sys.stderr, flush=True)
        time.sleep(5)
    server = subprocess.Popen(
        [sys.executable, str(REPO / "tools" / "distserver" / "server.py"), "--port", str(PORT),
         "--catalog", str(catalog), "--root", str(root), "--packages", str(packages), "--quiet"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    harness.wait_until(lambda: server.poll() is not None or port_busy(), 15, what="the server")
    if server.poll() is not None:
        raise SystemExit(f"{name}: the server did not start (port taken meanwhile?)")
    return server


def cpu_seconds(pids):
    """User + system time of the processes (all their threads), in seconds."""
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICK

"""What the Wine benchmarks share: the local server on the setup's port and
the CPU time of processes. The caller puts tests/gui on the path."""

import os
import sys
import time
from pathlib import Path

from distserver import PORT, DistServer, port_in_use

TICK = os.sysconf("SC_CLK_TCK")


def start_server(name, catalog, root, packages, wait_seconds):
    """The local server on PORT serving root, once no other run holds the port
    (waiting up to wait_seconds)."""
    until = time.monotonic() + wait_seconds
    while port_in_use(PORT) and time.monotonic() < until:
        print(f"{name}: port {PORT} is held by another run; waiting", file=sys.stderr, flush=True)
        time.sleep(5)
    try:
        return DistServer(catalog, root=root, packages=packages, quiet=True).start()
    except RuntimeError as error:
        raise SystemExit(f"{name}: {error}")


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

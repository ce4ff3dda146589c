"""Time from the setup's start to its window, for each way the server can stall.

Runs inside `scripts/testenv.sh exec DIR ...` (see bench/window_time.sh), with
tests/gui on PYTHONPATH. Needs the setup's server port (127.0.0.1:18080) free.
Prints one line per case: the time from starting the process to the window
being on the screen, and the time the setup's own log gives (first line to
"[window] shown").
"""

import hashlib
import socket
import sys
import time

import harness
from distserver import PORT, DistServer
from test_hostile_server import control, seconds_to_window, server_get, write_catalog

APP_ID = "12345"
ICON_PATH = "/files/icons/12345.png"


def reply_length():
    """Bytes of the information reply for APP_ID, as the server sends it."""
    sign = hashlib.md5((APP_ID + "482916").encode()).hexdigest()
    return len(server_get("/api.php", op="getaginfo", player="new", id=APP_ID, sign=sign).encode("utf-8"))


class NeverAccepting:
    """The setup's port with a full listen queue: connections are never accepted."""

    def __enter__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", PORT))
        self.listener.listen(0)
        self.fill = []
        for _ in range(3):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", PORT))
            self.fill.append(s)
        time.sleep(0.2)
        return self

    def __exit__(self, *exc):
        for s in self.fill + [self.listener]:
            s.close()


def measure(name):
    for folder in (harness.prefix() / "drive_c").glob("Program Files*/apkico"):
        (folder / "12345.png").unlink(missing_ok=True)  # a killed run leaves its icon
    run = harness.SetupRun(f"setup_{APP_ID}.exe")
    started = time.monotonic()
    run.start()
    try:
        run.main_window(timeout=120)
        waited = time.monotonic() - started
        run.wait_log(r"\[window\] shown")
        own = seconds_to_window(run.log())
    finally:
        run.kill()
        harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                           what="the setup window to go")
    print(f"{name:<48} {waited:6.1f} s {own:6.1f} s", flush=True)


def main():
    print(f"{'case':<48} {'start':>8} {'log':>8}")
    server = DistServer(write_catalog()).start()
    try:
        length = reply_length()
        cases = [
            ("answers at once", {}),
            ("information: silent server", {"/api.php": {"silent": 1}}),
            ("information: headers, then silence", {"/api.php": {"stall": 1}}),
            ("information: trickle, a byte a second", {"/api.php": {"throttle": 1}}),
            (f"information: 100 bytes/s ({length} bytes)", {"/api.php": {"throttle": 100}}),
            ("icon: silent server", {ICON_PATH: {"silent": 1}}),
            ("icon: headers, then silence", {ICON_PATH: {"stall": 1}}),
            ("icon: trickle, a byte a second", {ICON_PATH: {"throttle": 1}}),
            ("icon: 100 bytes/s", {ICON_PATH: {"throttle": 100}}),
            ("information in ~13 s, then a silent icon",
             {"/api.php": {"throttle": max(1, length // 13)}, ICON_PATH: {"silent": 1}}),
        ]
        for name, faults in cases:
            control(reset=1)
            for path, switches in faults.items():
                control(path=path, **switches)
            measure(name)
        control(reset=1)
    finally:
        server.stop()
    measure("connection refused")
    with NeverAccepting():
        measure("connection never accepted")
    return 0


if __name__ == "__main__":
    sys.exit(main())

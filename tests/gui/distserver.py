"""The local distribution server on the port built into the setup, for one test class."""

import os
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SERVER = REPO / "tools" / "distserver" / "server.py"
PORT = 18080  # the setup's built-in server address
# The stand-in packages, served under /soft/ like the setup's download host.
PACKAGES = Path(os.environ.get("SETUP_PACKAGES", REPO / "build" / "packages"))


def port_in_use(port=PORT):
    """True when something already listens on the setup's server port."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def require_free_port(port=PORT):
    if port_in_use(port):
        raise RuntimeError(f"another process listens on 127.0.0.1:{port}, the setup's built-in "
                           "server address; stop it (a demo or a hand-started server?) and rerun")


class DistServer:
    """root: the folder served under /files/ (a new temporary one by default);
    quiet: no line per request in the server's log; args: more of the server's options."""

    def __init__(self, catalog, port=PORT, root=None, packages=PACKAGES, quiet=False, args=()):
        self.catalog, self.port, self.packages, self.quiet = Path(catalog), port, Path(packages), quiet
        self.args = list(args)
        self.root = Path(root) if root else Path(tempfile.mkdtemp(prefix="distserver-"))
        self.proc = None

    def start(self):
        require_free_port(self.port)
        self.proc = subprocess.Popen(
            [sys.executable, str(SERVER), "--port", str(self.port), "--catalog", str(self.catalog),
             "--root", str(self.root), "--packages", str(self.packages)] + (["--quiet"] if self.quiet else []) + self.args,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(self.root.parent / (self.root.name + ".log"), "wb"))
        end = time.monotonic() + 15
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise RuntimeError(f"distribution server ended at start (port {self.port} in use?)")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return self
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("distribution server did not start listening")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()

    def file(self, relative):
        return self.root / relative

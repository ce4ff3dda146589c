"""Drives Windows programs under Wine on the test X display.

Runs inside `scripts/testenv.sh run` (or `exec`), which sets WINEPREFIX, DISPLAY
and TESTENV_WINE_TEMP. Uses xdotool, ImageMagick's `import` and xwininfo; everything
else is the standard library.

Coordinates given to a Window are layout coordinates: pixels from the window's
top-left corner, as in the skin's layout files.
"""

import datetime
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SETUP_BUILD_DIR", REPO / "build"))
SETUP_EXE = Path(os.environ.get("SETUP_EXE", BUILD / "bin" / "setup.exe"))
ARGDUMP_EXE = Path(os.environ.get("ARGDUMP_EXE", BUILD / "bin" / "argdump.exe"))
MSAA_CLIENT_EXE = Path(os.environ.get("MSAA_CLIENT_EXE", BUILD / "bin" / "msaa_client.exe"))
SETUP_INSIDE_EXE = Path(os.environ.get("SETUP_INSIDE_EXE", BUILD / "bin" / "setup_inside.exe"))
ARTIFACTS = Path(os.environ.get("SETUP_ARTIFACTS", BUILD / "test-artifacts"))

MAIN_TITLE = "Palmbay"
# A new window needs a moment before it takes clicks.
SETTLE = 1.0


class HarnessError(AssertionError):
    pass


def _run(args, timeout=15, check=True, env=None):
    try:
        done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        raise HarnessError(f"timed out after {timeout} s: {' '.join(map(str, args))}")
    if check and done.returncode != 0:
        raise HarnessError(f"{' '.join(map(str, args))} failed ({done.returncode}): "
                           f"{done.stderr.decode(errors='replace').strip()}")
    return done


def xdotool(*args, timeout=10, check=True):
    return _run(["xdotool", *map(str, args)], timeout=timeout, check=check).stdout.decode(
        "utf-8", "replace")


def wait_until(predicate, timeout, interval=0.1, what="condition"):
    """Polls predicate until it returns a true value, which is returned."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            raise HarnessError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# ---------------------------------------------------------------- prefix paths

def prefix():
    return Path(os.environ["WINEPREFIX"])


_temp_dir = None


def wine_temp_dir():
    """The prefix's %TEMP% as a Unix path."""
    global _temp_dir
    if _temp_dir is None:
        given = os.environ.get("TESTENV_WINE_TEMP")
        if given:
            _temp_dir = Path(given)
        else:
            # Through a file: services that this start may spawn inherit stdout.
            with tempfile.TemporaryFile() as out:
                subprocess.run(["wine", "cmd", "/c", "echo %TEMP%"], stdin=subprocess.DEVNULL,
                               stdout=out, stderr=subprocess.DEVNULL, timeout=60)
                out.seek(0)
                win = out.read().decode(errors="replace").strip().splitlines()[-1]
            with tempfile.TemporaryFile() as out:
                subprocess.run(["winepath", "-u", win], stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.DEVNULL, timeout=60)
                out.seek(0)
                _temp_dir = Path(os.path.realpath(out.read().decode().strip()))
    return _temp_dir


def windows_path(path):
    """Windows form of a Unix path (drive C: for the prefix's drive_c, else Z:)."""
    path = Path(os.path.realpath(path))
    drive_c = Path(os.path.realpath(prefix() / "drive_c"))
    try:
        rel = path.relative_to(drive_c)
        return "C:\\" + str(rel).replace("/", "\\") if str(rel) != "." else "C:\\"
    except ValueError:
        return "Z:" + str(path).replace("/", "\\")


def work_dir(tag="run"):
    """A fresh folder on drive C: of the prefix, for one run's files."""
    base = prefix() / "drive_c" / "bench"
    base.mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix=f"{tag}-", dir=base))


def app_id_of(file_name):
    """The application id the setup derives from its own file name."""
    stem = file_name.rsplit("\\", 1)[-1].rsplit("/", 1)[-1]
    if "." in file_name:
        stem = stem[:-4]
    return stem.rsplit("_", 1)[1] if "_" in stem else ""


# ---------------------------------------------------------------- pixels

class Shot:
    """An RGB picture of the screen or of part of it."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise HarnessError(f"pixel {x},{y} outside {self.width}x{self.height}")
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        """Part of the picture; parts outside it are dropped."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            return Shot(0, 0, b"")
        rows = [self.rgb[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return Shot(x1 - x0, y1 - y0, b"".join(rows))

    def count(self, rect, predicate):
        """How many pixels in rect (left, top, right, bottom) satisfy predicate(rgb)."""
        left, top, right, bottom = rect
        return sum(1 for y in range(top, bottom) for x in range(left, right)
                   if predicate(self.pixel(x, y)))

    def save(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        raw = b"".join(b"\0" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        path.write_bytes(png)
        return path


def hex_rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def near(colour, expected, tolerance=0):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


WHITE = (255, 255, 255)


def screen_size():
    out = _run(["xwininfo", "-root"]).stdout.decode()
    width = int(re.search(r"Width:\s*(\d+)", out).group(1))
    height = int(re.search(r"Height:\s*(\d+)", out).group(1))
    return width, height


def screenshot():
    """The whole screen."""
    width, height = screen_size()
    rgb = _run(["import", "-window", "root", "-depth", "8", "rgb:-"], timeout=30).stdout
    if len(rgb) != width * height * 3:
        raise HarnessError(f"screenshot has {len(rgb)} bytes, expected {width}x{height} RGB")
    return Shot(width, height, rgb)


def artifact(name):
    """Path of a file under the artifacts folder (folders made as needed)."""
    path = ARTIFACTS / name
    path.parent.mkdir(parents=True, exist_ok=True)
    return path


# ---------------------------------------------------------------- pointer and keys

def pointer():
    out = xdotool("getmouselocation", "--shell")
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def move_pointer(x, y):
    # `mousemove --sync` hangs when the pointer is already there: move, then poll.
    if pointer() == (x, y):
        return
    xdotool("mousemove", x, y)
    wait_until(lambda: pointer() == (x, y), 3, 0.02, f"pointer at {x},{y}")


def key(*keys):
    """Key presses (xdotool names, e.g. "Return", "alt+F4") to the window with the focus."""
    xdotool("key", "--delay", 50, *keys)


# ---------------------------------------------------------------- windows

def find_windows(title, visible=True):
    """Ids of top-level windows whose title is exactly `title`."""
    args = ["search"]
    if visible:
        args.append("--onlyvisible")
    args += ["--name", "^" + re.escape(title) + "$"]
    out = xdotool(*args, check=False)
    return [int(w) for w in out.split()]


def wait_window(title, timeout=20, settle=SETTLE):
    wid = wait_until(lambda: (find_windows(title) or [None])[0], timeout, 0.1,
                     f"a window titled {title!r}")
    time.sleep(settle)
    return Window(wid, title)


class Window:
    def __init__(self, wid, title=""):
        self.wid, self.title = wid, title

    def __repr__(self):
        return f"Window({self.wid}, {self.title!r})"

    def _info(self):
        done = _run(["xwininfo", "-id", str(self.wid)], check=False)
        if done.returncode != 0:
            return None
        info = done.stdout.decode(errors="replace")
        # The X server hands a closed connection's ids to the next client: a
        # window of another title under our id means ours is gone.
        if self.title:
            named = re.search(r'xwininfo: Window id: \S+ "(.*)"', info)
            if named is None or named.group(1) != self.title:
                return None
        return info

    def exists(self):
        return self._info() is not None

    def map_state(self):
        """IsViewable, IsUnviewable, IsUnMapped, or None when the window is gone."""
        info = self._info()
        if info is None:
            return None
        return re.search(r"Map State:\s*(\w+)", info).group(1)

    def viewable(self):
        return self.map_state() == "IsViewable"

    def geometry(self):
        """(x, y, width, height) on the screen."""
        info = self._info()
        if info is None:
            raise HarnessError(f"{self} is gone")

        def field(name):
            return int(re.search(name + r":\s*(-?\d+)", info).group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def to_screen(self, x, y):
        left, top, _, _ = self.geometry()
        return left + x, top + y

    def move_to(self, x, y):
        move_pointer(*self.to_screen(x, y))

    def click(self, x, y, button=1):
        self.move_to(x, y)
        xdotool("click", button)

    def press(self, x, y, button=1):
        self.move_to(x, y)
        xdotool("mousedown", button)

    def release(self, button=1):
        xdotool("mouseup", button)

    def drag(self, start, end, steps=8, pause=0.05):
        """Presses at start, moves to end in steps, releases (layout coordinates of the
        window as it was when the drag began)."""
        sx, sy = self.to_screen(*start)
        ex, ey = self.to_screen(*end)
        move_pointer(sx, sy)
        xdotool("mousedown", 1)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            xdotool("mousemove", sx + (ex - sx) * i // steps, sy + (ey - sy) * i // steps)
            time.sleep(pause)
        wait_until(lambda: pointer() == (ex, ey), 3, 0.02, "pointer at drag end")
        time.sleep(0.1)
        xdotool("mouseup", 1)
        time.sleep(0.3)

    def take_keyboard(self, x, y):
        """Clicks the layout point to give this window the keyboard (windowactivate
        needs a window manager) and waits until the X server says so: keys sent
        before that, on a busy machine, went to no window. Wine at times keeps the
        X focus on another of its windows while the keys still reach this one, so
        the wait gives up quietly."""
        self.click(x, y)
        _settles(lambda: has_keyboard(self.wid), 5)
        time.sleep(0.3)

    def key(self, *keys, focus_at=None):
        """Keys to this window; focus_at (layout point) is clicked first to give it the keyboard."""
        if focus_at is not None:
            self.take_keyboard(*focus_at)
        key(*keys)

    def shot(self):
        """The window's pixels as they are on the screen now."""
        x, y, width, height = self.geometry()
        return screenshot().crop(x, y, width, height)

    def save_shot(self, name):
        """Saves the window's picture under the artifacts folder and returns the Shot."""
        picture = self.shot()
        picture.save(artifact(name))
        return picture

    def wait_gone(self, timeout=10):
        wait_until(lambda: not self.viewable(), timeout, 0.1, f"{self} to disappear")


class MessageBox(Window):
    def ok(self):
        key("Return")
        self.wait_gone()

    def cancel(self):
        key("Escape")
        self.wait_gone()


def has_keyboard(wid):
    return xdotool("getwindowfocus", check=False).strip() == str(wid)


def _settles(predicate, timeout):
    """Whether predicate came true within timeout seconds."""
    try:
        return wait_until(predicate, timeout, 0.05)
    except HarnessError:
        return False


def wait_message_box(caption, timeout=15):
    """The box, once it has the keyboard (tests answer it with keys); on a busy
    machine that can come well after it shows. Given up quietly after a while."""
    box = wait_window(caption, timeout, settle=0.5)
    _settles(lambda: has_keyboard(box.wid), 5)
    return MessageBox(box.wid, caption)


# ---------------------------------------------------------------- processes

def _own_wine_pids(token):
    """Pids of processes in our prefix whose command line contains token."""
    mine, found = str(prefix()), []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            if token not in cmdline:
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={mine}".encode() in environ:
            found.append(int(entry.name))
    return found


def kill_matching(token):
    """Ends processes of our prefix whose command line contains token (a run folder)."""
    for pid in _own_wine_pids(token):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class WineRun:
    """One Windows program started under Wine from its own folder on drive C:."""

    def __init__(self, exe, name=None, args=(), env=None, tag="run"):
        self.dir = work_dir(tag)
        self.exe = self.dir / (name or Path(exe).name)
        shutil.copyfile(exe, self.exe)
        self.args, self.extra_env = list(args), dict(env or {})
        self.proc = None

    @property
    def win_exe(self):
        return windows_path(self.exe)

    def start(self):
        env = dict(os.environ, **self.extra_env)
        out = open(self.dir / "wine-output.txt", "wb")
        self.proc = subprocess.Popen(["wine", str(self.exe), *self.args], cwd=self.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        return self

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=20):
        """Exit code of the program; fails when it still runs after timeout seconds."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{self.exe.name} still runs after {timeout} s")

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        # Whatever it started from its folder (restarted targets, children).
        kill_matching(self.dir.name)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.kill()


class SetupRun(WineRun):
    """The setup program, copied under a name that carries the application id.
    With full_exit_code it is started by argdump.exe from a folder of its own, so
    that wait_exit() gives the whole Windows exit code (Wine passes on its low byte)."""

    def __init__(self, name="setup_12345.exe", args=(), env=None, exe=None, full_exit_code=False, cwd=None):
        exe = Path(exe or SETUP_EXE)
        if not exe.is_file():
            raise HarnessError(f"{exe} does not exist (build it first)")
        super().__init__(exe, name, args, env, tag="setup")
        self.cwd = cwd  # the setup's current folder; by default its own
        app_id = app_id_of(name) or "9693"
        self.log_path = wine_temp_dir() / f"setup_{app_id}.log"
        self.exit_file = None
        if full_exit_code:
            launcher_dir = work_dir("launcher")
            self.launcher = launcher_dir / "launch.exe"
            shutil.copyfile(ARGDUMP_EXE, self.launcher)
            self.exit_file = launcher_dir / "exit-code.txt"

    def start(self, keep_log=False):
        # One log per application id in the shared TEMP: start each run with none
        # (unless another copy is writing it).
        if not keep_log:
            self.log_path.unlink(missing_ok=True)
        if self.exit_file is None:
            assert self.cwd is None, "a current folder of its own goes with full_exit_code"
            return super().start()
        line = " ".join([f'"{self.win_exe}"'] + [f'"{a}"' if " " in a else a for a in self.args])
        env = dict(os.environ, **self.extra_env, ARGDUMP_CMDLINE=line, ARGDUMP_EXIT=windows_path(self.exit_file))
        out = open(self.dir / "wine-output.txt", "wb")
        self.proc = subprocess.Popen(["wine", str(self.launcher), "--launch"], cwd=self.cwd or self.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        return self

    def wait_exit(self, timeout=20):
        code = super().wait_exit(timeout)
        if self.exit_file is None:
            return code
        return int(wait_until(lambda: self.exit_file.exists() and self.exit_file.read_text().strip(), 10,
                              what="the launcher's record of the exit code"))

    def main_window(self, timeout=30):
        return wait_window(MAIN_TITLE, timeout)

    def log(self):
        try:
            return self.log_path.read_bytes().decode("utf-8", "replace").lstrip("\ufeff")
        except FileNotFoundError:
            return ""

    def wait_log(self, pattern, timeout=10):
        """Waits until a log line matches the regular expression; returns the match."""
        regex = re.compile(pattern)
        return wait_until(lambda: regex.search(self.log()), timeout, 0.1,
                          f"log line matching {pattern!r} in {self.log_path}")

    def install_cancelled(self, timeout=10):
        """The InstallCancelled value the run ended with (0 or 1)."""
        return int(self.wait_log(r"InstallCancelled=([01])", timeout).group(1))


def log_time(line_pattern, log):
    """The time stamp of the first line of the setup's log whose text matches
    line_pattern (a regular expression), or None."""
    match = re.search(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) " + line_pattern, log, re.M)
    return datetime.datetime.strptime(match.group(1), "%Y-%m-%d %H:%M:%S.%f") if match else None


# ---------------------------------------------------------------- test cases

class GuiTestCase(unittest.TestCase):
    """Saves a picture of the whole screen after each test and ends what it started."""

    def setUp(self):
        self.runs = []
        left = find_windows(MAIN_TITLE, visible=False)
        if left:
            self.fail(f"a setup window from elsewhere is still on the display: {left}")
        self.addCleanup(self._end_runs)
        self.addCleanup(self._final_screen)

    # Runs give wait_exit() the setup's whole exit code (an extra Wine start each).
    FULL_EXIT_CODES = False

    def start_setup(self, name="setup_12345.exe", args=(), env=None):
        run = SetupRun(name, args, env, full_exit_code=self.FULL_EXIT_CODES)
        self.runs.append(run)
        return run.start()

    def track(self, run):
        self.runs.append(run)
        return run

    def _final_screen(self):
        try:
            screenshot().save(artifact(f"{type(self).__module__}/{self._testMethodName}-end.png"))
        except HarnessError:
            pass

    def _end_runs(self):
        for run in self.runs:
            run.kill()
        # The X server drops the windows of a killed process a moment later.
        wait_until(lambda: not find_windows(MAIN_TITLE, visible=False), 10,
                   what="the setup windows to go")


class ServedTestCase(GuiTestCase):
    """A GuiTestCase whose class shares one local distribution server with the
    catalog that catalog() names (by default tests/gui/catalog.json)."""

    @classmethod
    def catalog(cls):
        return Path(__file__).resolve().parent / "catalog.json"

    SERVER_OPTIONS = ()  # more options of the local server

    @classmethod
    def setUpClass(cls):
        from distserver import DistServer

        cls.server = DistServer(cls.catalog(), options=cls.SERVER_OPTIONS).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

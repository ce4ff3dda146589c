"""Installations stopped hard at a moment named by the setup's log (the setup and
whatever it started killed, once the whole Wine server cut as a power cut would),
and emulator packages that fail to unpack; then the setup run again to the end.
Whatever stopped the first run, the machine must end as a clean installation
leaves it: the emulator's registry in both views, its four services, its folder
file by file, the desktop shortcut, the emulator's app listing, and no package
left in TEMP.

The cases are tables in the test_roads_kill_*.py files, which run side by side;
kill_roads() makes a file's test class. One clean installation per table and run
is the reference for its cases. Each case writes a line (case, runs needed,
final state, time) to build/test-artifacts/e2e/kill-points-TABLE.txt, printed at
the end.
"""

import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

import harness
from distserver import PORT, DistServer, port_in_use
from road import (APK_FILE, APK_PATH, CATALOG, FINISH_BTN, NETFX_PATH, PACKAGES, REPO, SERVICES_KEY,
                  WRONG_BTN, Machine, RoadCase, seed_netfx)

sys.path.insert(0, str(REPO / "tests" / "archive"))
import rar4_writer  # noqa: E402
from winfiles import ShellLink  # noqa: E402

APP_ID = "47001"
SETUP_NAME = f"setup_{APP_ID}.exe"
PLAYER_FILE = "kill/player.rar"  # below the server's root: each case may serve another one
PLAYER_PATH = "/files/" + PLAYER_FILE
GAME = {"id": APP_ID, "name": "青蛙快递 电脑版", "icon": f"icons/{APP_ID}.png",
        "apk": "{base}" + APK_PATH, "player": PLAYER_FILE, "net": "{base}" + NETFX_PATH}

TARGET = r"C:\ProgramData\BSplayer"
ENGINE = TARGET + r"\Engine"
SECOND_TARGET = r"C:\ProgramData\MyGame"  # where a second copy goes when the first place is taken
SECOND_ENGINE = SECOND_TARGET + r"\BSplayer\Engine"
# A large stored entry in the middle of the emulator package: the unpacking
# lasts long enough to be caught half-way.
PADDING_NAME = "Engine\\BlueStacks\\Android\\Root.fs"
PADDING_BYTES = 48 * 1024 * 1024
SERVICES = ("BstHdLogRotatorSvc", "BstHdAndroidSvc", "BstHdUpdaterSvc", "BstHdDrv")
EMULATOR_VIEWS = (r"Software\BlueStacks", r"Software\Wow6432Node\BlueStacks")
# Wine's own programs, started on demand; a stopped setup does not take them along.
SYSTEM_PROGRAMS = {"services.exe", "winedevice.exe", "plugplay.exe", "explorer.exe", "rpcss.exe", "svchost.exe",
                   "wineboot.exe", "conhost.exe", "tabtip.exe", "wineserver"}
PACKAGE_SUFFIXES = (".rar", ".apk", ".exe", ".dltemp", ".dlinfo")
GUID = re.compile(r"[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}")


# ---------------------------------------------------------------- the cases

@dataclass
class Case:
    name: str
    moment: str = ""  # what the log shows (regular expression, "." takes line ends) when the first run is stopped
    start: str = "netfx"  # "fresh": a machine without .NET either
    throttle: str = ""  # path served slowly in the first run, so that its download lasts
    cut: str = "process"  # "power": the whole Wine server goes
    first_package: str = ""  # "unsafe" or "short": served to the first run instead of the good package
    wait_file: str = ""  # after the moment, also wait until this file (Windows path) exists
    apk_handler_seconds: int = 0  # the emulator's APK installer lingers this long in the first run


def after_tool(command):
    return r"\[emulator\] " + command + r".*: \w"


# ---------------------------------------------------------------- packages

def package_entries():
    """(name, bytes or None) of the stand-in emulator package, with the padding in the middle."""
    unpacked = Path(tempfile.mkdtemp(prefix="kill-player-"))
    try:
        subprocess.run(["unrar", "x", "-idq", str(PACKAGES / "player.rar"), str(unpacked) + "/"], check=True,
                       timeout=60)
        entries = []
        for path in sorted(unpacked.rglob("*")):
            name = str(path.relative_to(unpacked)).replace("/", "\\")
            entries.append((name, None if path.is_dir() else path.read_bytes()))
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)
    padding = random.Random(47001).randbytes(PADDING_BYTES)
    files = [i for i, (_, data) in enumerate(entries) if data is not None]
    middle = files[len(files) // 2]
    folders = {name for name, data in entries if data is None}
    extra = [("Engine\\BlueStacks\\Android", None)] if "Engine\\BlueStacks\\Android" not in folders else []
    return entries[:middle] + extra + [(PADDING_NAME, padding)] + entries[middle:]


def write_packages(folder):
    """good.rar, unsafe.rar (one real file stored under a name that leaves the
    folder, so only it is refused) and short.rar (the good one cut after 60 %)."""
    folder.mkdir(parents=True, exist_ok=True)
    entries = package_entries()
    rar4_writer.write_archive(folder / "good.rar", entries)
    unsafe = [(("..\\" + name) if name == "Engine\\HD-Quit.exe" else name, data) for name, data in entries]
    assert unsafe != entries, "the package has no HD-Quit.exe to store under an unsafe name"
    rar4_writer.write_archive(folder / "unsafe.rar", unsafe)
    good = (folder / "good.rar").read_bytes()
    (folder / "short.rar").write_bytes(good[:len(good) * 6 // 10])


# ---------------------------------------------------------------- what a machine holds

def file_digest(path, relative):
    if path.suffix.lower() == ".lnk":  # the emulator's own shortcuts carry times: their fields count
        link = ShellLink(path)
        return (link.target, link.arguments, link.working_dir, link.description, link.icon_location)
    data = path.read_bytes()
    if relative.lower().endswith("install_new.reg"):  # carries the installation's own GUID
        data = GUID.sub("GUID", data.decode("latin-1")).encode("latin-1")
    return hashlib.sha256(data).hexdigest()[:16]


def machine_state(machine):
    """What an installation leaves, read from a stopped machine, in comparable form."""
    registry = machine.registry()
    state = {}
    for view in EMULATOR_VIEWS:
        base = view.lower()
        for key, values in registry.keys.items():
            if key == base or key.startswith(base + "\\"):
                for name, (kind, value) in values.items():
                    text = GUID.sub("GUID", value) if isinstance(value, str) else value
                    state[f"registry {key}\\{name}"] = (kind, text)
    services = {k.split("\\")[-1] for k in registry.keys
                if k.startswith(SERVICES_KEY.lower() + "\\bst") and k.count("\\") == 3}
    for name in sorted(services):
        key = SERVICES_KEY + "\\" + name
        depends = registry.value(key, "DependOnService")
        first = (depends.split("\0")[0] if isinstance(depends, str) else depends[0]) if depends else None
        state[f"service {name}"] = tuple(registry.value(key, v) for v in ("ImagePath", "DisplayName", "Type",
                                                                           "Start")) + (first,)
    for top in (TARGET, SECOND_TARGET):
        root = machine.unix(top)
        for path in sorted(root.rglob("*")) if root.exists() else []:
            relative = top + "\\" + str(path.relative_to(root)).replace("/", "\\")
            # What the emulator's programs record of their own runs (times, counts) differs by nature.
            if "\\userdata\\logs\\" in relative.lower() + "\\":
                continue
            if relative.lower().endswith("\\gadget\\apps.json"):  # compared as the app listing below
                state[f"file {relative}"] = "listing"
                continue
            state[f"file {relative}"] = "folder" if path.is_dir() else file_digest(path, relative)
    for link in sorted(machine.desktop.glob("*.lnk")):
        shell = ShellLink(link)
        state[f"shortcut {link.name}"] = (shell.target, shell.arguments, shell.working_dir, shell.description,
                                          shell.icon_location, shell.raw[21])
    apps = machine.unix(ENGINE + r"\BlueStacks\UserData\Gadget\apps.json")
    state["app listing"] = app_listing(apps.read_text(encoding="utf-8", errors="replace")) if apps.exists() else None
    state["packages in TEMP"] = sorted(p.name for p in machine.temp.iterdir() if p.suffix.lower() in PACKAGE_SUFFIXES)
    return state


def app_listing(text):
    """The emulator's list of games, in no order (two games installed at once list in
    either); the text itself when it is no list."""
    try:
        entries = json.loads(text)
    except ValueError:
        return text
    if not isinstance(entries, list):
        return text
    return sorted(json.dumps(entry, sort_keys=True, ensure_ascii=False) for entry in entries)


def differences(reference, state):
    """Short lines naming what differs from the reference."""
    def short(value):
        text = repr(value)
        return text if len(text) <= 80 else text[:77] + "..."
    lines = []
    for key in sorted(set(reference) | set(state)):
        if key not in state:
            lines.append(f"missing {key}")
        elif key not in reference:
            lines.append(f"extra {key} = {short(state[key])}")
        elif reference[key] != state[key]:
            lines.append(f"changed {key}: {short(reference[key])} -> {short(state[key])}")
    return lines


# ---------------------------------------------------------------- processes of a machine

def windows_processes():
    """pid -> program name of every process of the current prefix."""
    found = {}
    for pid in harness._own_wine_pids(""):
        try:
            first = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        found[pid] = re.split(r"[\\/]", first)[-1].lower()
    return found


def wait_for(predicate, seconds):
    """True as soon as predicate holds, False after seconds."""
    try:
        return bool(harness.wait_until(predicate, seconds, 0.1))
    except harness.HarnessError:
        return False


def signal_all(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


# ---------------------------------------------------------------- the suite

class KillRoads(RoadCase):
    TABLE = ""  # names the table's reference machine and its record
    GAMES = [GAME]  # the catalog entries the table adds
    reference = None  # machine_state of the table's clean installation
    packages = None

    @classmethod
    def record(cls):
        return harness.artifact(f"e2e/kill-points-{cls.TABLE}.txt")

    @classmethod
    def setUpClass(cls):
        games = json.loads(CATALOG.read_text(encoding="utf-8"))["games"] + cls.GAMES
        cls.folder = Path(tempfile.mkdtemp(prefix="kill-suite-"))
        (cls.folder / "catalog.json").write_text(json.dumps({"games": games}, ensure_ascii=False), encoding="utf-8")
        cls.packages = cls.folder / "packages"
        write_packages(cls.packages)
        root = cls.folder / "root"
        cls.serve_package_to(root, "good")
        harness.wait_until(lambda: not port_in_use(PORT), 300, 2, f"port {PORT} to be free")
        cls.server = DistServer(cls.folder / "catalog.json", root=root).start()
        cls.record().write_text("case | runs needed | final state | time\n--- | --- | --- | ---\n", encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder, ignore_errors=True)
        print("\n" + cls.record().read_text(encoding="utf-8"), flush=True)

    @classmethod
    def serve_package_to(cls, root, kind):
        target = root / PLAYER_FILE
        target.parent.mkdir(parents=True, exist_ok=True)
        tmp = target.with_suffix(".tmp")
        shutil.copyfile(cls.packages / f"{kind}.rar", tmp)
        os.replace(tmp, target)

    def serve_package(self, kind):
        self.serve_package_to(self.server.root, kind)

    # -- runs

    def setUp(self):
        cls = type(self)
        if cls.reference is None:
            cls.reference = False  # tried once per run
            cls.reference = self.clean_installation()
        if not cls.reference:
            self.fail("no clean installation to compare with")
        super().setUp()

    # The reference's line in the table: what it installs and its runs.
    REFERENCE = ("clean installation (reference)", 1)

    def clean_installation(self):
        """A whole installation on a clean machine: the state every case must end in."""
        started = time.monotonic()
        self.road = f"kill_reference_{self.TABLE}"
        machine = self.current = Machine(self.road).start()
        self.runs, self.shots = [], 0
        try:
            self.install_reference()
            machine.stop()
            state = machine_state(machine)
            self.assertIn(f"service {SERVICES[0].lower()}", state, "the reference has the emulator's services")
            self.assertEqual(state["packages in TEMP"], [])
            machine.remove()
        finally:
            for run in self.runs:
                run.kill()
            machine.stop()
        self.note(self.REFERENCE[0], self.REFERENCE[1], "finished", time.monotonic() - started)
        return state

    def install_reference(self):
        run, window = self.open_setup(SETUP_NAME)
        self.install(run, window)
        ending = self.to_the_end(run, window)
        self.assertEqual(ending, "finished", f"the clean installation did not finish: {run.log()}")
        shutil.copyfile(run.log_path, harness.artifact(f"e2e/{self.road}/{run.log_path.name}"))

    def open_setup(self, name=SETUP_NAME, env=None):
        return super().open_setup(name, env)

    def to_the_end(self, run, window, timeout=240, answered=0):
        """Drives the run to its end: the reinstall question is answered Yes, a failure
        box is answered; the finish page is left through its button (answered: the
        boxes of the run the test has answered itself). Returns "finished" or
        "failed: CAPTION"."""
        launches = self.emulator_record("launches.txt").count("launch\t")
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            log = run.log()
            if re.search(r"\[page\] 2\n", log):
                window.click(*FINISH_BTN)
                self.assertEqual(run.wait_exit(30), 0)
                # The launcher records the game's start; the machine is read after that.
                started = wait_for(lambda: self.emulator_record("launches.txt").count("launch\t") > launches, 30)
                return "finished" if started else "finished, but the game did not start"
            captions = re.findall(r"\[messagebox\] caption=(.*?) text=", log)
            if len(captions) > answered:
                caption = captions[answered]
                answered += 1
                if caption == "系统":  # the game is listed already: install it again
                    self.answer(caption, "y", "reinstall-question")
                    continue
                self.answer(caption, what="failure-box")
                failure_page = wait_for(lambda: "[page] 3\n" in run.log(), 10)
                if failure_page:  # its button ends the run
                    window.click(*WRONG_BTN)
                    run.wait_exit(20)
                else:  # a failed download stays on the progress page: the user closes it
                    self.stop_setup(run)
                return f"failed: {caption}"
            if not run.running():
                return "ended without finishing"
            time.sleep(0.2)
        self.stop_setup(run)
        return "still running"

    def emulator_record(self, name):
        """A record the emulator's programs keep of their runs, wherever the emulator went."""
        text = ""
        for engine in (ENGINE, SECOND_ENGINE):
            path = self.current.unix(engine + r"\BlueStacks\UserData\Logs" + "\\" + name)
            text += path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""
        return text

    def stop_setup(self, run, since=None, power=False, picture=None, spare=(), registry=None, alone=True):
        """Ends the setup and everything it started (the processes that were not
        there before it, since, and not named in spare, which run on by
        themselves), frozen at once so that nothing moves on while the picture (a
        window) is taken; with power, the whole Wine server goes. Wine's server
        saves the registry as it ends; with registry (the prefix's registry files
        as copied earlier, registry_files()) it is killed without a save and the
        copy put back, as a power cut loses the writes the disk had not got.
        alone: no other setup runs, so no setup window may be left."""
        before = since or {}
        signal_all([run.proc.pid], signal.SIGSTOP)  # starts nothing more from here on
        started = {}
        while True:  # a process it was starting a moment ago shows up late
            new = {pid: name for pid, name in windows_processes().items()
                   if pid not in before and pid not in started and name not in SYSTEM_PROGRAMS | set(spare)}
            if not new:
                break
            signal_all(new, signal.SIGSTOP)
            started.update(new)
            time.sleep(0.05)
        if picture is not None:
            self.snap(picture, "stopped-here")
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if registry is not None:
            signal_all([pid for pid, name in windows_processes().items() if name.startswith("wineserver")], signal.SIGKILL)
            signal_all(windows_processes(), signal.SIGKILL)
            for name, data in registry.items():
                part = self.current.prefix / (name + ".restored")
                part.write_bytes(data)
                os.replace(part, self.current.prefix / name)
            subprocess.run(["wineserver", "-p"], timeout=60, start_new_session=True, **quiet)
        elif power:
            subprocess.run(["wineserver", "-k"], timeout=60, **quiet)
            subprocess.run(["wineserver", "-w"], timeout=60, **quiet)
            subprocess.run(["wineserver", "-p"], timeout=60, start_new_session=True, **quiet)
        for pid in started:  # a spared process goes on where it was
            signal_all([pid], signal.SIGKILL)
        run.kill()
        if alone:
            harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 20,
                               what="the stopped setup's window to go")

    def registry_files(self):
        """The registry as the machine's disk holds it now (what the server last saved)."""
        return {name: (self.current.prefix / name).read_bytes() for name in ("system.reg", "user.reg", "userdef.reg")}

    def note(self, case, runs, final, seconds):
        line = f"{case} | {runs} | {final} | {seconds:.0f} s\n"
        with self.record().open("a", encoding="utf-8") as out:
            out.write(line)

    # -- one case

    def stop_at(self, case, run, window, before):
        """The first run, stopped at the case's moment."""
        moment = re.compile(case.moment, re.S)
        match = harness.wait_until(lambda: moment.search(run.log()), 180, 0.005,
                                   f"the moment {case.moment!r}")
        self.assertTrue(match)
        if case.wait_file:
            harness.wait_until(lambda: self.machine.unix(case.wait_file).exists() or not run.running(), 60, 0.005,
                               what=case.wait_file)
        if case.apk_handler_seconds:
            harness.wait_until(lambda: "installing" in self.emulator_record("apkhandler.txt"), 60, 0.05,
                               what="the emulator's APK installer at work")
        self.stop_setup(run, before, power=case.cut == "power", picture=window)

    def run_case(self, case):
        self.current = self.machine
        if case.start != "fresh":
            seed_netfx(self.machine)
        if case.throttle:  # about ten seconds for the whole file
            self.control(path=case.throttle, throttle=max(1000, self.served_size(case.throttle) // 10))
        if case.first_package:
            self.serve_package(case.first_package)
        if case.apk_handler_seconds:  # time to place its settings before the installer runs
            self.control(path=APK_PATH, throttle=self.served_size(APK_PATH) // 3)

        before = windows_processes()
        run, window = self.open_setup()
        self.install(run, window)
        if case.apk_handler_seconds:
            run.wait_log(r"\[download\] start \S*" + re.escape(APK_FILE), timeout=120)
            self.handler_settings().write_text(f"[Test]\r\nSlowSeconds={case.apk_handler_seconds}\r\n")
        if case.first_package:
            first = self.to_the_end(run, window)
        else:
            self.stop_at(case, run, window, before)
            first = "stopped"
        shutil.copyfile(run.log_path, harness.artifact(f"e2e/{self.road}/first-{run.log_path.name}"))
        self.control(reset=1)
        self.serve_package("good")
        self.handler_settings().unlink(missing_ok=True)

        run, window = self.open_setup()
        self.install(run, window)
        second = self.to_the_end(run, window)
        self.machine.stop()
        found = differences(type(self).reference, machine_state(self.machine))
        clean = second == "finished" and not found
        final = "clean installation" if clean else "; ".join([second] + found[:6] + (
            [f"... {len(found) - 6} more"] if len(found) > 6 else []))
        self.note(case.name, 2 if clean else "more than 2", f"first run {first}; " + final,
                  time.monotonic() - self.started)
        self.assertEqual(second, "finished", run.log())
        self.assertEqual(found, [])

    def served_size(self, path):
        files = {NETFX_PATH: PACKAGES / "net.rar", APK_PATH: PACKAGES / "games" / APK_FILE,
                 PLAYER_PATH: self.server.root / PLAYER_FILE}
        return files[path].stat().st_size

    def handler_settings(self):
        """Settings of the emulator's APK installer (a test knob of the stand-in, not part of a clean installation)."""
        return self.machine.unix(ENGINE + r"\HD-ApkHandler.ini")


def make_test(case):
    def test(self):
        try:
            self.run_case(case)
        except harness.HarnessError as e:  # a run that hung or a window that never came still gets its line
            self.note(case.name, "-", f"not ended: {e}", time.monotonic() - self.started)
            raise
    test.__doc__ = f"stopped at {case.name}"
    return test


def kill_roads(table, cases):
    """The test class of one table of cases."""
    tests = {f"test_kill_{case.name}": make_test(case) for case in cases}
    return type(f"KillRoads_{table}", (KillRoads,), {"TABLE": table, **tests})

"""One road through the setup, as a user takes it: a fresh Windows machine (a copy
of the run's clean Wine prefix with a wineserver of its own), the local
distribution server with the demo catalog, the real window driven with clicks,
and what the run leaves on the machine read back afterwards.

Runs inside `scripts/testenv.sh run` (for the display and the network); each
road swaps WINEPREFIX for its own copy while it runs.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

import harness
from distserver import PORT, DistServer, port_in_use
from harness import GuiTestCase
from prefixes import CleanPrefix
from winfiles import Registry, ShellLink

REPO = harness.REPO
E2E = Path(os.environ.get("E2E_DIR", harness.BUILD / "e2e"))
# The run's clean prefixes, clean64/ and clean32/.
CLEAN = Path(os.environ.get("TESTENV_CLEAN_DIR", E2E))
PACKAGES = Path(os.environ.get("SETUP_PACKAGES", harness.BUILD / "packages"))
CATALOG = REPO / "tools" / "distserver" / "catalog.json"

# Layout points of the window (skin coordinates).
INSTALL_BTN = (300, 297)
FINISH_BTN = (300, 309)
FINISH_BTN_RECT = (210, 287, 390, 332)
WRONG_BTN = (300, 323)
CLOSE_BTN = (588, 12)
MIN_BTN = (564, 12)

# The demo game the roads install (tools/distserver/catalog.json, tools/demogames).
APP_ID = "12345"
SHORT_NAME = "青蛙快递"
PACKAGE = "com.example.frogexpress"
ACTIVITY = "com.example.frogexpress.PondActivity"
LABEL = "青蛙快递"
APK_FILE = "frogexpress.apk"
APK_PATH = "/download/games/" + APK_FILE
PLAYER_PATH = "/download/player.rar"
NETFX_PATH = "/download/net.rar"
ENGINE_PATH = "/download/xlsdk.rar"
TOOL_PATH = "/soft/aapt.rar"

INFO, WARNING = "#FF09A3DC", "#FFFF0000"
EMULATOR_KEY = r"Software\BlueStacks"
NETFX_KEY = r"Software\Microsoft\NET Framework Setup\NDP\v4"
SERVICES_KEY = r"System\CurrentControlSet\Services"
CURRENT_VERSION = "0.10.20.6102"  # the emulator package's


# ---------------------------------------------------------------- the machine

class Machine:
    """A Windows machine of its own for one road."""

    def __init__(self, name, arch="win64"):
        self.clean = CleanPrefix(CLEAN / ("clean32" if arch == "win32" else "clean64"))
        self.name, self.arch = name, arch
        self.dir = E2E / "roads" / name
        self.prefix = self.dir / "prefix"
        self.saved_env = {}

    # -- life

    def start(self):
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        self.clean.copy_to(self.prefix)
        values = {"WINEPREFIX": str(self.prefix), "TESTENV_WINE_TEMP": str(self.temp),
                  "WINEARCH": self.arch}
        for key, value in values.items():
            self.saved_env[key] = os.environ.get(key)
            os.environ[key] = value
        harness._temp_dir = None
        with open(self.dir / "wineserver.log", "wb") as out:
            subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                           timeout=60, start_new_session=True)
        return self

    def stop(self):
        """Ends every process of the machine and its wineserver (which saves the registry
        on its way out). Safe to call again."""
        if not self.saved_env:
            return
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], timeout=60, **quiet)
        try:
            subprocess.run(["wineserver", "-w"], timeout=30, **quiet)
        except subprocess.TimeoutExpired:
            pass
        for pid in harness._own_wine_pids(""):  # anything of this prefix still there
            try:
                if os.path.basename(os.readlink(f"/proc/{pid}/exe")).startswith("wine"):
                    os.kill(pid, 9)
            except OSError:
                pass
        socket_file = self.prefix / "wineserver"
        if socket_file.exists():  # Debian's Wine keeps the server's socket folder in /tmp
            name = socket_file.read_text().strip()
            if re.fullmatch(r"wine-\w+", name):
                shutil.rmtree(Path(tempfile.gettempdir()) / name, ignore_errors=True)
        for key, value in self.saved_env.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        self.saved_env = {}
        harness._temp_dir = None

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    # -- places (Unix paths)

    @property
    def drive_c(self):
        return self.prefix / "drive_c"

    @property
    def temp(self):
        return self.prefix / self.clean.temp

    @property
    def profile(self):
        return self.drive_c / "users" / os.environ.get("USER", "root")

    @property
    def desktop(self):
        return self.profile / "Desktop"

    @property
    def roaming(self):
        return self.profile / "AppData" / "Roaming"

    @property
    def icon_folder(self):
        return self.drive_c / ("Program Files (x86)" if self.arch == "win64" else "Program Files") / "apkico"

    def unix(self, windows_path):
        """The Unix path of a path on drive C:."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return self.drive_c / windows_path[3:].replace("\\", "/")

    # -- Windows programs on this machine

    def run(self, *args, timeout=60):
        return subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout)

    def run_batch(self, lines, timeout=120):
        """Runs the commands as one batch file through cmd (one Wine start for all)."""
        batch = self.drive_c / "road-setup.cmd"
        batch.write_bytes(("@echo off\r\n" + "\r\n".join(lines) + "\r\n").encode("utf-8"))
        done = self.run("cmd", "/c", "C:\\road-setup.cmd", timeout=timeout)
        batch.unlink()
        return done

    def import_reg(self, text):
        """Imports registry text (REGEDIT4 lines) with the system's regedit."""
        path = self.drive_c / "road-import.reg"
        path.write_bytes(b"\xff\xfe" + ("Windows Registry Editor Version 5.00\r\n\r\n" + text).encode("utf-16-le"))
        self.run("regedit", "/s", "C:\\road-import.reg")
        path.unlink()

    # -- what is left (after stop())

    def registry(self):
        return Registry(self.prefix / "system.reg")

    def software_key(self, key):
        """Where a 32-bit program's HKLM\\Software\\... is in this machine's registry file."""
        if self.arch == "win64":
            return re.sub(r"^Software\\", r"Software\\Wow6432Node\\", key, flags=re.I)
        return key


# ---------------------------------------------------------------- the emulator on a machine

def unpack_player_package(dest):
    """The emulator package unpacked with Debian's unrar (as an earlier install would have)."""
    dest.mkdir(parents=True, exist_ok=True)
    subprocess.run(["unrar", "x", "-idq", "-o+", str(PACKAGES / "player.rar"), str(dest) + "/"], check=True,
                   timeout=60)


def seed_emulator(machine, engine_folder, version=CURRENT_VERSION, register=True, started=(), service_settings=""):
    """An emulator installed earlier at engine_folder (a Windows path ending in
    "Engine"): its files, its registration from the package's own template (with
    version as its version; none unless register) and its services, some of
    them started, with service_settings as their HD-Services.ini."""
    unpack_player_package(machine.unix(engine_folder).parent)
    program = machine.unix(engine_folder)
    template = (program / "Install.reg").read_text(encoding="latin-1")
    memory = "dword:00000740" if machine.arch == "win64" else "dword:00000332"
    doubled = engine_folder.replace("\\", "\\\\")
    for placeholder, value in (("%BSGUID%", "0E2E0E2E-0000-4000-8000-00000000E2E0"), ("%BSROOTPATH%", doubled),
                               ("%BSDATAROOTPATH%", doubled + "\\\\BlueStacks"), ("%BSWIDTH%", "00000500"),
                               ("%BSHEIGHT%", "000002D0"), ("%BSMEMORY%", memory)):
        template = template.replace(placeholder, value)
    template = template.replace(CURRENT_VERSION, version)
    (program / "Install_SEED.reg").write_bytes(template.encode("latin-1"))
    if service_settings:
        (program / "HD-Services.ini").write_text(service_settings.replace("\n", "\r\n"))
    lines = [f'regedit /s "{engine_folder}\\Install_SEED.reg"'] if register else []
    hypervisor = "HD-Hypervisor-amd64.sys" if machine.arch == "win64" else "HD-Hypervisor-x86.sys"
    lines += [
        f'sc create BstHdLogRotatorSvc binpath= "{engine_folder}\\HD-LogRotatorService.exe" '
        'displayname= "BlueStacks LogRotator Service"',
        f'sc create BstHdAndroidSvc binpath= "\\"{engine_folder}\\HD-Service.exe\\" BstHdAndroidSvc Android" '
        'displayname= "BlueStacks Android Service" depend= BstHdDrv',
        f'sc create BstHdUpdaterSvc binpath= "{engine_folder}\\HD-UpdaterService.exe" '
        'displayname= "BlueStacks Updater Service"',
        f'sc create BstHdDrv binpath= "{engine_folder}\\{hypervisor}" displayname= "BlueStacks Hypervisor" '
        'type= kernel',
    ]
    lines += [f"sc start {name}" for name in started]
    machine.run_batch(lines)


def seed_netfx(machine):
    """.NET registered the way its installer registers it (32-bit view)."""
    key = "HKEY_LOCAL_MACHINE\\" + NETFX_KEY  # regedit is a 32-bit program here: its view
    machine.import_reg(f'[{key}]\r\n"Install"=dword:00000001\r\n"Version"="4.0.30319"\r\n')


# ---------------------------------------------------------------- log reading

def log_lines(log, tag):
    return re.findall(r"\[" + re.escape(tag) + r"\] (.*)", log)


def stages(log):
    return log_lines(log, "stage")


def statuses(log):
    return log_lines(log, "status")


def hints(log):
    return log_lines(log, "hint")


def progress_values(log):
    return [int(v) for v in log_lines(log, "progress")]


def pages(log):
    return [int(v) for v in log_lines(log, "page")]


def is_subsequence(wanted, seen):
    it = iter(seen)
    return all(any(w == s for s in it) for w in wanted)


# ---------------------------------------------------------------- the road test case

def on_machine(arch):
    """Runs the road on a machine of that architecture ("win32" or "win64")."""
    def mark(test):
        test.arch = arch
        return test
    return mark


class RoadCase(GuiTestCase):
    """Each test is one road on a machine of its own; the class shares one server."""

    EXTRA_GAMES = []  # catalog entries a road class adds to the demo catalog
    FULL_EXIT_CODES = True
    SERVER_ARGS = []  # more options of the local server

    @classmethod
    def setUpClass(cls):
        games = json.loads(CATALOG.read_text(encoding="utf-8"))["games"] + cls.EXTRA_GAMES
        folder = Path(tempfile.mkdtemp(prefix="road-catalog-"))
        catalog = folder / "catalog.json"
        catalog.write_text(json.dumps({"games": games}, ensure_ascii=False), encoding="utf-8")
        # The port is the setup's own: another developer's GUI run may hold it for a while.
        harness.wait_until(lambda: not port_in_use(PORT), 300, 2, f"port {PORT} to be free")
        cls.server = DistServer(catalog, options=cls.SERVER_ARGS).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.started = time.monotonic()
        self.road = self._testMethodName.removeprefix("test_")
        self.shots = 0
        shutil.rmtree(harness.ARTIFACTS / "e2e" / self.road, ignore_errors=True)
        arch = getattr(getattr(self, self._testMethodName), "arch", "win64")
        self.machine = Machine(self.road, arch)
        self.addCleanup(self.finish_road)
        self.machine.start()
        self.control(reset=1)
        for path in (APK_PATH, PLAYER_PATH, NETFX_PATH, ENGINE_PATH, TOOL_PATH, "/api.php"):
            self.stats(path, clear=1)
        super().setUp()

    def finish_road(self):
        for found in self.machine.temp.glob("setup_*.log"):
            shutil.copyfile(found, harness.artifact(f"e2e/{self.road}/{found.name}"))
        self.machine.stop()
        if self.server.proc.poll() is not None:  # a road without a server
            self.server.start()
        self.control(reset=1)  # lets go of held answers
        seconds = time.monotonic() - self.started
        harness.artifact(f"e2e/{self.road}/time.txt").write_text(f"{seconds:.1f} s\n")
        print(f"\n  {self.road}: {seconds:.1f} s", flush=True)
        changed = self.machine.clean.changed_files()
        self.assertEqual(changed, [], "a road wrote into files it shares with the clean prefix")
        # A failed road keeps its machine for a look at it.
        passed = getattr(getattr(self, "_outcome", None), "success", True)
        if passed and not os.environ.get("E2E_KEEP"):
            self.machine.remove()

    def machine_left(self):
        """Ends the machine's programs and reads its registry as it was saved."""
        self.machine.stop()
        return self.machine.registry()

    # -- the server

    def control(self, **switches):
        server_get("/__control", **switches)

    def stats(self, path, clear=0):
        return json.loads(server_get("/__stats", path=path, clear=clear))

    def hits(self, path):
        return self.stats(path)["hits"]

    def requested_ranges(self, path):
        """The Range headers of the last request for path (the server keeps only the last)."""
        last = self.stats(path)["last"] or {}
        return [v for k, v in last.get("headers", []) if k.lower() == "range"]

    # -- the window

    def open_setup(self, name=f"setup_{APP_ID}.exe", env=None):
        run = self.start_setup(name, env=env)
        try:
            window = run.main_window(timeout=60)
        except harness.HarnessError:
            self.keep_diagnostics(run)
            raise
        run.wait_log(r"\[window\] shown", timeout=30)
        self.snap(window, "install-page")
        return run, window

    def keep_diagnostics(self, run):
        """What the screen and the machine's processes look like, for a window that never came."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=10).stdout
        processes = []
        for pid in harness._own_wine_pids(""):
            try:
                processes.append(Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode())
            except (OSError, UnicodeDecodeError):
                pass
        output_file = run.dir / "wine-output.txt"
        output = output_file.read_text(errors="replace") if output_file.exists() else ""
        harness.artifact(f"e2e/{self.road}/diagnostics.txt").write_text(
            f"running: {run.running()}\n\nprocesses:\n" + "\n".join(processes) + f"\n\nwine output:\n{output}"
            f"\n\nwindows:\n{tree}")

    def snap(self, window, what):
        """Saves the window (the whole screen when window is None) as the road's next picture."""
        self.shots += 1
        name = f"e2e/{self.road}/{self.shots:02d}-{what}.png"
        time.sleep(0.4)  # the last update paints
        if window is None:
            return harness.screenshot().save(harness.artifact(name))
        return window.save_shot(name)

    def answer(self, caption, key="Return", what="box", timeout=60):
        """Waits for a message box, keeps its picture and answers it with a key."""
        box = harness.wait_message_box(caption, timeout=timeout)
        self.snap(None, what)
        harness.key(key)
        box.wait_gone()

    def keys_to(self, window, *keys):
        """Keys to the window. Without a window manager, Wine leaves the X keyboard
        focus with the tray's window after a restore from it, although the setup's
        window is the active one again: the focus is handed over first."""
        harness.xdotool("windowfocus", window.wid)
        harness.wait_until(lambda: harness.has_keyboard(window.wid), 10, 0.05, f"{window!r} to have the keyboard")
        time.sleep(0.3)
        harness.key(*keys)

    def wait_page(self, run, page, timeout=120):
        run.wait_log(r"\[page\] " + str(page) + r"\n", timeout=timeout)

    def install(self, run, window):
        window.click(*INSTALL_BTN)
        run.wait_log(r"\[page\] 1", timeout=10)
        self.snap(window, "progress-page")

    def finish(self, run, window, engine_folder, form="new"):
        """On the finish page: the finish button starts the game and ends the run as finished."""
        page = self.snap(window, "finish-page")
        drawn = page.count(FINISH_BTN_RECT, lambda c: not harness.near(c, (255, 255, 255), 8))
        self.assertGreater(drawn, 180 * 45 * 0.5, "the finish button is drawn on the page")
        apk = self.machine.temp / APK_FILE
        self.assertTrue(apk.exists(), "the APK stays until the finish button")
        window.click(*FINISH_BTN)
        self.assertEqual(run.wait_exit(30), 0)
        self.assertEqual(run.install_cancelled(), 0)
        record = f"launch\tform={form}\tpackage={PACKAGE}\tactivity={ACTIVITY}"
        harness.wait_until(lambda: record in self.launches(engine_folder), 30, what="the game's launch record")
        harness.wait_window(LABEL, timeout=30)  # the game's window, titled with its name
        self.snap(None, "game-started")
        self.assertFalse(apk.exists(), "the finish button deletes the APK")

    # -- what the emulator stand-in recorded

    def data_folder(self, engine_folder):
        return self.machine.unix(engine_folder) / "BlueStacks" / "UserData"

    def record(self, engine_folder, name):
        path = self.data_folder(engine_folder) / "Logs" / name
        return path.read_text(encoding="utf-8") if path.exists() else ""

    def launches(self, engine_folder):
        return self.record(engine_folder, "launches.txt")

    def installer_runs(self, engine_folder):
        return self.record(engine_folder, "apkhandler.txt").count("\tinstalling ")

    # -- what the installation left

    def assert_emulator_registered(self, registry, engine_folder, version=CURRENT_VERSION):
        key = self.machine.software_key(EMULATOR_KEY)
        self.assertEqual(registry.value(key, "InstallDir"), engine_folder + "\\")
        self.assertEqual(registry.value(key, "DataDir"), engine_folder + "\\BlueStacks\\")
        self.assertEqual(registry.value(key, "Version"), version)
        self.assertRegex(registry.value(key, "InstallId") or "", r"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
        memory = 0x740 if self.machine.arch == "win64" else 0x332
        self.assertEqual(registry.value(key + r"\Guests\Android", "Memory"), memory)
        screen = registry.key(key + r"\Guests\Android\FrameBuffer\0")
        self.assertEqual({name: value for name, (_, value) in screen.items()},
                         {"windowwidth": 1280, "windowheight": 720, "guestwidth": 1280, "guestheight": 720})

    def assert_services(self, registry, engine_folder):
        """The four services as the setup's sc commands create them (not started)."""
        hypervisor = "HD-Hypervisor-amd64.sys" if self.machine.arch == "win64" else "HD-Hypervisor-x86.sys"
        expected = {
            "BstHdLogRotatorSvc": (f"{engine_folder}\\HD-LogRotatorService.exe", "BlueStacks LogRotator Service", 0x10),
            # sc takes the doubled quotes of its command line away, as Windows' argument rules do.
            "BstHdAndroidSvc": (f"{engine_folder}\\HD-Service.exe BstHdAndroidSvc Android",
                                "BlueStacks Android Service", 0x10),
            "BstHdUpdaterSvc": (f"{engine_folder}\\HD-UpdaterService.exe", "BlueStacks Updater Service", 0x10),
            "BstHdDrv": (f"{engine_folder}\\{hypervisor}", "BlueStacks Hypervisor", 0x1),
        }
        for name, (image, display, kind) in expected.items():
            with self.subTest(service=name):
                key = SERVICES_KEY + "\\" + name
                self.assertEqual(registry.value(key, "ImagePath"), image)
                self.assertEqual(registry.value(key, "DisplayName"), display)
                self.assertEqual(registry.value(key, "Type"), kind)
        # Wine's sc leaves bytes after the list's first name: only that one is checked.
        depends = registry.value(SERVICES_KEY + r"\BstHdAndroidSvc", "DependOnService")
        self.assertEqual(str(depends).split("\0")[0] if isinstance(depends, str) else depends[0], "BstHdDrv")
        self.assertTrue(self.machine.unix(engine_folder).joinpath(hypervisor).is_file())

    def assert_shortcut(self, engine_folder, arguments=None):
        """The desktop shortcut: named after the label, starting the game through the launcher."""
        links = sorted(self.machine.desktop.glob("*.lnk"))
        self.assertEqual([p.name for p in links], [f"{LABEL}.lnk"])
        link = ShellLink(links[0])
        self.assertEqual(link.target, engine_folder + "\\HD-RunApp.exe")
        self.assertEqual(link.arguments, arguments or f"-p {PACKAGE} -a {ACTIVITY} -v Android")
        self.assertEqual(link.working_dir, engine_folder + "\\")
        self.assertEqual(link.description, LABEL)
        icon = f"{engine_folder}\\BlueStacks\\UserData\\Library\\Icons\\{PACKAGE}.{ACTIVITY}.ico"
        self.assertEqual(link.icon_location, icon)
        self.assertTrue(self.machine.unix(icon).is_file())
        self.assertEqual(link.raw[21], 0x22, "the flags byte that asks for elevation")

    def assert_temp_clean(self):
        """The downloaded packages and the unpacked .NET installer are gone."""
        left = sorted(p.name for p in self.machine.temp.iterdir()
                      if p.suffix in (".rar", ".apk", ".exe", ".dltemp", ".dlinfo"))
        self.assertEqual(left, [])


def server_get(resource, **params):
    url = f"http://127.0.0.1:{PORT}{resource}?" + urllib.parse.urlencode(params)
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read().decode("utf-8")

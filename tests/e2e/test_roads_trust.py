"""Roads on which the operator vouches for what runs. A setup built with a key
asks for a reply signed for its request alone (its key's number and a new
nonce), and takes only one that names the hash of every package it runs; the
server keeps two keys, as while keys rotate. On the same roads: no library is
taken from the setup's folder, the current folder or PATH, and the finish
button starts the game through the desktop shell, as the signed-in user."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import harness
from road import APK_FILE, APP_ID, PACKAGES, PACKAGE, REPO, WRONG_BTN, RoadCase, pages, seed_netfx

sys.path.insert(0, str(REPO / "tests" / "archive"))
import rar4_writer  # noqa: E402

PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
KEYS = REPO / "tests" / "trust"
SIGNED_EXE = os.environ.get("SETUP_SIGNED_EXE", str(harness.BUILD / "bin" / "setup_signed.exe"))
SIGNED2_EXE = os.environ.get("SETUP_SIGNED2_EXE", str(harness.BUILD / "bin" / "setup_signed2.exe"))
PROBE_DLL = Path(os.environ.get("PROBE_DLL", harness.BUILD / "bin" / "probe_dll.dll"))
RECORDS_KEY = r"Software\PalmbaySetup\FileRecords"
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
NO_ANSWER = "安装失败,无网络响应或者错误的应用ID!"
# Named like what the download engine imports from its own folder, and like a
# library the setup loads itself.
PROBES = ("dl_peer_id.dll", "Riched20.dll")

# A game whose emulator package's template also writes a Run value.
RUN_KEY_ID = "40077"


class TrustRoads(RoadCase):
    SERVER_ARGS = ["--sign-key", f"1={KEYS / 'reply-test-key.pem'}", "--sign-key", f"2={KEYS / 'reply-test-key-2.pem'}"]
    EXTRA_GAMES = [
        {"id": RUN_KEY_ID, "name": "青蛙快递 电脑版", "icon": "icons/40077.png",
         "apk": "{base}/download/games/frogexpress.apk", "player": "{base}/files/runkey/player.rar",
         "net": "{base}/download/net.rar"},
    ]

    def test_signed_reply_with_every_hash(self):
        current, on_path = harness.work_dir("current"), harness.work_dir("path")
        run = harness.SetupRun(f"setup_{APP_ID}.exe", exe=SIGNED_EXE, full_exit_code=True, cwd=current,
                               env=self.probe_env(on_path))
        # Beside the setup, in its current folder and on PATH.
        probes = self.plant_probes(run.dir, current, on_path)
        run = self.track(run.start())
        window = run.main_window(timeout=60)
        run.wait_log(r"\[window\] shown", timeout=30)
        self.snap(window, "install-page")
        self.install(run, window)
        self.wait_page(run, 2, timeout=240)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertIn("[request] reply signed for id 12345 with key 1", log)
        self.assertEqual(pages(log), [1, 2])
        for name in ("12345.png", "xlsdk.rar", "net.rar", "aapt.rar", "player.rar", APK_FILE):
            self.assertIn(f"{name} matches its hash", log, name)
        self.assertNotIn("expected", log, "no package failed its check")
        self.assertEqual(log.count("[records] recorded "), 2, "the engine's files and the tool's")
        self.assertIn("[engine] loaded ", log)
        self.assertEqual([p.name for p in probes if p.with_name(p.name + ".loaded").exists()], [],
                         "a library was taken from outside its own folder")
        # The game as the signed-in user: the desktop shell started its launcher.
        self.assertRegex(run.log(), r"\[finish\] start .*HD-RunApp\.exe .* through the desktop shell \(0x00000000\)")
        self.assertIn(f"package={PACKAGE}\tactivity=", self.launches(PACKAGE_TARGET))
        self.assertEqual([image for _, image in self.launch_parents()], ["explorer.exe"])

        registry = self.machine_left()
        records = registry.subkeys(self.machine.software_key(RECORDS_KEY))
        self.assertTrue(any(k.lower().endswith("/xlsdk") for k in records), records)
        self.assertTrue(any(k.lower().endswith("/apptool") for k in records), records)

    def test_rotated_key_replays_and_unsigned_hashes(self):
        seed_netfx(self.machine)
        # The shipped build, no key: the reply names the package's hash but is
        # not signed, so the template may not write beyond the emulator's keys.
        self.run_key_package()
        run, window = self.open_setup(f"setup_{RUN_KEY_ID}.exe")
        self.install(run, window)
        caption = run.wait_log(r"\[messagebox\] caption=(.*) text", timeout=120).group(1)
        self.assertEqual(caption, "引擎安装失败")
        self.answer(caption, what="failure-box")
        self.wait_page(run, 3, timeout=20)
        window.click(*WRONG_BTN)
        self.assertEqual(run.wait_exit(30), 1603)
        log = run.log()
        self.assertIn("player.rar matches its hash", log)
        self.assertIn("the package's hash came from an unsigned reply", log)
        self.assertIn("of a package no signed hash vouched for refused", log)

        # A build with the next key installs against the same server. No shell
        # runs now: the finish button starts the launcher itself, and says so.
        run, window = self.open_signed()
        self.install(run, window)
        self.wait_page(run, 2, timeout=240)
        self.end_the_shell()
        self.finish(run, window, PACKAGE_TARGET)
        log = run.log()
        self.assertIn("[request] reply signed for id 12345 with key 2", log)
        self.assertRegex(log, r"\[finish\] start .*HD-RunApp\.exe .* directly: no shell windows \(0x[0-9A-F]{8}\)")
        setup_process = run.wait_log(r"\[start\] process (\d+)").group(1)
        self.assertEqual([pid for pid, _ in self.launch_parents()], [setup_process], "the setup started it")

        # That reply again, for a new request: refused, whatever it says.
        self.control(path="/api.php", replay=1, count=1)
        run, window = self.open_signed()
        run.wait_log(r"reply refused: signature does not verify for id 12345, key 2 and this request's nonce",
                     timeout=30)
        run.wait_log(r"no application information for id 12345", timeout=10)
        run.kill()
        harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                           what="the setup window to go")

        # A signed reply that leaves a package's hash out: no answer, and nothing is fetched.
        for path in ("/files/icons/12345.png", "/download/xlsdk.rar", "/download/player.rar", "/download/net.rar",
                     "/soft/aapt.rar", "/download/games/frogexpress.apk"):
            self.stats(path, clear=1)
        self.control(path="/api.php", without_engine_hash=1, count=1)
        run, window = self.open_signed()
        self.install(run, window)
        self.answer("警告", what="failure-box")
        self.assertIn("[request] reply refused: missing tag #engine_sha256:", run.log())
        self.wait_page(run, 3, timeout=20)
        window.click(*WRONG_BTN)
        self.assertEqual(run.wait_exit(30), 1603)
        for path in ("/files/icons/12345.png", "/download/xlsdk.rar", "/download/player.rar", "/download/net.rar",
                     "/soft/aapt.rar", "/download/games/frogexpress.apk"):
            self.assertEqual(self.hits(path), 0, path)

        registry = self.machine_left()
        for view in (RUN_KEY, r"Software\Wow6432Node" + RUN_KEY[len("Software"):]):
            self.assertIsNone(registry.value(view, "froggy"), view)

    # -- helpers

    def open_signed(self):
        run = self.track(harness.SetupRun(f"setup_{APP_ID}.exe", exe=SIGNED2_EXE, full_exit_code=True).start())
        window = run.main_window(timeout=60)
        run.wait_log(r"\[window\] shown", timeout=30)
        self.snap(window, "install-page")
        return run, window

    def probe_env(self, on_path):
        """The setup's environment: a folder on PATH, and Wine told to search for
        riched20 as Windows does (it prefers its own copy otherwise)."""
        return {"WINEPATH": harness.windows_path(on_path),
                "WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "") + ";riched20=n,b"}

    def plant_probes(self, *folders):
        placed = []
        for folder in folders:
            for name in PROBES:
                shutil.copyfile(PROBE_DLL, folder / name)
                placed.append(folder / name)
        return placed

    def run_key_package(self):
        """The emulator package with one more section in its template: a Run value."""
        unpacked = Path(tempfile.mkdtemp(prefix="road-player-"))
        self.addCleanup(shutil.rmtree, unpacked, ignore_errors=True)
        subprocess.run(["unrar", "x", "-idq", str(PACKAGES / "player.rar"), str(unpacked) + "/"], check=True)
        template = next(unpacked.rglob("Install.reg"))
        template.write_bytes(template.read_bytes() + b'\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\'
                             b'CurrentVersion\\Run]\r\n"froggy"="C:\\\\froggy.exe"\r\n')
        entries = []
        for path in sorted(unpacked.rglob("*")):
            name = str(path.relative_to(unpacked)).replace("/", "\\")
            entries.append((name, None if path.is_dir() else path.read_bytes()))
        package = self.server.file("runkey/player.rar")
        package.parent.mkdir(parents=True, exist_ok=True)
        rar4_writer.write_archive(package, entries)

    def end_the_shell(self):
        """Ends the machine's desktop shell (Wine's explorer.exe)."""
        pids = harness._own_wine_pids("explorer.exe")
        self.assertTrue(pids, "a desktop shell runs")
        for pid in pids:
            os.kill(pid, 9)
        harness.wait_until(lambda: not harness._own_wine_pids("explorer.exe"), 10, what="the shell to end")
        time.sleep(0.5)

    def launch_parents(self):
        """(process id, image) of the process that started the launcher, for each launch."""
        lines = [line for line in self.launches(PACKAGE_TARGET).splitlines() if "\tlaunch\t" in line]
        return [tuple(line.rsplit("\tparent=", 1)[-1].split(" ", 1)) for line in lines]

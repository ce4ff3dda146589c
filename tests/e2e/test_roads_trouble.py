"""Roads where something goes wrong on the way: no server, a server that never
answers, a game package that is not there, a cancelled .NET installer, a
connection that drops and one that stalls, and a hostile server."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import harness
from road import (APK_FILE, APK_PATH, CLOSE_BTN, FINISH_BTN, NETFX_KEY, PACKAGES, PLAYER_PATH,
                  REPO, WRONG_BTN, RoadCase, hints, pages, progress_values, seed_netfx, stages, statuses)

sys.path.insert(0, str(REPO / "tests" / "archive"))
import rar4_writer  # noqa: E402

PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
NO_ANSWER = "安装失败,无网络响应或者错误的应用ID!"
FAILED = "安装失败,请重新安装!"
DOWNLOAD_FAILED_STATUS = "下载失败,请检查网络后重新安装"
# The progress page's hint row (left, top, right, bottom).
HINT_ROW = (20, 338, 580, 358)

CANCEL_ID = "12346"  # the demo game, with the .NET installer a user cancels
HOSTILE_PACKAGE_ID, HOSTILE_LABEL_ID = "31337", "31338"
HOSTILE_LABEL = '..\\..\\回声/海湾:*?"<>|'
# Entry names that aim outside the target folder (C:\ProgramData\BSplayer); {host}
# is a folder of this machine's own file system, reached through drive Z:.
ESCAPES = ["..\\..\\e2e-escaped-dotdot.txt", "Engine\\..\\..\\..\\e2e-escaped-midway.txt",
           "\\e2e-escaped-rooted.txt", "C:\\windows\\e2e-escaped-drive.txt", "Z:{host}\\e2e-escaped-host.txt"]


class TroubleRoads(RoadCase):
    EXTRA_GAMES = [
        {"id": CANCEL_ID, "name": "青蛙快递 电脑版", "icon": "icons/12346.png",
         "apk": "{base}/download/games/frogexpress.apk", "player": "{base}/download/player.rar",
         "net": "{base}/download/net_cancel.rar"},
        {"id": HOSTILE_PACKAGE_ID, "name": "回声海湾 电脑版", "icon": "icons/31337.png",
         "apk": "{base}/download/games/frogexpress.apk", "player": "{base}/files/hostile/player.rar",
         "net": "{base}/download/net.rar"},
        {"id": HOSTILE_LABEL_ID, "name": "回声海湾 电脑版", "icon": "icons/31338.png",
         "apk": "{base}/files/hostile/echobay.apk", "player": "{base}/download/player.rar",
         "net": "{base}/download/net.rar"},
    ]

    def failure_page(self, run, window, caption, text):
        """The warning box, answered, then the failure page."""
        self.answer(caption, what="failure-box")
        self.assertIn(f"[messagebox] caption={caption} text={text}", run.log())
        self.wait_page(run, 3, timeout=20)
        self.snap(window, "failure-page")

    # ------------------------------------------------------------ no answer from the server

    def test_road05_server_down_at_start(self):
        self.server.stop()  # started again when the road ends
        run, window = self.open_setup()
        self.install(run, window)
        self.failure_page(run, window, "警告", NO_ANSWER)
        window.click(*WRONG_BTN)  # the failure button ends the run as cancelled
        self.assertEqual(run.wait_exit(20), 1603)
        self.assertEqual(run.install_cancelled(), 1)
        log = run.log()
        self.assertEqual(stages(log), ["StageStart", "StageFailed"])
        self.assertEqual(pages(log), [1, 3])
        self.assertEqual(statuses(log), [], "nothing was started")

    def test_road05_server_never_answers(self):
        self.control(path="/api.php", silent=1)
        started = time.monotonic()
        run = self.start_setup()
        window = run.main_window(timeout=40)
        waited = time.monotonic() - started
        run.wait_log(r"\[window\] shown")
        self.snap(window, "install-page")
        harness.artifact(f"e2e/{self.road}/time-to-window.txt").write_text(f"{waited:.1f} s\n")
        self.assertLessEqual(waited, 40)
        self.assertRegex(run.log(), r"no answer, given up")
        self.install(run, window)
        self.failure_page(run, window, "警告", NO_ANSWER)
        window.click(*CLOSE_BTN)  # closing on the failure page ends the run as finished
        self.assertEqual(run.wait_exit(20), 1603)
        self.assertEqual(run.install_cancelled(), 0)

    # ------------------------------------------------------------ a game package that is not there

    def test_road06_game_package_missing(self):
        self.control(path=APK_PATH, status=404)
        run, window = self.open_setup()
        self.install(run, window)
        box = harness.wait_message_box("提示", timeout=120)
        self.snap(None, "download-failed-box")
        harness.key("Return")
        box.wait_gone()
        run.wait_log(r"\[messagebox\] answer=OK")
        shot = self.snap(window, "progress-page-download-failed")
        log = run.log()
        self.assertIn("[messagebox] caption=提示 text=下载失败", log)
        self.assertEqual(statuses(log)[-1], DOWNLOAD_FAILED_STATUS)
        self.assertEqual(pages(log), [1], "the run stays on the progress page")
        self.assertNotIn("StageApkInstall", log)
        self.assertEqual(shot.count(HINT_ROW, lambda c: c[2] > 150 and c[0] < 120), 0,
                         "no hint asks the user to wait any more")
        self.assertEqual(progress_values(log)[-1], 80, "the bar keeps what the run had earned")

        # Closing now asks first, and a confirmed close ends the run as cancelled.
        window.click(*CLOSE_BTN)
        self.answer("系统提示", what="close-question")
        self.assertEqual(run.wait_exit(20), 1603, "a failure box was shown")
        self.assertEqual(run.install_cancelled(), 1)
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assertFalse((self.machine.temp / APK_FILE).exists())
        self.assertEqual(list(self.machine.desktop.glob("*.lnk")), [])

    # ------------------------------------------------------------ the user cancels .NET

    def test_road07_netfx_installer_cancelled(self):
        run, window = self.open_setup(f"setup_{CANCEL_ID}.exe")
        self.install(run, window)
        self.failure_page(run, window, "用户取消", FAILED)
        log = run.log()
        window.click(*WRONG_BTN)
        self.assertEqual(run.wait_exit(20), 1603)
        self.assertEqual(run.install_cancelled(), 1)

        self.assertEqual(stages(log), ["StageStart", "StageNetFxCheck", "StageNetFxDownload", "StageNetFxInstall", "StageFailed"])
        self.assertIn("exit code 1602", log)
        self.assertEqual(hints(log)[-1], "重要提示:电脑版版引擎运行需要.NET环境，请正确安装该环境... #FFFF0000")
        self.assertEqual(progress_values(log)[-1], 10)
        self.assertEqual(self.hits(PLAYER_PATH), 0)
        registry = self.machine_left()
        self.assertIsNone(registry.key(self.machine.software_key(NETFX_KEY)))
        self.assert_temp_clean()  # the package and the installer are deleted

    # ------------------------------------------------------------ the engine resumes

    def test_road08_connection_drops_and_stalls(self):
        seed_netfx(self.machine)
        player_size = (PACKAGES / "player.rar").stat().st_size
        apk_size = (PACKAGES / "games" / APK_FILE).stat().st_size
        self.control(path=PLAYER_PATH, drop_after=player_size // 2, count=1)
        self.control(path=APK_PATH, stall=1, stall_after=apk_size // 2, count=1)
        run, window = self.open_setup(env={"DOWNLOAD_ENGINE_STALL_MS": "3000"})
        self.install(run, window)
        run.wait_log(r"\[stage\] StagePlayerInstall", timeout=60)
        player_ranges = self.requested_ranges(PLAYER_PATH)
        run.wait_log(r"\[stage\] StageApkInstall", timeout=60)
        apk_ranges = self.requested_ranges(APK_PATH)
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        # The second request of each picks up where the first one ended.
        self.assertEqual(self.hits(PLAYER_PATH), 2)
        self.assertEqual(player_ranges, [f"bytes={player_size // 2}-"])
        self.assertEqual(self.hits(APK_PATH), 2)
        self.assertEqual(apk_ranges, [f"bytes={apk_size // 2}-"])
        self.assertNotIn("failed:", log)
        self.assertEqual(progress_values(log)[-1], 100)
        self.assertIn("已下载 1.83MB/1.83MB", log)
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)

    # ------------------------------------------------------------ a hostile server

    def hostile_package(self, host_folder):
        """The emulator package with entries that try to leave the target folder."""
        unpacked = Path(tempfile.mkdtemp(prefix="road-player-"))
        self.addCleanup(shutil.rmtree, unpacked, ignore_errors=True)
        subprocess.run(["unrar", "x", "-idq", str(PACKAGES / "player.rar"), str(unpacked) + "/"], check=True)
        entries = []
        for path in sorted(unpacked.rglob("*")):
            name = str(path.relative_to(unpacked)).replace("/", "\\")
            entries.append((name, None if path.is_dir() else path.read_bytes()))
        host = str(host_folder).replace("/", "\\")
        hostile = [(e.format(host=host), b"escaped\n") for e in ESCAPES]
        middle = len(entries) // 2
        package = self.server.file("hostile/player.rar")
        package.parent.mkdir(parents=True, exist_ok=True)
        rar4_writer.write_archive(package, entries[:middle] + hostile + entries[middle:])

    def hostile_label(self):
        """A game whose label holds path separators and reserved characters."""
        subprocess.run([sys.executable, str(REPO / "tools" / "demogames" / "build_apk.py"),
                        str(REPO / "tools" / "demogames" / "frogexpress"),
                        str(self.server.file("hostile/echobay.apk")), "--label", HOSTILE_LABEL],
                       check=True, timeout=120)

    def hostile_road(self, app_id):
        """Runs the setup to its end, finish or failure, and checks that nothing was
        written outside the emulator's target folder, the desktop and the places
        the setup always uses."""
        host_folder = Path(tempfile.mkdtemp(prefix="road-host-"))
        self.addCleanup(shutil.rmtree, host_folder, ignore_errors=True)
        self.hostile_package(host_folder)
        self.hostile_label()
        seed_netfx(self.machine)
        before = files_of(self.machine.drive_c)
        run, window = self.open_setup(f"setup_{app_id}.exe")
        self.install(run, window)
        # Either the finish page or a failure box, never a run that hangs.
        ending = run.wait_log(r"\[page\] 2\n|\[messagebox\] caption=(.*) text", timeout=120)
        if ending.group(1):
            self.failure_page(run, window, ending.group(1), FAILED)
            window.click(*WRONG_BTN)
        else:
            self.snap(window, "finish-page")
            window.click(*FINISH_BTN)
        self.assertEqual(run.wait_exit(30), 1603 if ending.group(1) else 0)
        log = run.log()
        self.machine_left()

        self.assertEqual(list(host_folder.iterdir()), [], "written on the machine's own file system")
        written = changed_files(before, files_of(self.machine.drive_c))
        allowed = [self.machine.unix(r"C:\ProgramData\BSplayer"), self.machine.desktop] + self.setup_places()
        outside = [str(p) for p in written if not any(p == a or a in p.parents for a in allowed)]
        self.assertEqual(outside, [], log)
        self.assertEqual(list(self.machine.drive_c.rglob("e2e-escaped-*")), [])
        # Shortcuts land on the desktop itself, whatever the label says.
        self.assertEqual([p for p in self.machine.desktop.rglob("*") if p.parent != self.machine.desktop], [])
        return log, ending.group(1)

    def test_road11_hostile_emulator_package(self):
        log, failure = self.hostile_road(HOSTILE_PACKAGE_ID)
        self.assertIn("it would reach outside the destination", log)
        self.assertEqual(failure, "引擎安装失败")

    def test_road11_hostile_game_label(self):
        log, failure = self.hostile_road(HOSTILE_LABEL_ID)
        self.assertIsNone(failure)
        self.assertIn(f"label={HOSTILE_LABEL}", log)
        links = [p.name for p in self.machine.desktop.glob("*.lnk")]
        self.assertEqual(len(links), 1, links)
        self.assertFalse(set(links[0][:-4]) & set('\\/:*?"<>|'), links)

    def setup_places(self):
        """Where the setup writes on any road: its own folder, TEMP, the engine, the
        tool and icon folder, the web cookies of its requests."""
        m = self.machine
        return [m.drive_c / "bench", m.temp, m.roaming / "xlsdk", m.roaming / "xlsdk.rar", m.icon_folder,
                m.profile / "AppData" / "Local" / "Microsoft" / "Windows" / "INetCookies"]



def files_of(root):
    """path -> (size, modification time) of every file below root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = Path(folder) / name
            try:
                info = path.lstat()
            except FileNotFoundError:
                continue
            found[path] = (info.st_size, info.st_mtime_ns)
    return found


def changed_files(before, after):
    return sorted(p for p, stamp in after.items() if before.get(p) != stamp)


if __name__ == "__main__":
    unittest.main()

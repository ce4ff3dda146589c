"""The APK stage and the finish page in a real window. The emulator stand-in is
unpacked from its package and registered, .NET is registered, and a real APK
(built by Debian's aapt) waits in TEMP, so its download takes the file-exists
path. The packaging tool is fetched from the local server into a clean icon
folder, the APK is installed into the emulator, the desktop shortcut is read
back, and the finish button's launch is recorded by the emulator's launcher."""

import os
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

import harness
from harness import ServedTestCase, log_time, near
from test_emulator_install import remove_emulator
from test_install_flow import (EMULATOR_KEY, INSTALL_BTN_CENTRE, NETFX_KEY, progress_values, reg,
                               reg_delete)

PACKAGES = Path(os.environ.get("SETUP_PACKAGES", harness.BUILD / "packages"))
FIXTURES = Path(os.environ.get("APK_FIXTURES", harness.BUILD / "test-fixtures" / "apktool")) / "good"

FINISH_BTN_CENTRE = (300, 309)
FINISH_BTN = (210, 287, 390, 332)

# The fixture with a Chinese label: its shortcut is named after it.
PACKAGE, ACTIVITY, LABEL = "com.example.mistisle", "com.example.mistisle.Game", "迷雾岛·传说"
ENGINE = "C:\\ApkGui\\Engine\\"


def utf16(text):
    return text.encode("utf-16-le")


class EmulatorReadyCase(ServedTestCase):
    """.NET registered, the emulator stand-in unpacked and registered, a clean
    icon folder and desktop, and the fixture APK waiting in TEMP."""

    def setUp(self):
        super().setUp()
        drive_c = harness.prefix() / "drive_c"
        self.root = drive_c / "ApkGui"
        self.data = self.root / "Engine" / "BlueStacks" / "UserData"
        self.apk = harness.wine_temp_dir() / "qingwakuaidi.apk"
        self.desktop = drive_c / "users" / os.environ.get("USER", "root") / "Desktop"
        self.icon_folders = [drive_c / "Program Files (x86)" / "apkico", drive_c / "Program Files" / "apkico"]
        self.addCleanup(self.remove_everything)
        self.remove_everything()

        # .NET and the emulator as the registry and the disk show them.
        reg("add", NETFX_KEY)
        self.root.mkdir(parents=True)
        subprocess.run(["unrar", "x", "-idq", "-o+", str(PACKAGES / "player.rar"), str(self.root) + "/"],
                       check=True, timeout=60)
        reg("add", EMULATOR_KEY, "/v", "InstallDir", "/d", ENGINE)
        reg("add", EMULATOR_KEY, "/v", "DataDir", "/d", ENGINE + "BlueStacks\\")
        shutil.copyfile(FIXTURES / "chinese_label.apk", self.apk)
        # Served too: the reply carries its hash, which the copy in TEMP must match.
        served = self.server.file("apk/qingwakuaidi.apk")
        served.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(FIXTURES / "chinese_label.apk", served)

    def remove_everything(self):
        harness.kill_matching("ApkGui")  # the game windows of the emulator's launcher
        remove_emulator()
        reg_delete(NETFX_KEY)
        shutil.rmtree(self.root, ignore_errors=True)
        for folder in self.icon_folders:
            shutil.rmtree(folder, ignore_errors=True)
        self.apk.unlink(missing_ok=True)
        for link in self.desktop.glob("*.lnk"):
            link.unlink()

    def shortcut(self, label=LABEL):
        path = self.desktop / f"{label}.lnk"
        self.assertTrue(path.is_file(), f"no {path.name} on the desktop: {os.listdir(self.desktop)}")
        return path.read_bytes()

    def installer_runs(self):
        log = self.data / "Logs" / "apkhandler.txt"
        return log.read_text(encoding="utf-8").count("\tinstalling ") if log.exists() else 0

    def launches(self):
        log = self.data / "Logs" / "launches.txt"
        return log.read_text(encoding="utf-8") if log.exists() else ""


class ApkInstallTest(EmulatorReadyCase):

    def test_clean_prefix_reaches_the_finish_page_and_the_finish_button_starts_the_game(self):
        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        window.click(*INSTALL_BTN_CENTRE)
        run.wait_log(r"\[page\] 2", timeout=120)
        time.sleep(0.5)  # the page paints
        shot = window.save_shot("apk_install/finish_page.png")
        drawn = shot.count(FINISH_BTN, lambda c: not near(c, (255, 255, 255), 8))
        self.assertGreater(drawn, 180 * 45 * 0.5, "the finish button is on the page")

        log = run.log()
        self.assertEqual(re.findall(r"\[stage\] (\w+)", log),
                         ["StageStart", "StageToolAcquire", "StagePlayerCheck", "StageApkDownload",
                          "StageApkInstall", "StageFinished"])
        self.assertEqual(progress_values(log), [10, 70, 100])
        self.assertIn("[tool] fetching http://127.0.0.1:18080/soft/aapt.rar", log)
        self.assertTrue(any((f / "apptool" / "aapt.exe").is_file() for f in self.icon_folders))
        self.assertIn(f"[aapt] package={PACKAGE} activity={ACTIVITY} label={LABEL}", log)
        self.assertEqual(self.installer_runs(), 1)

        link = self.shortcut()
        self.assertEqual(link[21], 0x22)
        args = f"-p {PACKAGE} -a {ACTIVITY} -v Android"
        for text in (args, LABEL, ENGINE, f"{ENGINE}BlueStacks\\UserData\\Library\\Icons\\{PACKAGE}.{ACTIVITY}.ico"):
            self.assertIn(utf16(text), link, text)

        window.click(*FINISH_BTN_CENTRE)
        window.wait_gone(timeout=20)
        self.assertEqual(run.install_cancelled(), 0)
        expected = f"launch\tform=new\tpackage={PACKAGE}\tactivity={ACTIVITY}"
        harness.wait_until(lambda: expected in self.launches(), 30, what="the launcher's record of the game")
        self.assertFalse(self.apk.exists(), "the finish button deletes the APK")
        harness.wait_window(LABEL, timeout=20)  # the game's window, titled with its name
        harness.screenshot().save(harness.artifact("apk_install/game_started.png"))

    def test_installed_game_kept_with_no_still_gets_its_shortcut_in_the_emulators_form(self):
        # Installed before, by an emulator whose launcher takes the old arguments.
        (self.root / "Engine" / "HD-ApkHandler.ini").write_text("[Test]\r\nOldShortcutForm=1\r\n")
        subprocess.run(["wine", ENGINE + "HD-ApkHandler.exe", harness.windows_path(self.apk)],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=60)
        self.assertEqual(self.installer_runs(), 1)

        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        window.click(*INSTALL_BTN_CENTRE)
        box = harness.wait_message_box("系统", timeout=120)
        box.shot().save(harness.artifact("apk_install/already_installed_question.png"))
        self.assertIn("[messagebox] caption=系统 text=《青蛙快递》已经安装,或者未被成功移除,是否重复安装?", run.log())
        harness.key("n")
        box.wait_gone()
        run.wait_log(r"\[page\] 2", timeout=30)
        time.sleep(0.5)
        window.save_shot("apk_install/finish_page_kept.png")

        log = run.log()
        self.assertIn("[messagebox] answer=No", log)
        self.assertIn("[status] apk安装完成.", log)
        self.assertEqual(self.installer_runs(), 1, "no second run of the installer")
        self.assertIn(utf16(f"Android {PACKAGE} {ACTIVITY}"), self.shortcut())

    def test_installer_that_crashes_or_fails_ends_at_once_with_its_failure(self):
        # The emulator's installer ends with an exception's code or a failure code
        # and lists nothing: its failure box at once, no 12 s of list checks first.
        for exit_code, logged in (("0xC0000005", "the installer crashed (exit code 0xC0000005)"),
                                  ("1", "the installer failed (exit code 1)")):
            with self.subTest(exit_code=exit_code):
                (self.root / "Engine" / "HD-ApkHandler.ini").write_text(f"[Test]\r\nExitCode={exit_code}\r\n")
                run = self.start_setup("setup_12345.exe")
                window = run.main_window()
                window.click(*INSTALL_BTN_CENTRE)
                box = harness.wait_message_box("ApkHandler", timeout=120)
                box.shot().save(harness.artifact(f"apk_install/installer_exit_{exit_code}.png"))
                log = run.log()
                self.assertIn("[messagebox] caption=ApkHandler text=安装失败,请重新安装!", log)
                self.assertIn(f"HD-ApkHandler.exe: ended, exit code {exit_code}", log)
                self.assertIn(logged, log)
                ended = log_time(r"\[apk\] \S*HD-ApkHandler\.exe: ended", log)
                boxed = log_time(r"\[messagebox\] caption=ApkHandler", log)
                self.assertLess((boxed - ended).total_seconds(), 3, "the box came without the list checks")
                self.assertNotIn("not listed in time", log)
                self.assertNotIn("\tquit", self.launches(), "the emulator is not stopped for a failed installer")
                box.ok()
                run.wait_log(r"\[page\] 3")
                self.assertFalse(any(self.desktop.glob("*.lnk")), "no shortcut")
                run.kill()
                harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                                   what="the setup window to go")


if __name__ == "__main__":
    unittest.main()

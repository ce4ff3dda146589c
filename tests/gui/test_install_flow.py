"""The install flow against the local distribution server: the game's name and icon,
the stage chain with packages already downloaded, and the failure boxes."""

import os
import re
import shutil
import subprocess
import unittest
import zipfile
from pathlib import Path

import harness
from harness import ServedTestCase, hex_rgb, near

HERE = Path(__file__).resolve().parent
BAND = hex_rgb("#09A3DC")
ICON_RECT = (100, 74, 220, 194)
NAME_RECT = (225, 74, 500, 194)
INSTALL_BTN_CENTRE = (300, 297)
WRONG_BTN = (210, 301, 390, 346)

NETFX_KEY = r"HKLM\Software\Microsoft\NET Framework Setup\NDP\v4"
EMULATOR_KEY = r"HKLM\Software\BlueStacks"


def reg(*args):
    # The setup is a 32-bit program: write the registry view it reads.
    subprocess.run(["wine", "reg", *args, "/f", "/reg:32"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)


def reg_delete(key):
    subprocess.run(["wine", "reg", "delete", key, "/f", "/reg:32"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def progress_values(log):
    return [int(v) for v in re.findall(r"\[progress\] (\d+)", log)]


class InstallFlowTest(ServedTestCase):

    def with_netfx_and_emulator(self, version=None):
        """.NET registered and an emulator installed, as the registry and disk show them."""
        drive_c = harness.prefix() / "drive_c"
        (drive_c / "BlueStacksTest" / "Program").mkdir(parents=True, exist_ok=True)
        (drive_c / "BlueStacksTest" / "Data" / "UserData").mkdir(parents=True, exist_ok=True)
        (drive_c / "BlueStacksTest" / "Program" / "HD-RunApp.exe").write_bytes(b"MZ")  # an emulator has its launcher
        reg("add", NETFX_KEY)
        reg("add", EMULATOR_KEY, "/v", "InstallDir", "/d", "C:\\BlueStacksTest\\Program\\")
        reg("add", EMULATOR_KEY, "/v", "DataDir", "/d", "C:\\BlueStacksTest\\Data\\")
        if version:
            reg("add", EMULATOR_KEY, "/v", "Version", "/d", version)
        self.addCleanup(reg_delete, NETFX_KEY)
        self.addCleanup(reg_delete, EMULATOR_KEY)

    def test_window_shows_the_games_name_and_icon(self):
        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        run.wait_log(r"\[window\] shown")
        self.assertIn("青蛙快递 电脑版", run.log())
        shot = window.shot()
        window.save_shot("install_flow/name_and_icon.png")
        # The icon covers most of its square; the name draws white glyphs on the band.
        icon_share = shot.count(ICON_RECT, lambda c: not near(c, BAND, 12)) / (120 * 120)
        self.assertGreater(icon_share, 0.6)
        white = shot.count(NAME_RECT, lambda c: min(c) > 200)
        self.assertGreater(white, 150)

    def test_chain_with_everything_present_runs_nested_to_full_progress(self):
        self.with_netfx_and_emulator(version="0.10.17.5713")
        apk = harness.wine_temp_dir() / "qingwakuaidi.apk"
        with zipfile.ZipFile(apk, "w") as whole:  # a zip file, though no APK
            whole.writestr("AndroidManifest.xml", b"already downloaded")
        # The server serves the same bytes, so that they pass the hash the reply gives.
        shutil.copyfile(apk, self.server.file("apk/qingwakuaidi.apk"))
        self.addCleanup(apk.unlink, missing_ok=True)

        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        window.click(*INSTALL_BTN_CENTRE)
        run.wait_log(r"\[stage\] StageApkInstall", timeout=20)
        log = run.log()
        self.assertEqual(progress_values(log), [10, 70, 100])
        # What follows is the APK's own failure: this one is no APK.
        stages = re.findall(r"\[stage\] (\w+)", log)
        self.assertEqual(stages[:6], ["StageStart", "StageNetFxCheck", "StageToolAcquire", "StagePlayerCheck",
                                      "StageApkDownload", "StageApkInstall"])
        self.assertIn("already present: C:\\", log)
        self.assertIn("[hint] 友情提示:正在下载《青蛙快递》游戏文件,请耐心等待...", log)
        window.save_shot("install_flow/chain_progress.png")

    def test_apk_url_without_file_name_warns_and_fails(self):
        self.with_netfx_and_emulator()

        run = self.start_setup("setup_20001.exe")
        window = run.main_window()
        window.click(*INSTALL_BTN_CENTRE)
        box = harness.wait_message_box("警告", timeout=20)
        self.assertIn("[messagebox] caption=警告 text=安装失败,请重新安装!", run.log())
        box.ok()
        run.wait_log(r"\[page\] 3")
        shot = window.shot()
        window.save_shot("install_flow/no_file_name_failure.png")
        wrong = shot.count(WRONG_BTN, lambda c: not near(c, (255, 255, 255), 8))
        self.assertGreater(wrong, 180 * 45 * 0.5)


if __name__ == "__main__":
    unittest.main()

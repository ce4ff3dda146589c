"""The emulator installed from its package in a real window, on a prefix without
the emulator or .NET. The .NET and emulator packages and the APK are put into
TEMP first, so their downloads take the file-exists path (this build has no
download engine): the run goes through the .NET installer, unpacking and
registration to the APK download."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

import zipfile

import harness
from harness import ServedTestCase

sys.path.insert(0, str(harness.REPO / "tests" / "archive"))
import rar4_writer  # noqa: E402
from test_install_flow import INSTALL_BTN_CENTRE, NETFX_KEY, progress_values, reg, reg_delete

PACKAGES = Path(os.environ.get("SETUP_PACKAGES", harness.BUILD / "packages"))
SERVICES = ("BstHdLogRotatorSvc", "BstHdAndroidSvc", "BstHdUpdaterSvc", "BstHdDrv")
SERVICE_KEY = r"HKLM\SYSTEM\CurrentControlSet\Services"


def wine_quiet(*args):
    subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def reg_query(key, value, view="32"):
    """The value's data as `reg query` prints it, or None."""
    done = subprocess.run(["wine", "reg", "query", key, "/v", value, f"/reg:{view}"],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    match = re.search(rf"{re.escape(value)}\s+REG_\w+\s+(.*)", done.stdout.decode(errors="replace"))
    return match.group(1).strip() if match else None


def remove_emulator():
    """No emulator on the machine: services, both registry views, the install folders."""
    for name in SERVICES:
        wine_quiet("sc", "delete", name)
    for view in ("32", "64"):
        for key in (r"HKLM\Software\BlueStacks", r"HKLM\Software\Wow6432Node\BlueStacks"):
            wine_quiet("reg", "delete", key, "/f", f"/reg:{view}")
    program_data = harness.prefix() / "drive_c" / "ProgramData"
    for folder in ("BSplayer", "MyGame"):
        shutil.rmtree(program_data / folder, ignore_errors=True)


class EmulatorInstallTest(ServedTestCase):
    # A server that publishes no hashes: what the setup checks of a package by
    # itself (its archive, its zip directory) is what these roads are about.
    SERVER_OPTIONS = ("--no-hashes",)

    def setUp(self):
        super().setUp()
        temp = harness.wine_temp_dir()
        self.netfx = temp / "NetFx20SP2_x86.rar"
        self.player = temp / "player.rar"
        self.apk = temp / "qingwakuaidi.apk"
        remove_emulator()
        reg_delete(NETFX_KEY)
        self.addCleanup(reg_delete, NETFX_KEY)
        self.addCleanup(remove_emulator)
        for path in (self.netfx, self.player, self.apk, temp / "NetFx20SP2_x86.exe"):
            self.addCleanup(path.unlink, missing_ok=True)

    def test_netfx_and_emulator_packages_lead_to_the_apk_download(self):
        shutil.copyfile(PACKAGES / "net.rar", self.netfx)
        shutil.copyfile(PACKAGES / "player.rar", self.player)
        with zipfile.ZipFile(self.apk, "w") as whole:  # a zip file, though no APK
            whole.writestr("AndroidManifest.xml", b"already downloaded")
        # Served as they lie in TEMP: the reply carries their hashes, which the copies must match.
        for served, placed in (("netfx/NetFx20SP2_x86.rar", self.netfx), ("player/player.rar", self.player),
                               ("apk/qingwakuaidi.apk", self.apk)):
            self.server.file(served).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(placed, self.server.file(served))
        # Someone else's folder in the first target's place: the unpacking page stays 3 s, then MyGame\BSplayer.
        (harness.prefix() / "drive_c" / "ProgramData" / "BSplayer").mkdir(parents=True)
        (harness.prefix() / "drive_c" / "ProgramData" / "BSplayer" / "notes.txt").write_text("not the setup's")

        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        window.click(*INSTALL_BTN_CENTRE)
        run.wait_log(r"\[status\] 正在解压,请稍后\.\.\.", timeout=90)
        window.save_shot("emulator_install/unpacking.png")
        run.wait_log(r"\[status\] 正在写注册表,请稍后\.\.\.", timeout=60)
        window.save_shot("emulator_install/registry.png")
        run.wait_log(r"\[stage\] StageApkInstall", timeout=90)
        time.sleep(0.5)  # the window paints the new hint
        window.save_shot("emulator_install/apk_download.png")

        log = run.log()
        self.assertEqual(re.findall(r"\[stage\] (\w+)", log)[:11],
                         ["StageStart", "StageNetFxCheck", "StageNetFxDownload", "StageNetFxInstall", "StageToolAcquire",
                          "StagePlayerCheck", "StagePlayerDownload", "StageDiskCheck", "StagePlayerInstall",
                          "StageApkDownload", "StageApkInstall"])
        # .NET download 10, its installation 10, emulator package 60, APK 30.
        self.assertEqual(progress_values(log)[:4], [10, 20, 80, 110])
        hints = re.findall(r"\[hint\] (.*)", log)
        self.assertEqual(hints[:4], [
            "友情提示:电脑版引擎运行需要.NET环境，正在下载该环境... #FF09A3DC",
            "重要提示:电脑版版引擎运行需要.NET环境，请正确安装该环境... #FFFF0000",
            "友情提示:正在下载电脑版必须的模拟器，请耐心等待... #FF09A3DC",
            "重要提示:引擎安装过程中如果杀毒软件误报，请选择允许 #FFFF0000"])
        self.assertIn("友情提示:正在下载《青蛙快递》游戏文件,请耐心等待 #FF09A3DC", hints)
        statuses = re.findall(r"\[status\] (.*)", log)
        at = statuses.index("开始安装模拟器,请稍后...")
        self.assertEqual(statuses[at:at + 3], ["开始安装模拟器,请稍后...", "正在解压,请稍后...",
                                               "正在写注册表,请稍后..."])

        # What the installation left: registration, services, no packages in TEMP.
        program = r"C:\ProgramData\MyGame\BSplayer\Engine"
        self.assertEqual(reg_query(r"HKLM\Software\BlueStacks", "InstallDir"), program + "\\")
        self.assertIsNotNone(reg_query(NETFX_KEY, "Install"))
        for name in SERVICES:
            self.assertIsNotNone(reg_query(SERVICE_KEY + "\\" + name, "ImagePath"), name)
        # This APK is none: its stage, nested in the download's start, ends on the
        # failure box; the emulator package is deleted once that has returned.
        harness.wait_message_box("解析失败", timeout=30).ok()
        harness.wait_until(lambda: not self.player.exists(), 10, what="the emulator package to be deleted")
        self.assertFalse(self.netfx.exists())

    def program_data(self):
        return harness.prefix() / "drive_c" / "ProgramData"

    def no_emulator_left(self):
        self.assertIsNone(reg_query(r"HKLM\Software\BlueStacks", "InstallDir"))
        for name in SERVICES:
            self.assertIsNone(reg_query(SERVICE_KEY + "\\" + name, "ImagePath"), name)
        self.assertFalse((self.program_data() / "BSplayer").exists(), "half-unpacked files removed")
        self.assertFalse((self.program_data() / "MyGame").exists())

    def small_program_data(self, size):
        """ProgramData on a drive of its own too small for the emulator (a tmpfs of
        that size); the rest of C: as it is. Returns what unmounts it."""
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(self.program_data())],
                                 capture_output=True, timeout=30)
        if mounted.returncode:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stderr.decode(errors="replace"))
        unmount = lambda: subprocess.run(["umount", "-l", str(self.program_data())], capture_output=True, timeout=30)
        self.addCleanup(unmount)
        return unmount

    def run_to_the_disk_space_box(self, picture):
        """Installs until the disk-space box, answers it, waits for the failure page;
        returns the log."""
        run = self.start_setup("setup_12345.exe")
        run.main_window().click(*INSTALL_BTN_CENTRE)
        box = harness.wait_message_box("警告", timeout=90)
        run.main_window().save_shot(picture)
        box.ok()
        run.wait_log(r"\[page\] 3")
        log = run.log()
        self.assertIn("[messagebox] caption=警告 text=安装失败,磁盘空间不足，请清理磁盘!", log)
        return log

    def test_full_disk_while_unpacking_registers_nothing_and_a_second_run_succeeds(self):
        reg("add", NETFX_KEY)
        # Room for what the package declares, not for the whole pages its files take
        # there: the check before unpacking passes, the unpacking fills the drive.
        listing = subprocess.run(["unrar", "lt", str(PACKAGES / "player.rar")], capture_output=True, check=True,
                                 timeout=60).stdout.decode()
        declared = sum(int(size) for size in re.findall(r"^\s*Size: (\d+)$", listing, re.M))
        unmount = self.small_program_data(str(-(-declared // 4096) * 4096))
        shutil.copyfile(PACKAGES / "player.rar", self.player)
        # Served as it lies in TEMP, so that it passes the reply's hash.
        self.server.file("player/player.rar").parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(self.player, self.server.file("player/player.rar"))

        log = self.run_to_the_disk_space_box("emulator_install/disk_full_box.png")
        # The file that failed, with the system's code for a full disk.
        self.assertRegex(log, r"unpacking failed: [^\n]*Engine\\[^\n]+: error 112")
        self.assertNotIn("regedit", log)
        self.no_emulator_left()
        self.assertFalse(self.player.exists(), "the package is deleted, so the next run fetches it again")
        self._end_runs()

        # Space freed: the next run installs where the first one could not.
        unmount()
        shutil.copyfile(PACKAGES / "player.rar", self.player)
        run = self.start_setup("setup_12345.exe")
        run.main_window().click(*INSTALL_BTN_CENTRE)
        run.wait_log(r"\[stage\] StageApkDownload", timeout=90)
        self.assertEqual(reg_query(r"HKLM\Software\BlueStacks", "InstallDir"), r"C:\ProgramData\BSplayer\Engine" + "\\")
        self.assertFalse((self.program_data() / "BSplayer" / "setup.unfinished").exists())

    def test_package_that_declares_more_than_the_drive_has_free_is_refused_unpacked(self):
        reg("add", NETFX_KEY)
        self.small_program_data("1m")
        # 86 KB that claim to unpack to 2 GB, after an entry that fits.
        rar4_writer.write_archive(self.player, [("Engine\\HD-RunApp.exe", b"launcher"),
                                                ("Engine\\data.bin", bytes(86 * 1024))],
                                  declared={"Engine\\data.bin": 2 << 30})

        log = self.run_to_the_disk_space_box("emulator_install/oversized_package_box.png")
        self.assertRegex(log, r"with entry Engine\\data\.bin it unpacks to 2147483656 bytes or more, and "
                              r"C:\\ProgramData\\MyGame\\BSplayer has \d+ bytes free")
        self.assertNotIn("正在解压", log, "refused before the unpacking began")
        self.assertEqual(list(self.program_data().iterdir()), [], "nothing written")
        self.no_emulator_left()
        self.assertFalse(self.player.exists(), "the package is deleted")

    def test_packages_cut_short_in_temp_are_deleted_and_fetched_again(self):
        reg("add", NETFX_KEY)
        good_player = (PACKAGES / "player.rar").read_bytes()
        served_player = self.server.file("player/player.rar")
        served_player.parent.mkdir(parents=True, exist_ok=True)
        served_player.write_bytes(good_player)
        # A whole zip file, which the packaging tool then cannot read as an APK.
        served_apk = self.server.file("apk/qingwakuaidi.apk")
        served_apk.parent.mkdir(parents=True, exist_ok=True)
        with zipfile.ZipFile(served_apk, "w") as apk:
            apk.writestr("AndroidManifest.xml", b"not a manifest")
        # Left by an earlier run: the emulator package writable, the APK read-only.
        self.player.write_bytes(good_player[:len(good_player) // 2])
        self.apk.write_bytes(served_apk.read_bytes()[:-30])
        self.apk.chmod(0o444)  # Wine's read-only attribute
        self.addCleanup(lambda: self.apk.exists() and self.apk.chmod(0o644))

        run = self.start_setup("setup_12345.exe")
        run.main_window().click(*INSTALL_BTN_CENTRE)
        harness.wait_message_box("解析失败", timeout=120).ok()
        log = run.log()
        self.assertIn("the package failed its check", log)
        self.assertRegex(log, r"start http://127\.0\.0\.1:18080/files/player/player\.rar")
        self.assertRegex(log, r"not a readable APK \([^)]*\): .*qingwakuaidi\.apk")
        self.assertIn("[outcome] StageApkInstall: PackageDamaged(Apk,Content)", log)
        self.assertIn("[fetch] fetching again in StageApkDownload", log)
        self.assertNotIn("cannot delete", log, "the read-only copy went too")
        self.assertRegex(log, r"start http://127\.0\.0\.1:18080/files/apk/qingwakuaidi\.apk")
        self.assertIn("committed: registered from", log)
        self.assertEqual(reg_query(r"HKLM\Software\BlueStacks", "InstallDir"), r"C:\ProgramData\BSplayer\Engine" + "\\")
        # The whole APK came, failed to parse, and is gone too.
        self.assertIn("deleted", log[log.index("fetching again in StageApkDownload"):])
        harness.wait_until(lambda: not self.apk.exists(), 10, what="the APK to be deleted")


if __name__ == "__main__":
    unittest.main()

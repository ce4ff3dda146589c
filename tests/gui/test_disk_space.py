"""The disk-space failure on a machine whose only fixed drive is too small.

Drive C: of the prefix is put on an overlay whose writable layer is a 700 MB
tmpfs (so Wine reports 700 MB free on C:), and Z: is taken away for the run.
Wine reads its drive list when its services start, with the machine's first
Windows program: the drives are changed before that, so Wine needs no restart."""

import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from distserver import DistServer
from harness import GuiTestCase, near
from test_install_flow import HERE, INSTALL_BTN_CENTRE, NETFX_KEY, WRONG_BTN, reg


def sh(*args, check=True):
    return subprocess.run(list(args), capture_output=True, timeout=60, check=check)


class DiskSpaceTest(GuiTestCase):

    @classmethod
    def setUpClass(cls):
        if harness._own_wine_pids("services.exe"):
            raise harness.HarnessError("Wine runs on this machine already: it would not see the new drives")
        cls.base = Path(tempfile.mkdtemp(prefix="setup-small-c-"))
        (cls.base / "fs").mkdir()
        if sh("mount", "-t", "tmpfs", "-o", "size=700M", "tmpfs", str(cls.base / "fs"), check=False).returncode:
            raise unittest.SkipTest("cannot mount a tmpfs here")
        cls.server = None
        try:
            cls.make_small_drive_c()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def make_small_drive_c(cls):
        drive_c = harness.prefix() / "drive_c"
        for d in ("upper", "work"):
            (cls.base / "fs" / d).mkdir()
        cls.merged = cls.base / "merged"
        cls.merged.mkdir()
        sh("mount", "-t", "overlay", "overlay", "-o",
           f"lowerdir={drive_c},upperdir={cls.base / 'fs/upper'},workdir={cls.base / 'fs/work'}",
           str(cls.merged))
        devices = harness.prefix() / "dosdevices"
        (devices / "c:").unlink()
        (devices / "c:").symlink_to(cls.merged)
        (devices / "z:").rename(devices / "z-saved")
        cls.server = DistServer(HERE / "catalog.json").start()
        reg("add", NETFX_KEY)  # the machine's first Windows program: Wine starts with these drives
        cls.temp = cls.merged / harness.wine_temp_dir().relative_to(drive_c)
        # The served package, so that it passes the hash the reply gives.
        (cls.temp / "player.rar").write_bytes(cls.server.file("player/player.rar").read_bytes())

    @classmethod
    def tearDownClass(cls):
        # Nothing of Wine may hold a file on the overlay when it is taken away.
        sh("wineserver", "-k", check=False)
        sh("wineserver", "-w", check=False)
        devices = harness.prefix() / "dosdevices"
        if (devices / "c:").is_symlink() or (devices / "c:").exists():
            (devices / "c:").unlink()
        (devices / "c:").symlink_to("../drive_c")
        if (devices / "z-saved").is_symlink():
            (devices / "z-saved").rename(devices / "z:")
        sh("umount", str(cls.base / "merged"), check=False)
        sh("umount", str(cls.base / "fs"), check=False)
        if cls.server:
            cls.server.stop()

    def test_too_little_space_warns_and_fails(self):
        run = harness.SetupRun("setup_12345.exe")
        run.log_path = self.temp / "setup_12345.log"  # TEMP lives on the overlay
        self.track(run).start()
        window = run.main_window(timeout=60)
        window.click(*INSTALL_BTN_CENTRE)
        box = harness.wait_message_box("警告", timeout=30)
        log = run.log()
        self.assertIn("[disk] install drive: (none)", log)
        self.assertIn("[messagebox] caption=警告 text=安装失败,磁盘空间不足，请清理磁盘!", log)
        box.ok()
        run.wait_log(r"\[page\] 3")
        shot = window.save_shot("install_flow/disk_space_failure.png")
        wrong = shot.count(WRONG_BTN, lambda c: not near(c, (255, 255, 255), 8))
        self.assertGreater(wrong, 180 * 45 * 0.5)


if __name__ == "__main__":
    unittest.main()

"""Closing and minimising while the setup works: during a download and during the
emulator's installation the window goes to the notification area with a
balloon, a left click on the icon brings it back, and each way out ends the
run with its InstallCancelled value."""

import re
import subprocess
import time
import unittest

import harness
from road import (APK_FILE, CLOSE_BTN, FINISH_BTN, MIN_BTN, PLAYER_PATH, RoadCase, pages, seed_emulator,
                  seed_netfx)

PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
# An emulator removed long ago left its services behind, one of them running.
LEFT_BEHIND = r"C:\ProgramData\LeftBehind\Engine"
TRAY_TITLE = "Wine System Tray"
DOWNLOADING = "正在为您下载《青蛙快递 电脑版》"
INSTALLING = "正在为您安装《青蛙快递 电脑版》"


def balloons():
    """Ids of the balloons on the screen: untitled windows of the tray's program,
    larger than a tooltip."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=10).stdout
    found = set()
    for wid, width, height in re.findall(
            r"(0x[0-9a-f]+) \(has no name\): \(\"explorer\.exe\" \"explorer\.exe\"\)\s+(\d+)x(\d+)", tree):
        if int(width) >= 100 and int(height) >= 40 and harness.Window(int(wid, 16)).viewable():
            found.add(wid)
    return found


class TrayRoads(RoadCase):

    def to_tray(self, run, window, action, balloon, count, what):
        """After action the window is hidden, the icon is in the tray and a new balloon
        is shown (Wine shows it a moment after the icon; an earlier one stays a while)."""
        before = balloons()
        action()
        harness.wait_until(lambda: run.log().count(f"[tray] {balloon}") == count, 10,
                           what=f"balloon {count}: {balloon}")
        harness.wait_until(lambda: not window.viewable(), 5, what="the window to hide")
        tray = harness.wait_window(TRAY_TITLE, timeout=10, settle=0.5)
        harness.wait_until(lambda: balloons() - before, 10, what="a new balloon")
        self.snap(None, what)
        self.assertTrue(run.running())
        return tray

    def restore(self, run, window, tray, count):
        """A left click on the tray icon brings the window back."""
        self.click_tray_icon(tray)
        harness.wait_until(lambda: run.log().count("[tray] restored") == count, 10, what="the restore")
        harness.wait_until(window.viewable, 5, what="the window to show again")
        self.assertEqual(window.geometry()[2:], (600, 400))

    def click_tray_icon(self, tray):
        """Clicks the setup's icon, found by its blue in the tray window's icon row."""
        shot = tray.shot()
        blue = [(x, y) for y in range(20, shot.height) for x in range(shot.width)
                if (lambda c: c[2] > 150 and c[0] < 100)(shot.pixel(x, y))]
        self.assertTrue(blue, "no icon in the tray")
        xs, ys = [x for x, _ in blue], [y for _, y in blue]
        tray.click((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)

    def test_road10_close_and_minimise_during_a_download(self):
        seed_netfx(self.machine)
        self.control(path=PLAYER_PATH, throttle=120000)  # about 16 s
        run, window = self.open_setup()
        self.install(run, window)
        run.wait_log(r"\[status\] 已下载 ", timeout=60)
        self.snap(window, "progress-page-downloading")

        tray = self.to_tray(run, window, lambda: window.click(*MIN_BTN), DOWNLOADING, 1, "tray-balloon-downloading")
        self.restore(run, window, tray, 1)
        self.snap(window, "restored")

        # Downloads do not count as installing: the close button asks.
        window.click(*CLOSE_BTN)
        self.answer("系统提示", "Escape", "close-question")
        time.sleep(0.5)
        self.assertTrue(run.running() and window.viewable(), "Cancel keeps the run")
        self.assertNotIn("InstallCancelled=", run.log())
        # Alt+F4 asks nothing: with nothing installing it ends the run as cancelled.
        self.keys_to(window, "alt+F4")
        self.assertEqual(run.wait_exit(20), 1602)
        self.assertEqual(run.install_cancelled(), 1)
        self.assertEqual(pages(run.log()), [1])
        self.assertEqual(run.log().count("[messagebox] caption=系统提示"), 1, "only the close button asked")
        registry = self.machine_left()
        self.assertIsNone(registry.key(self.machine.software_key(r"Software\BlueStacks")))

    def test_road10_close_and_minimise_during_the_emulator_installation(self):
        seed_netfx(self.machine)
        seed_emulator(self.machine, LEFT_BEHIND, register=False, started=["BstHdLogRotatorSvc"],
                      service_settings="[BstHdLogRotatorSvc]\nNeverStop=1\n")
        run, window = self.open_setup()
        self.install(run, window)
        # The running old service holds the installation until it is let go below.
        run.wait_log(r"\[status\] 正在删除旧版的数据", timeout=60)
        self.snap(window, "progress-page-installing")

        tray = self.to_tray(run, window, lambda: window.click(*CLOSE_BTN), INSTALLING, 1, "tray-balloon-close-button")
        self.assertEqual(harness.find_windows("系统提示"), [], "no question while installing")
        self.restore(run, window, tray, 1)

        tray = self.to_tray(run, window, lambda: self.keys_to(window, "alt+F4"), INSTALLING, 2, "tray-balloon-alt-f4")
        self.restore(run, window, tray, 2)

        tray = self.to_tray(run, window, lambda: window.click(*MIN_BTN), INSTALLING, 3, "tray-balloon-minimise")
        self.restore(run, window, tray, 3)
        self.snap(window, "restored")

        (self.machine.unix(LEFT_BEHIND) / "HD-Services.ini").unlink()
        self.wait_page(run, 2)
        self.snap(window, "finish-page")
        # Alt+F4 on the finish page ends the run as finished and takes the APK away.
        self.keys_to(window, "alt+F4")
        self.assertEqual(run.wait_exit(20), 0)
        self.assertEqual(run.install_cancelled(), 0)
        self.assertFalse((self.machine.temp / APK_FILE).exists())
        self.assertEqual(self.launches(PACKAGE_TARGET), "", "the game is not started")
        log = run.log()
        self.assertIn("old service BstHdLogRotatorSvc: removed", log)
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_services(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)

    def test_road10_close_confirmed_after_the_installation_began(self):
        """The question is asked during the download; the emulator's installation
        starts while it is open. Confirming then must not cut the installation off."""
        seed_netfx(self.machine)
        seed_emulator(self.machine, LEFT_BEHIND, register=False, started=["BstHdLogRotatorSvc"],
                      service_settings="[BstHdLogRotatorSvc]\nNeverStop=1\n")
        self.control(path=PLAYER_PATH, throttle=600000)  # about 3 s
        run, window = self.open_setup()
        self.install(run, window)
        run.wait_log(r"\[status\] 已下载 ", timeout=60)
        window.click(*CLOSE_BTN)
        box = harness.wait_message_box("系统提示")
        run.wait_log(r"\[status\] 正在删除旧版的数据", timeout=60)
        self.snap(None, "close-question-while-installing")
        tray = self.to_tray(run, window, lambda: (harness.key("Return"), box.wait_gone()), INSTALLING, 1,
                            "tray-balloon-after-the-question")
        self.assertNotIn("InstallCancelled=", run.log())
        self.restore(run, window, tray, 1)

        (self.machine.unix(LEFT_BEHIND) / "HD-Services.ini").unlink()
        self.wait_page(run, 2)
        self.finish(run, window, PACKAGE_TARGET)
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_services(registry, PACKAGE_TARGET)

    def another_copy(self):
        """One more copy for the same id; the running copy's log stays where it is."""
        copy = self.track(harness.SetupRun(full_exit_code=True))
        return copy.start(keep_log=True)

    def test_road15_second_copies_and_a_missing_launcher(self):
        seed_netfx(self.machine)
        self.control(path=PLAYER_PATH, throttle=200000)  # about 9 s
        # Two copies 0.1 s apart, while the first still asks the server: whichever
        # claims the id first runs, the other brings its window forward and ends
        # with 1618, touching nothing.
        copies = [self.start_setup()]
        time.sleep(0.1)
        copies.append(self.another_copy())
        ended = harness.wait_until(lambda: [c for c in copies if not c.running()], 60, what="one copy to end")
        self.assertEqual(len(ended), 1)
        self.assertEqual(ended[0].wait_exit(), 1618)
        run = next(c for c in copies if c is not ended[0])
        window = run.main_window(timeout=60)
        run.wait_log(r"\[window\] brought forward for another copy", timeout=10)
        self.install(run, window)
        run.wait_log(r"\[status\] 已下载 ", timeout=60)
        self.to_tray(run, window, lambda: window.click(*MIN_BTN), DOWNLOADING, 1, "tray-balloon-downloading")
        time.sleep(2)
        self.assertEqual(self.another_copy().wait_exit(60), 1618)
        harness.wait_until(lambda: run.log().count("[window] brought forward for another copy") == 2, 10,
                           what="the second bring-forward")
        harness.wait_until(window.viewable, 5, what="the window out of the tray")
        self.snap(window, "brought-forward-from-the-tray")

        # The launcher is gone when the finish button is pressed: a box says so,
        # the page and the APK stay.
        self.wait_page(run, 2)
        (self.machine.unix(PACKAGE_TARGET) / "HD-RunApp.exe").unlink()
        window.click(*FINISH_BTN)
        self.answer("提示", what="launcher-missing-box")
        self.snap(window, "finish-page-after-the-box")
        log = run.log()
        self.assertIn("[finish] the launcher could not be started (error ", log)
        self.assertIn("[messagebox] caption=提示 text=游戏启动失败", log)
        self.assertTrue(run.running() and window.viewable())
        self.assertEqual(pages(log)[-1], 2)
        self.assertTrue((self.machine.temp / APK_FILE).exists(), "the APK was deleted")
        window.click(*CLOSE_BTN)  # closing on the finish page: installed
        self.assertEqual(run.wait_exit(20), 0)
        self.assertEqual(run.install_cancelled(), 0)

        # One installation, by one copy; the others did not even ask the server.
        self.assertEqual(self.hits("/api.php"), 1)
        self.assertEqual(self.hits(PLAYER_PATH), 1)
        self.assertEqual(run.log().count("[stage] StageStart"), 1)
        self.assertEqual(self.installer_runs(PACKAGE_TARGET), 1)
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)


if __name__ == "__main__":
    unittest.main()

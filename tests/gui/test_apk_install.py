"""The APK stage in a real window when the emulator's installer fails: .NET
and the emulator stand-in registered, a real APK (built by Debian's aapt)
waiting in TEMP, the installer told to crash or to exit with a failure code."""

import unittest

import harness
from harness import log_time
from test_install_flow import INSTALL_BTN_CENTRE
from test_keyboard import EmulatorReadyCase


class ApkInstallTest(EmulatorReadyCase):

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

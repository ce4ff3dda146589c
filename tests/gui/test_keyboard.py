"""The window driven by the keyboard alone: the page's button has the focus, Enter
presses it, Tab and Shift+Tab go round the visible buttons with a drawn cue, Esc
is the close button. Two installations with APKs made hostile on purpose: a label
that hides its ending behind a right-to-left mark (installed with Enter alone; its
shortcut's name, its arguments and the finish button's launch read back), and a
launch activity that carries more words (refused as unreadable, nothing run)."""

import io
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest
import zipfile
from pathlib import Path

import harness
from harness import GuiTestCase, ServedTestCase, near
from test_emulator_install import remove_emulator
from test_install_flow import EMULATOR_KEY, NETFX_KEY, reg, reg_delete

MIN_BTN = (552, 0, 576, 24)
CLOSE_BTN = (576, 0, 600, 24)
INSTALL_BTN = (210, 275, 390, 320)
FINISH_BTN = (210, 287, 390, 332)

PACKAGES = Path(os.environ.get("SETUP_PACKAGES", harness.BUILD / "packages"))
FIXTURES = Path(os.environ.get("APK_FIXTURES", harness.BUILD / "test-fixtures" / "apktool")) / "good"
ENGINE = "C:\\ApkGui\\Engine\\"

DEMO_GAME = harness.REPO / "tools" / "demogames" / "frogexpress"
PACKAGE, ACTIVITY = "com.example.frogexpress", "com.example.frogexpress.PondActivity"
# Shown as "Mirror Frogexe.png" by a desktop that honours the mark.
MIRROR_LABEL = "Mirror Frog\u202egnp.exe"


# The test display has no window manager to hand a new window the keyboard: a
# click on the band's caption area does (no control there, nothing pressed).
CAPTION_POINT = (40, 150)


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

    def shortcut(self, label):
        path = self.desktop / f"{label}.lnk"
        self.assertTrue(path.is_file(), f"no {path.name} on the desktop: {os.listdir(self.desktop)}")
        return path.read_bytes()

    def installer_runs(self):
        log = self.data / "Logs" / "apkhandler.txt"
        return log.read_text(encoding="utf-8").count("\tinstalling ") if log.exists() else 0

    def launches(self):
        log = self.data / "Logs" / "launches.txt"
        return log.read_text(encoding="utf-8") if log.exists() else ""


def give_keyboard(window):
    window.take_keyboard(*CAPTION_POINT)


def focus_moves(run):
    return re.findall(r"\[focus\] (\w+)", run.log())


def changed(before, after, rect):
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if not near(before.pixel(x, y), after.pixel(x, y), 8))


class KeyboardTest(GuiTestCase):

    def test_tab_goes_round_the_visible_buttons_and_the_focused_one_shows_a_cue(self):
        run = self.start_setup()
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        give_keyboard(window)

        harness.key("Tab")
        run.wait_log(r"\[focus\] minbtn")
        time.sleep(0.3)
        on_min = window.save_shot("keyboard/focus-min.png")
        harness.key("Tab", "Tab")
        run.wait_log(r"\[focus\] installbtn(.|\n)*\[focus\] installbtn")
        time.sleep(0.3)
        on_install = window.save_shot("keyboard/focus-install.png")
        # The cue moves with the focus (Wine asks for cues from the start, so the
        # window may show one before the first key).
        self.assertGreater(changed(on_min, on_install, MIN_BTN), 20, "no cue on the minimise button")
        self.assertGreater(changed(on_min, on_install, INSTALL_BTN), 100, "no cue on the install button")

        harness.key("shift+Tab")
        harness.wait_until(lambda: len(focus_moves(run)) >= 5, 5, what="the focus to move back")
        # The offers' check box is hidden, so it is no stop.
        self.assertEqual(focus_moves(run), ["installbtn", "minbtn", "closebtn", "installbtn", "closebtn"])
        self.assertTrue(run.running())
        self.assertNotIn("[click]", run.log(), "moving the focus pressed something")

    def test_escape_is_the_close_button_and_asks_first(self):
        run = self.start_setup()
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        give_keyboard(window)

        harness.key("Escape")
        harness.wait_message_box("系统提示").cancel()  # Esc in the box is its Cancel
        time.sleep(0.5)
        self.assertTrue(run.running(), "Cancel ended the setup")

        harness.key("Escape")
        harness.wait_message_box("系统提示").ok()
        self.assertEqual(run.install_cancelled(), 1, run.log())
        self.assertEqual(run.log().count("[key] Escape"), 2)


class KeyboardInstallTest(EmulatorReadyCase):

    def put_apk(self, apk_bytes):
        self.apk.write_bytes(apk_bytes)
        # Served too: the reply carries its hash, which the copy in TEMP must match.
        self.server.file("apk/qingwakuaidi.apk").write_bytes(apk_bytes)

    def demo_game(self, label):
        out = harness.work_dir("apk") / "game.apk"
        subprocess.run([sys.executable, str(DEMO_GAME.parent / "build_apk.py"), str(DEMO_GAME), str(out),
                        "--label", label], check=True, timeout=60)
        return out.read_bytes()

    def test_enter_alone_installs_and_starts_a_game_whose_label_hides_its_ending(self):
        self.put_apk(self.demo_game(MIRROR_LABEL))
        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        give_keyboard(window)

        harness.key("Return")
        run.wait_log(r"\[page\] 2", timeout=120)
        run.wait_log(r"\[focus\] finishbtn")
        time.sleep(0.5)
        window.save_shot("keyboard/finish-page.png")

        # The mark is gone from the file name, so what the desktop shows is the real name.
        names = sorted(p.name for p in self.desktop.glob("*.lnk"))
        self.assertEqual(names, ["Mirror Froggnp.exe.lnk"])
        link = self.shortcut("Mirror Froggnp.exe")
        args = f"-p {PACKAGE} -a {ACTIVITY} -v Android"
        # The link's counted string: exactly these words, ended right after them.
        at = link.find(utf16(args) + b"\0\0")
        self.assertGreater(at, 2, "the arguments are not one string of their own")
        self.assertIn(struct.unpack_from("<H", link, at - 2)[0], (len(args), len(args) + 1))

        harness.key("Return")
        window.wait_gone(timeout=20)
        self.assertEqual(run.install_cancelled(), 0)
        # The launcher records a launch only for exactly one package and one activity.
        expected = f"launch\tform=new\tpackage={PACKAGE}\tactivity={ACTIVITY}"
        harness.wait_until(lambda: expected in self.launches(), 30, what="the launcher's record of the game")
        self.assertNotIn("\u202e", self.launches())

    def test_an_activity_that_carries_more_words_is_refused_and_enter_answers_the_failure(self):
        # Debian's aapt refuses blanks in a class name: patch them into the built
        # manifest's string pool (UTF-16), keeping the length.
        game = self.demo_game("Frog Express")
        items = []
        with zipfile.ZipFile(io.BytesIO(game)) as z:
            for info in z.infolist():
                data = z.read(info.filename)
                if info.filename == "AndroidManifest.xml":
                    old, new = utf16(".PondActivity"), utf16(".Pond -p x.Yz")
                    self.assertEqual(data.count(old), 1)
                    data = data.replace(old, new)
                items.append((info, data))
        patched = io.BytesIO()
        with zipfile.ZipFile(patched, "w", zipfile.ZIP_DEFLATED) as z:
            for info, data in items:
                z.writestr(info, data)
        self.put_apk(patched.getvalue())

        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        give_keyboard(window)
        harness.key("Return")
        box = harness.wait_message_box("解析失败", timeout=120)
        box.ok()  # Return
        run.wait_log(r"\[focus\] wrongbtn")
        time.sleep(0.3)
        window.save_shot("keyboard/failure-page.png")
        log = run.log()
        self.assertIn("launchable activity 'com.example.frogexpress.Pond -p x.Yz' refused", log)

        harness.key("Return")
        window.wait_gone(timeout=20)
        self.assertEqual(run.install_cancelled(), 1)
        self.assertEqual(self.installer_runs(), 0, "the emulator's installer ran")
        self.assertEqual(list(self.desktop.glob("*.lnk")), [])
        self.assertEqual(self.launches(), "")


if __name__ == "__main__":
    unittest.main()

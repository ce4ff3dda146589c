"""What a screen reader finds in the window and hears from it, read through MSAA
from another process by msaa_client.exe (tests/helpers): the children of each
page with their roles, names, states and the bar's value; the focus moving with
Tab; the status text and the bar during a download, the bar at most a few
times a second; the default action of the install button starting the
installation; and a client that keeps the object past the window's end."""

import json
import subprocess
import time
import unittest
import urllib.request

import harness
from harness import GuiTestCase
from test_apk_install import EmulatorReadyCase

EVENT_FOCUS, EVENT_NAMECHANGE, EVENT_VALUECHANGE, EVENT_REORDER = 0x8005, 0x800C, 0x800E, 0x8004
ROLE_GRAPHIC, ROLE_TEXT, ROLE_BUTTON, ROLE_BAR = 40, 41, 43, 48
STATE_FOCUSED, STATE_FOCUSABLE = 0x4, 0x100000
BAND = ["电脑版安装", "最小化", "关闭"]
GAME = "青蛙快递 电脑版"
CAPTION_POINT = (40, 150)


class Reader:
    """msaa_client.exe, one command at a time; events arrive between answers."""

    def __init__(self):
        self.proc = subprocess.Popen(["wine", str(harness.MSAA_CLIENT_EXE)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     encoding="utf-8")
        self.events = []
        self.answer("ready")

    def answer(self, until):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise harness.HarnessError(f"msaa_client ended; last lines: {lines[-5:]}")
            item = json.loads(line)
            if "event" in item:
                self.events.append(item)
            elif until in item:
                return lines
            else:
                lines.append(item)

    def ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self.answer("done")

    def tree(self):
        answer = self.ask("tree")[0]
        if "error" in answer:
            raise harness.HarnessError(answer["error"])
        return answer

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)


def names(tree):
    return [child["name"] for child in tree["children"]]


def child(tree, name):
    return next(c for c in tree["children"] if c["name"] == name)


class ScreenReaderCase:
    def open_reader(self):
        reader = Reader()
        self.addCleanup(reader.close)
        return reader

    def assert_page(self, tree, expected, focused=None):
        self.assertEqual(names(tree), expected)
        for c in tree["children"]:
            self.assertEqual(bool(c["state"] & STATE_FOCUSED), c["name"] == focused, c)
        if focused:
            self.assertEqual(child(tree, focused)["role"], ROLE_BUTTON)
            self.assertTrue(child(tree, focused)["state"] & STATE_FOCUSABLE)


class ReadThroughAnInstallation(ScreenReaderCase, EmulatorReadyCase):
    """The game's package is served slowly, so the progress page is read while it downloads."""

    def test_pages_focus_and_download_as_a_reader_hears_them(self):
        self.apk.unlink()
        size = self.server.file("apk/qingwakuaidi.apk").stat().st_size
        with urllib.request.urlopen(f"http://127.0.0.1:{self.server.port}/__control?path=/files/apk/"
                                    f"qingwakuaidi.apk&throttle={size // 4}", timeout=10) as reply:
            reply.read()
        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        reader = self.open_reader()

        install = reader.tree()
        self.assertEqual(install["tree"]["name"], "Palmbay")
        self.assert_page(install, BAND + [GAME, GAME, "立即安装"], focused="立即安装")
        self.assertEqual([c["role"] for c in install["children"][3:5]], [ROLE_GRAPHIC, ROLE_TEXT])
        # Each child where it is drawn: the install button's rectangle on the screen.
        left, top, _, _ = window.geometry()
        self.assertEqual(child(install, "立即安装")["location"], [left + 210, top + 275, 180, 45])
        hit = reader.ask("hit 300 297")[0]
        self.assertEqual(hit["name"], "立即安装")

        reader.ask("events")
        window.take_keyboard(*CAPTION_POINT)
        harness.key("Tab", "Tab", "Tab")
        run.wait_log(r"\[focus\] installbtn(.|\n)*\[focus\] closebtn(.|\n)*\[focus\] installbtn")
        reader.ask("do 立即安装")
        run.wait_log(r"\[click\] installbtn")
        run.wait_log(r"\[status\] 已下载 [1-9]", timeout=60)
        progress = reader.tree()
        run.wait_log(r"\[page\] 2", timeout=120)
        time.sleep(0.5)
        finish = reader.tree()
        # Out-of-context events may reach the reader out of order: their own time orders them.
        events = sorted(reader.events, key=lambda e: e["time"])

        status = progress["children"][5]
        self.assertEqual(names(progress)[:5], BAND + [GAME, GAME])
        self.assertTrue(status["name"].startswith("已下载 "), status)
        bar = child(progress, "安装进度")
        self.assertEqual(bar["role"], ROLE_BAR)
        self.assertRegex(bar["value"], r"^\d+%$")
        self.assertGreaterEqual(int(bar["value"][:-1]), 70)
        self.assert_page(finish, BAND + [GAME, GAME, "立即运行"], focused="立即运行")

        focus = [e["name"] for e in events if e["event"] == EVENT_FOCUS and e["child"]]
        self.assertIn(["最小化", "关闭", "立即安装"], [focus[i:i + 3] for i in range(len(focus))], events)
        self.assertIn(EVENT_REORDER, [e["event"] for e in events if e["child"] == 0], "no new page")
        texts = [e["name"] for e in events if e["event"] == EVENT_NAMECHANGE]
        self.assertTrue(any(t.startswith("已下载 ") for t in texts), texts)
        bar_times = [e["time"] for e in events if e["event"] == EVENT_VALUECHANGE]
        self.assertGreaterEqual(len(bar_times), 2, events)
        self.assertGreaterEqual(min(b - a for a, b in zip(bar_times, bar_times[1:])), 200, bar_times)
        self.assertEqual([e["value"] for e in events if e["event"] == EVENT_VALUECHANGE][-1], "100%")


class ReadTheFailurePage(ScreenReaderCase, GuiTestCase):
    """No distribution server: the installation fails at once."""

    def test_failure_page_then_a_client_that_outlives_the_window(self):
        run = self.start_setup()
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        window.click(300, 297)
        harness.wait_message_box("警告").ok()
        run.wait_log(r"\[focus\] wrongbtn")
        reader = self.open_reader()
        self.assert_page(reader.tree(), BAND + ["完成"], focused="完成")

        reader.ask("hold")
        reader.ask("do 完成")
        window.wait_gone()
        after = reader.ask("after")[0]["after"]
        # An error for each call, not a crash of either side.
        for call, hr in after.items():
            self.assertGreaterEqual(int(hr, 16), 0x80000000, f"{call} answered {hr}")
        self.assertIsNone(reader.proc.poll())
        self.assertEqual(run.install_cancelled(), 1)


if __name__ == "__main__":
    unittest.main()

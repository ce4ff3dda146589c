"""A server that misbehaves never keeps the window away, and what it sends
goes out and comes back right: icons named in Chinese, a long signed query,
nothing left in the web cache."""

import json
import re
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
from pathlib import Path

import harness
from distserver import PORT
from harness import ServedTestCase, hex_rgb, log_time, near

BAND = hex_rgb("#09A3DC")
ICON_RECT = (100, 74, 220, 194)
INSTALL_BTN_CENTRE = (300, 297)
WARNING_CAPTION = "警告"
NO_NETWORK_TEXT = "安装失败,无网络响应或者错误的应用ID!"
LONG_QUERY = "sig=" + "0123456789abcdef" * 37 + "0123"  # 600 characters

RAW_ICON, ESCAPED_ICON = "桌面图标.png", "桌面图标2.png"

GAMES = [
    {"id": "12345", "name": "纸船漂流 电脑版", "icon": "icons/12345.png", "apk": "apk/12345.apk"},
    # Raw in the reply, escaped in the reply (the server escapes relative names),
    # and behind a long signed query.
    {"id": "6001", "name": "图标原样", "icon": "{base}/files/icons/" + RAW_ICON, "apk": "apk/6001.apk"},
    {"id": "6002", "name": "图标转义", "icon": "icons/" + ESCAPED_ICON, "apk": "apk/6002.apk"},
    {"id": "6003", "name": "长签名", "icon": "{base}/files/icons/q6003.png?" + LONG_QUERY,
     "apk": "apk/6003.apk"},
]


def write_catalog():
    path = Path(tempfile.mkdtemp(prefix="hostile-catalog-")) / "catalog.json"
    path.write_text(json.dumps({"games": GAMES}, ensure_ascii=False), encoding="utf-8")
    return path


def server_get(resource, **params):
    url = f"http://127.0.0.1:{PORT}{resource}?" + urllib.parse.urlencode(params)
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read().decode("utf-8")


def control(**switches):
    server_get("/__control", **switches)


def stats(path):
    return json.loads(server_get("/__stats", path=path))


def seconds_to_window(log):
    """From the setup's first log line to "[window] shown", by its own clock."""
    start, shown = log_time(r"\[start\]", log), log_time(r"\[window\] shown", log)
    return (shown - start).total_seconds() if start and shown else None


def icon_folders():
    return list((harness.prefix() / "drive_c").glob("Program Files*/apkico"))


def cache_files():
    """Files in the web cache of the prefix's users."""
    users = harness.prefix() / "drive_c" / "users"
    return {p for p in users.glob("*/AppData/Local/Microsoft/Windows/INetCache/**/*") if p.is_file()}


class HostileServerTest(ServedTestCase):

    @classmethod
    def catalog(cls):
        return write_catalog()

    def setUp(self):
        super().setUp()
        control(reset=1)
        self.addCleanup(control, reset=1)  # lets go of held answers

    def test_silent_server_window_still_shows_and_install_says_no_answer(self):
        control(path="/api.php", silent=1)
        asked = stats("/api.php")["hits"]
        started = time.monotonic()
        run = self.start_setup("setup_12345.exe")
        window = run.main_window(timeout=40)
        waited = time.monotonic() - started
        run.wait_log(r"\[window\] shown")
        log = run.log()
        own = seconds_to_window(log)
        harness.artifact("hostile_server/time-to-window.txt").write_text(
            f"silent server: {waited:.1f} s from process start, {own:.1f} s by the setup's log\n")
        self.assertLessEqual(waited, 40)
        self.assertIn("GetContent", log)
        # Given up at the limit, or the server's own time-out closed it at the same moment.
        self.assertRegex(log, r"GetContent .*: no answer, (given up|request not sent or no answer \(error 12030\))")
        self.assertEqual(stats("/api.php")["hits"], asked + 1)

        window.click(*INSTALL_BTN_CENTRE)
        box = harness.wait_message_box(WARNING_CAPTION, timeout=20)
        harness.screenshot().save(harness.artifact("hostile_server/no-answer-warning.png"))
        self.assertIn(NO_NETWORK_TEXT, run.log())
        box.ok()

    def test_icons_named_in_chinese_or_behind_a_long_query_are_fetched_and_shown(self):
        before = cache_files()
        icons = "/files/icons/"
        # The request line as the server saw it: escapes as written, the query on it, no body.
        cases = [
            ("6001", icons + RAW_ICON, icons + urllib.parse.quote(RAW_ICON)),
            ("6002", icons + ESCAPED_ICON, icons + urllib.parse.quote(ESCAPED_ICON)),
            ("6003", icons + "q6003.png", icons + "q6003.png?" + LONG_QUERY),
        ]
        # Answers that the web cache would keep, if anything asked it to.
        for path in ["/api.php"] + [served for _, served, _ in cases]:
            control(path=path, cacheable=1)
        for app_id, served, target in cases:
            with self.subTest(app_id=app_id):
                for folder in icon_folders():  # a killed run leaves its icon behind
                    for pattern in (RAW_ICON, urllib.parse.quote(ESCAPED_ICON), "q6003.png*"):
                        for icon in folder.glob(pattern):
                            icon.unlink(missing_ok=True)
                run = self.start_setup(f"setup_{app_id}.exe")
                window = run.main_window()
                run.wait_log(r"\[window\] shown")
                shot = window.save_shot(f"hostile_server/icon-{app_id}.png")
                icon_share = shot.count(ICON_RECT, lambda c: not near(c, BAND, 12)) / (120 * 120)
                self.assertGreater(icon_share, 0.6, run.log())
                last = stats(served)["last"]
                self.assertIsNotNone(last, f"{served} never requested")
                self.assertEqual(last["target"], target)
                self.assertEqual(last["body"], "")
                run.kill()
                harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                                   what="the setup window to go")

        ours = re.compile(r"^(api|q6003|桌面图标|%E6)", re.I)
        left = [p for p in cache_files() - before if ours.match(p.name)]
        self.assertEqual(left, [], "answers left in the web cache")


if __name__ == "__main__":
    unittest.main()

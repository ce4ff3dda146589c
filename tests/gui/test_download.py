"""Package downloads in the real window: the download engine fetched on first use,
amount, speed and bar while the game's package downloads, a download that fails,
and the countdown while the package host cannot be reached."""

import json
import hashlib
import io
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
import zipfile
from pathlib import Path

import harness
import test_install_flow as flow
from harness import ServedTestCase

PACKAGES = Path(os.environ.get("SETUP_PACKAGES", harness.BUILD / "packages"))
INSTALL_BTN_CENTRE = (300, 297)
APK = "apk/qingwakuaidi.apk"
# Layout rectangles (left, top, right, bottom) on the progress page.
BAR_ROW = (7, 307, 593, 308)
SPEED_RECT = (330, 272, 580, 292)
STATUS_RECT = (20, 272, 270, 292)
HINT_RECT = (20, 338, 580, 358)
# The download engine's stall and outage limits (30 s and 2 minutes) cut to a sixth.
ENGINE_LIMITS_SIXTH = {"DOWNLOAD_ENGINE_STALL_MS": "5000", "DOWNLOAD_ENGINE_OUTAGE_MS": "20000"}
ENGINE_FILES = ["atl71.dll", "dl_peer_id.dll", "download_engine.dll", "msvcp71.dll", "msvcr71.dll",
                "zlib1.dll"]


def bar_share(shot):
    """How much of the bar's track is filled (the fill is blue, the track grey)."""
    left, top, right, bottom = BAR_ROW
    blue = blue_pixels(shot, BAR_ROW)
    return blue / ((right - left) * (bottom - top))


def blue_pixels(shot, rect):
    return shot.count(rect, lambda c: c[2] > 150 and c[0] < 120)


def dark_pixels(shot, rect):
    return shot.count(rect, lambda c: max(c) < 110)


def progress_values(log):
    return [int(v) for v in re.findall(r"\[progress\] (\d+)", log)]


def statuses(log):
    return re.findall(r"\[status\] (.*)", log)


def apk_bytes(size, step=7):
    """A zip of about size bytes (the setup reads an APK's zip directory
    before it takes one) around bytes that compress badly."""
    payload = bytes((i * step + i // 4096) & 0xFF for i in range(max(size - 200, 0)))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as apk:
        apk.writestr("assets/payload.bin", payload)
    return out.getvalue()


class GamePackageFirstCase(ServedTestCase):
    """.NET and an emulator present: the first download is the game's package."""

    def setUp(self):
        super().setUp()
        self.control("reset=1")
        drive_c = harness.prefix() / "drive_c"
        for sub in ("Program", "Data/UserData"):
            (drive_c / "BlueStacksTest" / sub).mkdir(parents=True, exist_ok=True)
        (drive_c / "BlueStacksTest" / "Program" / "HD-RunApp.exe").write_bytes(b"MZ")  # an emulator has its launcher
        flow.reg("add", flow.NETFX_KEY)
        flow.reg("add", flow.EMULATOR_KEY, "/v", "InstallDir", "/d", "C:\\BlueStacksTest\\Program\\")
        flow.reg("add", flow.EMULATOR_KEY, "/v", "DataDir", "/d", "C:\\BlueStacksTest\\Data\\")
        flow.reg("add", flow.EMULATOR_KEY, "/v", "Version", "/d", "0.10.17.5713")
        self.addCleanup(flow.reg_delete, flow.NETFX_KEY)
        self.addCleanup(flow.reg_delete, flow.EMULATOR_KEY)
        self.apk = harness.wine_temp_dir() / "qingwakuaidi.apk"
        self.apk.unlink(missing_ok=True)
        self.addCleanup(self.apk.unlink, missing_ok=True)

    def control(self, query):
        url = f"http://127.0.0.1:{self.server.port}/__control?{query}"
        with urllib.request.urlopen(url, timeout=10) as reply:
            reply.read()


class DownloadTest(GamePackageFirstCase):

    def setUp(self):
        super().setUp()
        # The roaming application data of the user whose TEMP the setup uses.
        home = next(p for p in harness.wine_temp_dir().parents if (p / "AppData").is_dir())
        self.appdata = home / "AppData" / "Roaming"
        self.engine = self.appdata / "xlsdk"

    def ensure_server(self):
        if self.server.proc.poll() is not None:
            self.server.start()

    def serve_apk(self, size):
        data = apk_bytes(size)
        path = self.server.file(APK)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return data

    def install(self, env=None):
        run = self.start_setup("setup_12345.exe", env=env)
        window = run.main_window()
        run.wait_log(r"\[window\] shown")
        window.click(*INSTALL_BTN_CENTRE)
        return run, window

    def test_engine_fetched_on_first_use_then_the_package_downloads_with_progress(self):
        shutil.rmtree(self.engine, ignore_errors=True)
        self.serve_apk(6 << 20)
        self.control("path=/files/" + urllib.parse.quote(APK) + "&throttle=1048576")

        run, window = self.install()
        run.wait_log(r"\[status\] 已下载 [1-9][^/]*/6\.00MB", timeout=60)
        during = window.save_shot("download/during.png")
        run.wait_log(r"\[stage\] StageApkInstall", timeout=60)
        after = window.save_shot("download/after.png")
        log = run.log()

        self.assertTrue(0.69 <= bar_share(during) < 0.99, bar_share(during))
        self.assertGreater(dark_pixels(during, SPEED_RECT), 30, "the speed is shown")
        self.assertGreater(bar_share(after), 0.98)
        self.assertEqual(dark_pixels(after, SPEED_RECT), 0, "the speed label goes once the file is there")

        texts = statuses(log)
        first_amount = next(i for i, t in enumerate(texts) if t.startswith("已下载"))
        self.assertIn("正在获取软件信息...", texts[:first_amount])
        self.assertRegex(log, r"HttpPost http://127\.0\.0\.1:18080/download/xlsdk\.rar -> .*: status 200")
        self.assertIn("已下载 6.00MB/6.00MB", log)
        bars = progress_values(log)
        self.assertEqual(bars[:2], [10, 70])
        self.assertEqual(bars, sorted(bars))
        self.assertEqual(bars[-1], 100)
        self.assertGreater(len(set(bars)), 4, "the bar moved during the download")

        self.assertEqual(sorted(p.name for p in self.engine.iterdir() if p.name in ENGINE_FILES), ENGINE_FILES)
        self.assertFalse((self.appdata / "xlsdk.rar").exists())
        # The reply carries the served file's hash: a match is the whole file, byte for byte
        # (the file itself is gone by now: it is no APK, so its installation deleted it).
        self.assertIn("qingwakuaidi.apk matches its hash", log)

    def test_package_missing_on_the_server_shows_the_failure_and_stays(self):
        self.serve_apk(1 << 20)
        self.control("path=/files/" + urllib.parse.quote(APK) + "&status=404")

        run, window = self.install()
        box = harness.wait_message_box("提示", timeout=60)
        window.save_shot("download/failed_box.png")
        self.assertIn("[messagebox] caption=提示 text=下载失败", run.log())
        box.ok()
        run.wait_log(r"\[messagebox\] answer=")
        shot = window.save_shot("download/failed.png")
        log = run.log()

        self.assertEqual(statuses(log)[-1], "下载失败,请检查网络后重新安装")
        self.assertNotIn("[page] 3", log, "the window stays on the progress page")
        self.assertNotIn("StageApkInstall", log)
        self.assertEqual(dark_pixels(shot, SPEED_RECT), 0)
        self.assertGreater(dark_pixels(shot, STATUS_RECT), 60)
        self.assertEqual(blue_pixels(shot, HINT_RECT), 0, "no hint asks the user to wait any more")
        self.assertTrue(0.69 <= bar_share(shot) < 0.75, "the bar keeps what the run had earned")
        self.assertFalse(self.apk.exists())

    def test_countdown_while_the_package_host_is_down(self):
        shutil.rmtree(self.engine, ignore_errors=True)
        self.packaging_tool_present()  # else its own fetch counts down first, as long as the host is down
        self.serve_apk(100000)
        run, window = self.install_with_the_server_gone()
        run.wait_log(r"迅雷库下载失败，1秒后重试\n.*\[status\] 正在获取软件信息", timeout=30)
        window.save_shot("download/countdown.png")
        self.server.start()
        run.wait_log(r"\[stage\] StageApkInstall", timeout=60)

        texts = statuses(run.log())
        cycle = ["迅雷库下载失败，3秒后重试", "迅雷库下载失败，2秒后重试", "迅雷库下载失败，1秒后重试",
                 "正在获取软件信息..."]
        start = texts.index(cycle[0])
        self.assertEqual(texts[start - 1:start + 4], cycle[-1:] + cycle)
        self.assertTrue((self.engine / "download_engine.dll").exists())

    def test_server_gone_longer_than_the_stall_limit_mid_download_is_waited_out(self):
        self.serve_apk(4 << 20)
        path = "/files/" + urllib.parse.quote(APK)
        # Half the package at 1 MB/s, then the server is gone for twice the engine's
        # stall limit and half its outage limit (a minute against 30 s and 2 minutes
        # in the field; here the engine's limits are a sixth of those).
        self.control("path=" + path + "&throttle=1048576&drop_after=2097152&count=1&outage=10")

        run, window = self.install(env=ENGINE_LIMITS_SIXTH)
        run.wait_log(r"\[status\] 网络连接中断,正在等待网络恢复\.\.\.", timeout=60)
        waiting = window.save_shot("download/waiting.png")
        run.wait_log(r"\[stage\] StageApkInstall", timeout=120)
        log = run.log()

        self.assertGreater(dark_pixels(waiting, STATUS_RECT), 60)
        self.assertEqual(dark_pixels(waiting, SPEED_RECT), 0, "no speed while nothing flows")
        self.assertTrue(0.69 <= bar_share(waiting) < 0.99, "the bar keeps what arrived")
        texts = statuses(log)
        last_wait = max(i for i, t in enumerate(texts) if t.startswith("网络连接中断"))
        self.assertIn("已下载 4.00MB/4.00MB", texts[last_wait:])
        self.assertNotIn("下载失败", log)
        # The reply carries the served file's hash: a match is the whole file, byte for byte
        # (the file itself is gone by now: it is no APK, so its installation deleted it).
        self.assertIn("qingwakuaidi.apk matches its hash", log)
        with urllib.request.urlopen(f"http://127.0.0.1:{self.server.port}/__stats?path={path}") as reply:
            last = json.loads(reply.read())["last"]
        self.assertIn(["Range", "bytes=2097152-"], last["headers"], "continued from the last byte")

    def test_package_names_the_setup_cannot_take_as_they_are(self):
        # A Chinese file name reaches the server through the engine's ANSI text;
        # a package named like the setup's own log is stored under its own name.
        cases = [("30001", "apk/青蛙.apk", "%E9%9D%92%E8%9B%99.apk"),
                 ("30002", "apk/setup_30002.log", "apk_setup_30002.log")]
        for app_id, served, local in cases:
            with self.subTest(app_id=app_id):
                data = apk_bytes(300000, step=13)
                target = self.server.file(served)
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(data)
                stored = harness.wine_temp_dir() / local
                stored.unlink(missing_ok=True)
                self.addCleanup(stored.unlink, missing_ok=True)

                run = self.start_setup(f"setup_{app_id}.exe")
                window = run.main_window()
                run.wait_log(r"\[window\] shown")
                window.click(*INSTALL_BTN_CENTRE)
                run.wait_log(r"\[stage\] StageApkInstall", timeout=60)
                # Stored under that name, whole (the reply's hash matched); no APK, so its
                # installation may delete it any moment now.
                self.assertIn(str(stored.name) + " matches its hash", run.log())
                run.kill()
                harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                                   what="the setup window to go")

    def test_full_temp_ends_with_the_disk_space_box(self):
        # TEMP on a drive of its own that the package does not fit; the log elsewhere.
        self.serve_apk(2 << 20)
        self.packaging_tool_present()  # its package would go to TEMP too
        temp = harness.wine_temp_dir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", str(temp)],
                                 capture_output=True, timeout=30)
        if mounted.returncode:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", "-l", str(temp)], capture_output=True, timeout=30)
        log = harness.work_dir("log") / "setup.log"
        run = self.track(harness.SetupRun("setup_12345.exe", args=[f"/LOG={harness.windows_path(log)}"]))
        run.log_path = log
        run.start()
        window = run.main_window()
        window.click(*INSTALL_BTN_CENTRE)
        box = harness.wait_message_box("警告", timeout=60)
        window.save_shot("download/full_temp_box.png")
        box.ok()
        run.wait_log(r"\[page\] 3")
        text = run.log()
        self.assertIn("[messagebox] caption=警告 text=安装失败,磁盘空间不足，请清理磁盘!", text)
        self.assertRegex(text, r"failed: \S*qingwakuaidi\.apk \(engine failure 3, error 112\)")
        self.assertNotIn("下载失败", text)

    def packaging_tool_present(self):
        drive_c = harness.prefix() / "drive_c"
        programs = drive_c / "Program Files (x86)"
        folder = (programs if programs.is_dir() else drive_c / "Program Files") / "apkico"
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(["unrar", "x", "-idq", "-o+", str(PACKAGES / "aapt.rar"), str(folder) + "/"], check=True,
                       timeout=60)
        # As the setup records what it unpacked, or it fetches the tool again.
        tool = folder / "apptool"
        key = r"HKLM\Software\PalmbaySetup\FileRecords\c:/" + "/".join(tool.relative_to(drive_c).parts).lower()
        flow.reg_delete(key)
        for f in tool.rglob("*"):
            if f.is_file():
                flow.reg("add", key, "/v", "\\".join(f.relative_to(tool).parts), "/d",
                         hashlib.sha256(f.read_bytes()).hexdigest())

    def install_with_the_server_gone(self):
        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        run.wait_log(r"\[window\] shown")
        self.addCleanup(self.ensure_server)
        self.server.stop()
        window.click(*INSTALL_BTN_CENTRE)
        return run, window


# A game whose name has 10,000 characters, and one named "…" whose hint is the
# long one's as it should be drawn, without the kept part of the name.
LONG_NAME = ("Starharbor" * 1000)[:10000]
LONG_ID, REFERENCE_ID = "30003", "30004"


class LongNameTest(GamePackageFirstCase):

    @classmethod
    def catalog(cls):
        games = json.loads((Path(__file__).resolve().parent / "catalog.json").read_text(encoding="utf-8"))["games"]
        base = next(g for g in games if g["id"] == "12345")
        path = Path(tempfile.mkdtemp(prefix="long-name-")) / "catalog.json"
        path.write_text(json.dumps({"games": [dict(base, id=LONG_ID, name=LONG_NAME + " 电脑版"),
                                              dict(base, id=REFERENCE_ID, name="… 电脑版")]},
                                   ensure_ascii=False), encoding="utf-8")
        return path

    def setUp(self):
        super().setUp()
        for suffix in (".dltemp", ".dlinfo"):
            part = self.apk.with_name(self.apk.name + suffix)
            part.unlink(missing_ok=True)
            self.addCleanup(part.unlink, missing_ok=True)
        served = self.server.file(APK)
        served.parent.mkdir(parents=True, exist_ok=True)
        served.write_bytes(apk_bytes(1 << 20))
        # Slow enough that the download's hint stays while it is looked at.
        self.control("path=/files/" + urllib.parse.quote(APK) + "&throttle=20000")

    def hint_columns(self, app_id):
        """The hint line's columns of pixels, from its first drawn column to its last."""
        run = self.start_setup(f"setup_{app_id}.exe")
        window = run.main_window()
        run.wait_log(r"\[window\] shown")
        window.click(*INSTALL_BTN_CENTRE)
        run.wait_log(r"\[hint\] 友情提示:正在下载《", timeout=60)
        time.sleep(0.7)  # the window paints the hint
        shot = window.save_shot(f"download/long_name_hint_{app_id}.png")
        log = run.log()
        run.kill()
        harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                           what="the setup window to go")
        left, top, right, bottom = HINT_RECT
        columns = [tuple(shot.pixel(x, y) for y in range(top, bottom)) for x in range(left, right)]
        drawn = [i for i, c in enumerate(columns) if any(not harness.near(p, harness.WHITE, 8) for p in c)]
        self.assertTrue(drawn, "a hint is drawn")
        return columns[drawn[0]:drawn[-1] + 1], drawn[0], len(columns) - 1 - drawn[-1], log

    def test_long_game_name_gives_way_inside_its_marks(self):
        shown, left_margin, right_margin, log = self.hint_columns(LONG_ID)
        reference, _, _, _ = self.hint_columns(REFERENCE_ID)

        # The log keeps the whole hint.
        self.assertIn("[hint] 友情提示:正在下载《" + LONG_NAME + "》游戏文件,请耐心等待", log)
        # Nothing is cut at either end of the line.
        self.assertGreater(left_margin, 0)
        self.assertGreater(right_margin, 0)
        # The line is the reference's "友情提示:正在下载《" and "…》游戏文件,请耐心等待",
        # pixel for pixel, with the start of the name between them.
        same_start = next((i for i, (a, b) in enumerate(zip(shown, reference)) if a != b), len(reference))
        same_end = next((i for i, (a, b) in enumerate(zip(reversed(shown), reversed(reference))) if a != b),
                        len(reference))
        self.assertGreater(len(shown), len(reference) + 20, "some of the name shows")
        self.assertGreaterEqual(same_start + same_end, len(reference),
                                f"start {same_start} and end {same_end} of {len(reference)} columns match")


if __name__ == "__main__":
    unittest.main()

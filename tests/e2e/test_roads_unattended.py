"""Roads an administrator takes: the setup run with switches and no one at the
screen (/S), its own log (/LOG=), bad switches, the exit codes, and a machine
whose requests go through an HTTP proxy (Debian's tinyproxy)."""

import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

import harness
from road import APK_PATH, ENGINE_PATH, NETFX_PATH, PLAYER_PATH, TOOL_PATH, RoadCase, stages

PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
FULL_STAGES = ["StageStart", "StageNetFxCheck", "StageNetFxDownload", "StageNetFxInstall", "StageToolAcquire",
               "StagePlayerCheck", "StagePlayerDownload", "StageDiskCheck", "StagePlayerInstall", "StageApkDownload", "StageApkInstall",
               "StageFinished"]
# A game whose name from the server holds every kind of line separator.
SEPARATOR_ID = "12347"
SEPARATORS = "\r\n\v\f\x1c\x1d\x1e\x85\u2028\u2029"
SEPARATOR_NAME = "青蛙" + "".join(c + "x" for c in SEPARATORS) + " 电脑版"
LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[[a-z]+\] ")
INTERNET_SETTINGS = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


class WindowWatch:
    """Records every window mapped on the display while it runs."""

    def __init__(self):
        self.seen, self._stop = {}, threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def _watch(self):
        while not self._stop.is_set():
            for wid in harness.xdotool("search", "--onlyvisible", "--name", ".", check=False).split():
                if wid not in self.seen:
                    self.seen[wid] = harness.xdotool("getwindowname", wid, check=False).strip()
            time.sleep(0.05)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)


class Tinyproxy:
    """Debian's tinyproxy on a free loopback port, logging every request."""

    def __init__(self, credentials=None):
        self.dir = Path(tempfile.mkdtemp(prefix="road-proxy-"))
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.log = self.dir / "tinyproxy.log"
        lines = [f"Port {self.port}", "Listen 127.0.0.1", f"LogFile \"{self.log}\"", "LogLevel Info",
                 "Timeout 60", "MaxClients 50", f"PidFile \"{self.dir / 'tinyproxy.pid'}\""]
        if credentials:
            lines.append("BasicAuth " + " ".join(credentials))
        (self.dir / "tinyproxy.conf").write_text("\n".join(lines) + "\n")
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(["tinyproxy", "-d", "-c", str(self.dir / "tinyproxy.conf")],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            with socket.socket() as probe:
                return probe.connect_ex(("127.0.0.1", self.port)) == 0
        harness.wait_until(listening, 10, what="tinyproxy to listen")
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)

    def requests(self):
        text = self.log.read_text(errors="replace") if self.log.exists() else ""
        return re.findall(r"Request \(file descriptor \d+\): GET (\S+)", text)


class UnattendedRoads(RoadCase):
    EXTRA_GAMES = [
        {"id": SEPARATOR_ID, "name": SEPARATOR_NAME, "icon": "icons/12347.png",
         "apk": "{base}/download/games/frogexpress.apk", "player": "{base}/download/player.rar",
         "net": "{base}/download/net.rar"},
    ]

    def unattended(self, *args, name="setup_12345.exe", timeout=180):
        """Runs the setup with the switches to its end; returns its exit code and the
        titles of the windows mapped meanwhile."""
        run = self.start_setup(name, args=args)
        with WindowWatch() as watch:
            code = run.wait_exit(timeout)
        return run, code, sorted(watch.seen.values())

    def assert_installed(self, log):
        self.assertEqual(stages(log), FULL_STAGES)
        self.assertNotIn("[messagebox]", log)
        self.assertRegex(log, r"\[exit\] InstallCancelled=0 exit code 0\n")
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_services(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)
        self.assertEqual(self.installer_runs(PACKAGE_TARGET), 1)
        self.assertEqual(self.launches(PACKAGE_TARGET), "", "the game is not started")
        self.assert_temp_clean()  # the APK too

    # ------------------------------------------------------------ /S to the end

    def test_road13_unattended_install_with_its_own_log(self):
        """A renamed copy of a game whose name forges log lines, with /S and /LOG=."""
        run, code, windows = self.unattended("/s", r"/LOG=C:\logs\a.log", name=f"setup_{SEPARATOR_ID} (1).exe")
        self.assertEqual(code, 0)
        self.assertEqual(windows, [], "windows were mapped")
        self.assertEqual(list(self.machine.temp.glob("setup_*.log")), [], "a log in TEMP as well")
        log = (self.machine.drive_c / "logs" / "a.log").read_bytes().decode("utf-8")
        harness.artifact(f"e2e/{self.road}/a.log").write_text(log, encoding="utf-8")

        self.assertIn(f'renamed copy: " (1)" after the id dropped, id {SEPARATOR_ID}', log)
        self.assertIn("[window] unattended: not shown", log)
        # Every line a reader may split off starts with a time stamp: the name forged none.
        lines = log.splitlines()
        self.assertEqual([line for line in lines if not LOG_LINE.match(line)], [])
        escaped = "青蛙" + "".join(e + "x" for e in [r"\r", r"\n", r"\v", r"\f", r"\x1C", r"\x1D", r"\x1E",
                                                     r"\u0085", r"\u2028", r"\u2029"]) + " 电脑版"
        self.assertIn(f'[request] application {SEPARATOR_ID} is "{escaped}"', log)
        for path in (ENGINE_PATH, NETFX_PATH, TOOL_PATH, PLAYER_PATH, APK_PATH):
            self.assertEqual(self.hits(path), 1, path)
        self.assert_installed(log)

    # ------------------------------------------------------------ ends without an installation

    def test_road13_unattended_failures_and_bad_switches(self):
        # An unknown switch: 87; with /S without a box, else a box that names it.
        run, code, windows = self.unattended("/S", "/quiet")
        self.assertEqual((code, windows), (87, []))
        self.assertIn("bad switches: 无法识别的参数: /quiet", run.log())
        run = self.start_setup(args=["/LOG=C:\\logs\\b.log", "/Bogus"])
        box = harness.wait_message_box("参数错误")
        self.snap(None, "bad-switch-box")
        self.assertIn("bad switches: 无法识别的参数: /Bogus",
                      (self.machine.drive_c / "logs" / "b.log").read_text(encoding="utf-8"))
        harness.key("Return")
        self.assertEqual(run.wait_exit(20), 87)
        box.wait_gone()
        # /? lists the switches and the exit codes, and does nothing else.
        run = self.start_setup(args=["/?"])
        box = harness.wait_message_box("安装参数")
        self.snap(None, "help-box")
        harness.key("Return")
        self.assertEqual(run.wait_exit(20), 0)
        self.assertFalse(run.log_path.exists())

        # No server: the failure box is answered by itself, logged, and the run fails.
        self.server.stop()  # started again when the road ends
        run, code, windows = self.unattended("/S", timeout=60)
        self.assertEqual((code, windows), (1603, []))
        log = run.log()
        self.assertIn("[messagebox] caption=警告 text=安装失败,无网络响应或者错误的应用ID!", log)
        self.assertIn("[messagebox] answer=OK (unattended)", log)
        self.assertRegex(log, r"\[exit\] InstallCancelled=1 exit code 1603\n")
        self.assertNotIn("[tray]", log)

    # ------------------------------------------------------------ behind a proxy

    def set_proxy(self, proxy):
        self.machine.import_reg(f'[{INTERNET_SETTINGS}]\r\n"ProxyEnable"=dword:00000001\r\n'
                                f'"ProxyServer"="127.0.0.1:{proxy.port}"\r\n')

    def test_road14_unattended_install_through_a_proxy(self):
        proxy = Tinyproxy().start()
        self.addCleanup(proxy.stop)
        self.set_proxy(proxy)
        run, code, windows = self.unattended("/S")
        self.assertEqual((code, windows), (0, []))
        log = run.log()
        # The information request and every download went through the proxy.
        through = [urlpath(url) for url in proxy.requests()]
        harness.artifact(f"e2e/{self.road}/proxied.txt").write_text("\n".join(through) + "\n")
        self.assertTrue(any(p.startswith("/api.php?op=getaginfo&player=new&id=12345&sign=") for p in through),
                        through)
        for path in ("/files/icons/12345.png", ENGINE_PATH, NETFX_PATH, TOOL_PATH, PLAYER_PATH, APK_PATH):
            self.assertIn(path, through)

        # A proxy that wants credentials: said so in the log, and the run fails.
        proxy.stop()
        strict = Tinyproxy(credentials=("road", "secret")).start()
        self.addCleanup(strict.stop)
        self.set_proxy(strict)
        run, code, windows = self.unattended("/S", timeout=60)
        self.assertEqual((code, windows), (1603, []))
        failed = run.log()
        self.assertRegex(failed, r"\[request\] GetContent http://127\.0\.0\.1:18080/api\.php\S+: no answer, "
                                 r"status 407: the proxy asks for credentials")
        self.assertIn("caption=警告 text=安装失败,无网络响应或者错误的应用ID!", failed)
        self.assertTrue(strict.requests(), "the request did not reach the proxy")
        self.assert_installed(log)


def urlpath(url):
    return re.sub(r"^http://127\.0\.0\.1:18080", "", url)


if __name__ == "__main__":
    unittest.main()

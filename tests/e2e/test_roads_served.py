"""Roads through servers an operator runs: the deployment of tools/deploy/
(nginx serving the packages, the information API under gunicorn behind it) on
the setup's built-in address, and the local server over https with a setup
built for an https address and the tests' authority trusted on the machine."""

import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
from pathlib import Path

import harness
from distserver import PORT, DistServer, port_in_use
from road import (APK_FILE, APK_PATH, CATALOG, ENGINE_PATH, NETFX_PATH, PACKAGES, PLAYER_PATH, REPO, TOOL_PATH,
                  WRONG_BTN, RoadCase, pages, stages)

import test_roads_install as install
import test_roads_trouble as trouble

DEPLOY = REPO / "tools" / "deploy" / "deploy.py"
sys.path.insert(0, str(REPO / "tools" / "distserver"))
import catalog as distcatalog  # noqa: E402

PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
ICON_PATH = "/files/icons/12345.png"
EVERY_PATH = ("/api.php", ICON_PATH, ENGINE_PATH, NETFX_PATH, TOOL_PATH, PLAYER_PATH, APK_PATH)


def demo_catalog():
    folder = Path(tempfile.mkdtemp(prefix="road-catalog-"))
    path = folder / "catalog.json"
    path.write_text(CATALOG.read_text(encoding="utf-8"), encoding="utf-8")
    return path


class ServedRoad(RoadCase):
    """The whole installation on a clean machine, every request to a server
    that is not the test server on its plain port."""

    def whole_installation(self):
        run, window = self.open_setup()
        self.install(run, window)
        self.wait_page(run, 2, timeout=180)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)
        self.assertEqual(stages(log), install.FULL_STAGES)
        for path in EVERY_PATH:
            self.assertEqual(self.hits(path), 1, path)
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)
        self.assert_temp_clean()
        return log


# ---------------------------------------------------------------- nginx

class Deployment:
    """tools/deploy/deploy.py run: nginx in the foreground with a prefix of its
    own, gunicorn behind it."""

    def __init__(self, catalog, listen=f"127.0.0.1:{PORT}"):
        self.dir = Path(tempfile.mkdtemp(prefix="deploy-road-"))
        self.catalog, self.listen, self.proc = catalog, listen, None
        self.files = self.dir / "files"
        self.files.mkdir()
        distcatalog.materialise(distcatalog.load_catalog(catalog), str(self.files.resolve()), False)

    def start(self):
        prefix = self.dir / "prefix"
        self.proc = subprocess.Popen(
            [sys.executable, str(DEPLOY), "run", "--listen", self.listen, "--catalog", str(self.catalog),
             "--packages", str(PACKAGES), "--files", str(self.files), "--prefix", str(prefix)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("ready"):
            self.stop()
            raise RuntimeError(f"the deployment did not start: {line}{self.proc.stdout.read()}")
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(30)

    def requests(self):
        """nginx's access log: (method, path, status, bytes, range, if-range) per request."""
        found = []
        for line in (self.dir / "prefix" / "access.log").read_text().splitlines():
            m = re.fullmatch(r'(\S+) (\S+) (\d+) (\d+) "(.*)" "(.*)"', line)
            if m:
                found.append((m.group(1), m.group(2), int(m.group(3)), int(m.group(4)), m.group(5), m.group(6)))
        return found


class NginxRoads(ServedRoad):

    @classmethod
    def setUpClass(cls):
        harness.wait_until(lambda: not port_in_use(PORT), 300, 2, f"port {PORT} to be free")
        cls.server = Deployment(demo_catalog()).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        for name in ("access.log", "error.log", "gunicorn.log"):
            found = cls.server.dir / "prefix" / name
            if found.exists():
                shutil.copyfile(found, harness.artifact(f"e2e/nginx-deployment/{name}"))
        shutil.rmtree(cls.server.dir, ignore_errors=True)

    # The deployment has no fault switches; hits are counted from nginx's log.
    def control(self, **switches):
        pass

    def stats(self, path, clear=0):
        requests = self.server.requests()
        if clear:
            self.seen = len(requests)
        return {"hits": sum(1 for r in requests[getattr(self, "seen", 0):] if r[1] == path)}

    def test_road_nginx_to_the_game(self):
        self.whole_installation()
        for method, path, status, size, _, _ in self.server.requests()[self.seen:]:
            self.assertEqual((method, status), ("GET", 200), path)
            self.assertGreater(size, 0, path)

    def test_packages_resume_as_the_engine_asks(self):
        """Ranges with If-Range on the deployment, as the engine sends them after a broken transfer."""
        url = f"http://127.0.0.1:{PORT}{PLAYER_PATH}"
        whole = (PACKAGES / "player.rar").read_bytes()
        with urllib.request.urlopen(url, timeout=10) as answer:
            etag, last_modified = answer.headers["ETag"], answer.headers["Last-Modified"]
            self.assertEqual(answer.read(), whole)
        self.assertFalse(etag.startswith("W/"), "a weak tag is no good for ranges")
        cases = [  # If-Range, status, first byte
            (etag, 206, 1000),
            (last_modified, 206, 1000),
            ('"another-version"', 200, 0),
        ]
        for validator, status, first in cases:
            with self.subTest(validator=validator):
                request = urllib.request.Request(url, headers={"Range": "bytes=1000-", "If-Range": validator})
                with urllib.request.urlopen(request, timeout=10) as answer:
                    self.assertEqual(answer.status, status)
                    self.assertEqual(answer.read(), whole[first:])
                    if status == 206:
                        self.assertEqual(answer.headers["Content-Range"], f"bytes 1000-{len(whole) - 1}/{len(whole)}")
        request = urllib.request.Request(url, headers={"Range": f"bytes={len(whole)}-"})
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=10)
        self.assertEqual(refused.exception.code, 416)


# ---------------------------------------------------------------- https

HTTPS_PORT = 18443  # the address setup_https is built for: https://localhost:18443
CERTS = Path(os.environ.get("TLS_CERTS", harness.BUILD / "tests" / "tls" / "certs"))
SETUP_HTTPS_EXE = Path(os.environ.get("SETUP_HTTPS_EXE", harness.BUILD / "bin" / "setup_https.exe"))
TRUST_ROOT_EXE = Path(os.environ.get("TRUST_ROOT_EXE", harness.BUILD / "bin" / "trust_root.exe"))


class HttpsRoads(ServedRoad):

    @classmethod
    def setUpClass(cls):
        harness.wait_until(lambda: not port_in_use(HTTPS_PORT), 300, 2, f"port {HTTPS_PORT} to be free")
        cls.server = DistServer(demo_catalog(), port=HTTPS_PORT, options=[
            "--tls-cert", str(CERTS / "good.pem"), "--tls-key", str(CERTS / "good.key"), "--host-name", "localhost",
            "--sign-key", str(REPO / "tests" / "trust" / "reply-test-key.pem")])
        cls.server.start()
        cls.tls = ssl.create_default_context(cafile=str(CERTS / "ca.pem"))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        super().setUp()
        if getattr(getattr(self, self._testMethodName), "untrusted", False):
            return
        done = self.machine.run(str(TRUST_ROOT_EXE), "Z:" + str(CERTS / "ca.pem").replace("/", "\\"))
        self.assertEqual(done.returncode, 0, "the tests' authority trusted on the machine")

    def start_setup(self, name="setup_12345.exe", args=(), env=None):
        return self.track(harness.SetupRun(name, args, env, exe=SETUP_HTTPS_EXE,
                                           full_exit_code=self.FULL_EXIT_CODES).start())

    def server_get(self, resource, **params):
        url = f"https://localhost:{HTTPS_PORT}{resource}?" + urllib.parse.urlencode(params)
        with urllib.request.urlopen(url, timeout=10, context=self.tls) as answer:
            return answer.read().decode("utf-8")

    def control(self, **switches):
        self.server_get("/__control", **switches)

    def stats(self, path, clear=0):
        return json.loads(self.server_get("/__stats", path=path, clear=clear))

    def test_road_https_to_the_game(self):
        self.assertFalse(port_in_use(PORT), "nothing answers on the plain address")
        log = self.whole_installation()
        reply = self.stats("/api.php")["last"]
        self.assertIn("/api.php?op=getaginfo", reply["target"])
        # The reply named https addresses and the setup fetched them there.
        self.assertNotIn("http://", log)
        self.assertIn(f"https://localhost:{HTTPS_PORT}{APK_PATH}", log)
        # Everything an operator can give: the reply signed, every package's hash.
        self.assertIn("[request] reply signed for id 12345", log)
        for name in ("12345.png", "xlsdk.rar", "net.rar", "aapt.rar", "player.rar", APK_FILE):
            self.assertIn(f"{name} matches its hash", log, name)

    def test_road_https_authority_not_trusted(self):
        """A machine that does not know the server's authority: no answer, as with no server."""
        run, window = self.open_setup()
        self.install(run, window)
        self.answer("警告", what="failure-box")
        self.assertIn(f"[messagebox] caption=警告 text={trouble.NO_ANSWER}", run.log())
        self.wait_page(run, 3, timeout=20)
        self.snap(window, "failure-page")
        window.click(*WRONG_BTN)
        self.assertEqual(run.wait_exit(20), 1603, "a failure box was shown")
        log = run.log()
        self.assertEqual(stages(log), ["StageStart", "StageFailed"])
        self.assertEqual(pages(log), [1, 3])
        self.assertEqual(self.hits("/api.php"), 0, "no request goes out over a refused connection")
    test_road_https_authority_not_trusted.untrusted = True


if __name__ == "__main__":
    unittest.main()

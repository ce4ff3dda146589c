"""Packages checked against the hashes of the reply in the real window: the
game's, the emulator's or the .NET package with one byte changed after the
reply is fetched once more and then refused with the damaged-file box and the
failure page, and a tampered copy left in TEMP is replaced by the good one."""

import json
import re
import unittest
import urllib.parse
import urllib.request

import harness
import test_install_flow as flow
from test_download import GamePackageFirstCase, apk_bytes

INSTALL_BTN_CENTRE = (300, 297)
APK = "apk/qingwakuaidi.apk"
DAMAGED = "安装失败,下载的文件已损坏,请重新安装!"


class PackageHashTest(GamePackageFirstCase):

    def setUp(self):
        super().setUp()
        self.good = apk_bytes(300000, step=13)
        served = self.server.file(APK)
        served.parent.mkdir(parents=True, exist_ok=True)
        served.write_bytes(self.good)
        self.apk_path = "/files/" + urllib.parse.quote(APK)
        self.get("/__stats?clear=1&path=" + urllib.parse.quote(self.apk_path))

    def get(self, resource):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.server.port}{resource}", timeout=10) as reply:
            return reply.read()

    def apk_hits(self):
        return json.loads(self.get("/__stats?path=" + urllib.parse.quote(self.apk_path)))["hits"]

    def open_and_install(self):
        run = self.start_setup("setup_12345.exe")
        window = run.main_window()
        run.wait_log(r"\[window\] shown")
        return run, window

    def test_a_package_changed_after_the_reply_is_refused(self):
        # (served file, file in TEMP, the stage that would use it, what the machine lacks)
        cases = [(APK, "qingwakuaidi.apk", "StageApkInstall", None),
                 ("player/player.rar", "player.rar", "StagePlayerInstall", "emulator"),
                 ("netfx/NetFx20SP2_x86.rar", "NetFx20SP2_x86.rar", "StageNetFxInstall", "netfx")]
        for served, temp_name, stage, lacking in cases:
            with self.subTest(served):
                if lacking == "emulator":
                    flow.reg_delete(flow.EMULATOR_KEY)
                if lacking == "netfx":
                    flow.reg_delete(flow.NETFX_KEY)
                temp_file = harness.wine_temp_dir() / temp_name
                temp_file.unlink(missing_ok=True)
                self.addCleanup(temp_file.unlink, missing_ok=True)
                path = self.server.file(served)
                path.parent.mkdir(parents=True, exist_ok=True)
                good = self.good if served == APK else b"%s package of this test\n" % served.encode() * 100
                path.write_bytes(good)
                quoted = "/files/" + urllib.parse.quote(served)
                self.get("/__stats?clear=1&path=" + urllib.parse.quote(quoted))

                run, window = self.open_and_install()
                # The reply holds the good file's hash; from now on the server sends another byte.
                changed = bytearray(good)
                changed[len(changed) // 2] ^= 0x01
                path.write_bytes(bytes(changed))
                window.click(*INSTALL_BTN_CENTRE)

                box = harness.wait_message_box("警告", timeout=90)
                window.save_shot(f"package_hash/damaged_box_{temp_name}.png")
                box.ok()
                run.wait_log(r"\[page\] 3\n", timeout=15)
                window.save_shot(f"package_hash/failure_page_{temp_name}.png")
                log = run.log()
                run.kill()
                harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                                   what="the setup window to go")
                self.assertIn(f"[messagebox] caption=警告 text={DAMAGED}", log)
                hits = json.loads(self.get("/__stats?path=" + urllib.parse.quote(quoted)))["hits"]
                self.assertEqual(hits, 2, "fetched once more after the first mismatch, then given up")
                self.assertEqual(len(re.findall(re.escape(temp_name) + r" is [0-9a-f]{64}, expected", log)), 2, log)
                self.assertNotIn(stage, log, "nothing from the damaged file is used")
                self.assertFalse(temp_file.exists(), "the damaged file is deleted")

    def test_a_tampered_copy_in_temp_is_replaced(self):
        tampered = bytearray(self.good)
        tampered[0] ^= 0xFF
        self.apk.write_bytes(bytes(tampered))
        self.apk.chmod(0o444)  # Wine's read-only attribute: deleted all the same
        self.addCleanup(lambda: self.apk.exists() and self.apk.chmod(0o644))
        run, window = self.open_and_install()
        window.click(*INSTALL_BTN_CENTRE)
        # The APK stage checks the copy it finds, and has a new one fetched.
        run.wait_log(r"qingwakuaidi\.apk matches its hash", timeout=90)
        log = run.log()
        self.assertIn("already present", log)
        self.assertRegex(log, r"qingwakuaidi\.apk is [0-9a-f]{64}, expected [0-9a-f]{64}: deleted")
        # The fetched copy matches the reply's hash: it is the served file, byte for byte
        # (no APK, so its installation may delete it any moment now).
        self.assertIn("qingwakuaidi.apk matches its hash", log)
        self.assertEqual(self.apk_hits(), 1)
        self.assertNotIn("[messagebox] caption=警告", log)


if __name__ == "__main__":
    unittest.main()

"""A road on which the operator publishes every package's hash and signs the
reply: the setup built with the test key checks them all and installs the game
as any setup does, and records the engine's and the tool's files where only an
administrator writes."""

import os

import harness
from road import APK_FILE, APP_ID, REPO, RoadCase, pages

PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
SIGNED_EXE = os.environ.get("SETUP_SIGNED_EXE", str(harness.BUILD / "bin" / "setup_signed.exe"))
RECORDS_KEY = r"Software\PalmbaySetup\FileRecords"


class TrustRoads(RoadCase):
    SERVER_ARGS = ["--sign-key", str(REPO / "tests" / "trust" / "reply-test-key.pem")]

    def test_signed_reply_with_every_hash(self):
        run = self.track(harness.SetupRun(f"setup_{APP_ID}.exe", exe=SIGNED_EXE).start())
        window = run.main_window(timeout=60)
        run.wait_log(r"\[window\] shown", timeout=30)
        self.snap(window, "install-page")
        self.install(run, window)
        self.wait_page(run, 2, timeout=240)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertIn("[request] reply signed for id 12345", log)
        self.assertEqual(pages(log), [1, 2])
        for name in ("12345.png", "xlsdk.rar", "net.rar", "aapt.rar", "player.rar", APK_FILE):
            self.assertIn(f"{name} matches its hash", log, name)
        self.assertNotIn("expected", log, "no package failed its check")
        self.assertEqual(log.count("[records] recorded "), 2, "the engine's files and the tool's")

        registry = self.machine_left()
        records = registry.subkeys(self.machine.software_key(RECORDS_KEY))
        self.assertTrue(any(k.lower().endswith("/xlsdk") for k in records), records)
        self.assertTrue(any(k.lower().endswith("/apptool") for k in records), records)

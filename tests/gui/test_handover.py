"""The relaunch hand-over on the setup's command line, with real processes.

argdump.exe (tests/helpers) plays both sides: as the process that starts the
setup with an exact command line (`--launch`), and as the hand-over TARGET that
records how it was started.
"""

import re
import shutil
import time
import unittest

import harness
from harness import MAIN_TITLE, GuiTestCase, windows_path

SETUP_NAME = "setup_23456.exe"


def read_records(path):
    """The starts that argdump recorded: [{"pid": ..., "exe": ..., "cmdline": ...}, ...]."""
    if not path.exists():
        return []
    records = []
    for line in path.read_bytes().decode("utf-8", "replace").splitlines():
        key, _, value = line.partition("=")
        if key == "pid":
            records.append({"pid": value})
        elif key in ("exe", "cmdline") and records:
            records[-1][key] = value
    return [r for r in records if "cmdline" in r]


class Handover:
    """A folder with a setup copy and a launcher that starts it with an exact command line."""

    def __init__(self, test):
        self.launcher = test.track(harness.WineRun(harness.ARGDUMP_EXE, "launch.exe", tag="handover"))
        self.dir = self.launcher.dir
        self.setup = self.dir / SETUP_NAME
        shutil.copyfile(harness.SETUP_EXE, self.setup)
        self.records_file = self.dir / "argdump.out"

    def start(self, tail, hold_ms=None):
        """Starts the setup with the command line '"<setup>" <tail>'."""
        self.launcher.args = ["--launch"] + (["--hold", str(hold_ms)] if hold_ms is not None else [])
        self.launcher.extra_env = {
            "ARGDUMP_CMDLINE": f'"{windows_path(self.setup)}" {tail}',
            "ARGDUMP_OUT": windows_path(self.records_file),
        }
        return self.launcher.start()

    def records(self):
        return read_records(self.records_file)


def watch_without_window(done, timeout, what):
    """Waits for done() while failing as soon as a main window shows up."""
    end = time.monotonic() + timeout
    while True:
        if harness.find_windows(MAIN_TITLE):
            raise AssertionError(f"a setup window appeared while waiting for {what}")
        value = done()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


def stay_without_window(seconds):
    end = time.monotonic() + seconds
    watch_without_window(lambda: time.monotonic() > end, seconds + 5, "a quiet moment")


class ReplaceFormTest(GuiTestCase):
    """Three arguments: HANDLE "TARGET" "SOURCE"."""

    def replace(self, target_name, source_exists=True, decoy_name=None):
        """Runs one hand-over; returns (target, old bytes, new bytes, decoy, the one start record)."""
        h = Handover(self)
        helper = harness.ARGDUMP_EXE.read_bytes()
        # All runnable (a PE ignores trailing bytes), told apart by their tails.
        old, new = helper + b"\0old build", helper + b"\0new build"
        target = h.dir / target_name
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(old)
        source = h.dir / "source.exe"
        if source_exists:
            source.write_bytes(new)
        decoy = h.dir / decoy_name if decoy_name else None
        if decoy:
            decoy.write_bytes(helper + b"\0decoy")

        h.start(f'0 "{windows_path(target)}" "{windows_path(source)}"')
        watch_without_window(lambda: not h.launcher.running(), 30, "the setup to end")
        self.assertEqual(h.launcher.wait_exit(), 0, "exit code of the setup")
        watch_without_window(h.records, 20, "the restarted target")
        # A late window or a second start would show up in this time.
        stay_without_window(1.5)
        records = h.records()
        self.assertEqual(len(records), 1, records)
        return target, old, new, decoy, records[0]

    def assert_restart_line(self, record, target, quoted_by_wine=False):
        pattern = re.escape(windows_path(target))
        if quoted_by_wine:
            # Wine's CreateProcessW hands a found program name with blanks on in quotes.
            pattern = '"?' + pattern + '"?'
        self.assertRegex(record["cmdline"], "^" + pattern + r" \d+$", "restart command line")

    def test_target_is_replaced_and_restarted_with_handle(self):
        target, _, new, _, record = self.replace("old.exe")
        self.assertEqual(target.read_bytes(), new, "TARGET holds the SOURCE's bytes")
        self.assertEqual(record["exe"], windows_path(target))
        self.assert_restart_line(record, target)

    def test_target_path_with_blanks(self):
        target, _, new, _, record = self.replace("dir with blanks/old app.exe")
        self.assertEqual(target.read_bytes(), new)
        self.assertEqual(record["exe"], windows_path(target))
        self.assert_restart_line(record, target, quoted_by_wine=True)

    def test_target_path_with_blanks_is_passed_unquoted(self):
        # The line stays exactly as the setup writes it, unquoted; the target is
        # started by its path, so a dir.exe beside the folder, which a search of
        # the unquoted line would try first, never runs.
        target, _, new, decoy, record = self.replace("dir with blanks/old app.exe", decoy_name="dir.exe")
        self.assertEqual(target.read_bytes(), new)
        self.assertEqual(record["exe"], windows_path(target), "the decoy started")
        self.assert_restart_line(record, target)

    def test_missing_source_keeps_old_target_and_restarts_it(self):
        target, old, _, _, record = self.replace("old.exe", source_exists=False)
        self.assertEqual(target.read_bytes(), old, "TARGET was changed although the copy could not succeed")
        self.assertEqual(record["exe"], windows_path(target))
        self.assert_restart_line(record, target)


class NormalStartFormsTest(GuiTestCase):

    def test_forms_that_end_in_a_normal_start(self):
        cases = [
            ["abc"],                 # one argument, not a number: handle 0, no wait
            ["0", "anything"],       # two arguments: the word has no effect
            ["1", "2", "3", "4"],    # four arguments: no hand-over at all
        ]
        for args in cases:
            with self.subTest(args=args):
                with harness.SetupRun(SETUP_NAME, args) as run:
                    window = run.main_window()
                    self.assertEqual(window.geometry()[2:], (600, 400))
                    self.assertTrue(run.running())
                harness.wait_until(lambda: not harness.find_windows(MAIN_TITLE), 10,
                                   what="the window of the previous case to go")

    def test_live_handle_is_waited_for(self):
        hold = 4.0
        h = Handover(self)
        started = time.monotonic()
        h.start("{self}", hold_ms=int(hold * 1000))
        # The predecessor lives at least `hold` seconds from here (its own start comes
        # on top); the window may show only once it has ended.
        quiet_until = started + hold - 0.2
        watch_without_window(lambda: time.monotonic() > quiet_until, hold + 5, "the predecessor to end")
        h.launcher.wait_exit(30)
        window = harness.wait_window(MAIN_TITLE, 30)
        self.assertEqual(window.geometry()[2:], (600, 400))


if __name__ == "__main__":
    unittest.main()

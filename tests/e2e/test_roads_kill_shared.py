"""Two games on one machine, and stops where what all games share is at stake
(killroads.py): two application ids started together (the second waits for the
first), one held half-way through the emulator's unpacking while the other
waits with its window answering, the holder killed while the other waits (and
that one stopped as it clears the dead run's folder), a power cut right after
the emulator's commit that loses the registry's writes, a stop that left an
empty target folder, and a stop while the .NET installer runs on to its end.
Every case must end as the clean installation of both games leaves the machine:
both shortcuts and listings, one emulator in BSplayer, no MyGame folder, one
set of services, no package in TEMP, after at most one more run of each game.

The runs go unattended (/S) unless a case looks at a window."""

import re
import signal
import time
import unittest

import harness
from killroads import (APP_ID, ENGINE, GAME, PADDING_NAME, PLAYER_FILE, TARGET, KillRoads, differences,
                       machine_state, signal_all, windows_processes)
from road import APK_FILE, CLOSE_BTN, NETFX_PATH, PACKAGES, seed_netfx

OTHER_ID = "47002"
# Another game whose package has the first game's file name (in another folder of the server).
OTHER_APK = "other/" + APK_FILE
OTHER = {"id": OTHER_ID, "name": "云端果园 电脑版", "icon": f"icons/{OTHER_ID}.png",
         "apk": OTHER_APK, "player": PLAYER_FILE, "net": "{base}" + NETFX_PATH}
WAITING = "正在等待其他安装完成,请稍后..."
UNPACKING = r"\[status\] 正在解压"
PADDING = ENGINE + "\\" + PADDING_NAME.split("\\", 1)[1]


def case(name):
    """The test is the table's case name; one that hangs still gets its line."""
    def wrap(test):
        def run(self):
            self.case = name
            try:
                test(self)
            except harness.HarnessError as e:
                self.keep_logs("failed")
                self.note(name, "-", f"not ended: {e}", time.monotonic() - self.started)
                raise
        run.__doc__ = test.__doc__
        return run
    return wrap


class KillRoadsShared(KillRoads):
    TABLE = "shared"
    GAMES = [GAME, OTHER]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        served = cls.server.root / OTHER_APK
        served.parent.mkdir(parents=True, exist_ok=True)
        served.write_bytes((PACKAGES / "games" / "cloudorchard.apk").read_bytes())

    # -- runs without a window

    def quiet(self, app_id):
        return self.start_setup(f"setup_{app_id}.exe", args=("/S",))

    def ended(self, run, timeout=240):
        """How an unattended run ended: "finished" for exit code 0."""
        try:
            code = run.wait_exit(timeout)
        except harness.HarnessError:
            return "still running"
        return "finished" if code == 0 else f"exit code {code}"

    def both_once_more(self, first=APP_ID, second=OTHER_ID):
        """One more run of each game, one after the other; how each ended."""
        return [self.ended(self.quiet(app_id)) for app_id in (first, second)]

    REFERENCE = ("clean installation of both games (reference)", "1 each")

    def install_reference(self):
        """Both games installed one after the other."""
        seed_netfx(self.current)
        self.assertEqual(self.both_once_more(), ["finished", "finished"])
        self.keep_logs("reference")

    def keep_logs(self, tag):
        for found in self.current.temp.glob("setup_*.log"):
            harness.artifact(f"e2e/{self.road}/{tag}-{found.name}").write_bytes(found.read_bytes())

    def log_of(self, app_id):
        path = self.current.temp / f"setup_{app_id}.log"
        return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""

    def wait_log(self, app_id, pattern, timeout=120):
        regex = re.compile(pattern, re.S)
        return harness.wait_until(lambda: regex.search(self.log_of(app_id)), timeout, 0.005,
                                  f"{pattern!r} in the log of {app_id}")

    def unpacking(self, app_id, timeout=120):
        """Waits until the run is half-way through the emulator's unpacking."""
        self.wait_log(app_id, UNPACKING, timeout)
        harness.wait_until(lambda: self.machine.unix(PADDING).exists(), 60, 0.005, what=PADDING)

    def waiting(self, app_id):
        self.wait_log(app_id, r"\[status\] " + re.escape(WAITING), timeout=60)

    def judge(self, runs, first, ends):
        """Compares the machine with the reference and writes the case's line."""
        self.current = self.machine
        self.keep_logs("last")
        self.machine.stop()
        found = differences(type(self).reference, machine_state(self.machine))
        clean = all(end == "finished" for end in ends) and not found
        final = "clean installation" if clean else "; ".join(ends + found[:6] + (
            [f"... {len(found) - 6} more"] if len(found) > 6 else []))
        self.note(self.case, runs if clean else "more", f"{first}; {final}", time.monotonic() - self.started)
        self.assertEqual(ends, ["finished"] * len(ends))
        self.assertEqual(found, [])

    # -- the cases

    def started_together(self, gap, lay=None, window=False):
        """Both games started gap seconds apart on a machine with .NET: the later
        one waits for the earlier one's shared parts, then finds the emulator
        installed and installs only its game. With window, the first is a window
        that stays on its finish page, its game's package kept for the finish
        button, while the second fetches its own package of the same name."""
        self.current = self.machine
        seed_netfx(self.machine)
        if lay:
            lay()
        if window:
            first, shown = self.open_setup()
            self.install(first, shown)
        else:
            first = self.quiet(APP_ID)
        time.sleep(gap)
        second = self.quiet(OTHER_ID)
        if window:
            self.wait_page(first, 2)
            ends = [self.ended(second), self.to_the_end(first, shown)]
        else:
            ends = [self.ended(first), self.ended(second)]
        self.judge("1 each", f"started {gap} s apart", ends)
        if window:
            self.assertIn(f"{APK_FILE} is held by another run: not taken", self.log_of(OTHER_ID))
        waited = [app_id for app_id in (APP_ID, OTHER_ID)
                  if "[lock] another installation holds the shared parts: waiting" in self.log_of(app_id)]
        self.assertEqual(len(waited), 1, "one of the two waits for the other")
        later = self.log_of(waited[0])
        # Once it holds the lock, it checks everything afresh and finds it all there.
        self.assertRegex(later, r"(?s)\[lock\] held after the other installation.*\[emulator\] found in ")
        self.assertNotRegex(later, r"\[download\] start \S*player\.rar")

    @case("s1_two_games_at_once_over_an_empty_folder")
    def test_kill_s1_together(self):
        """At once, over an empty target folder a stop before its mark left."""
        self.started_together(0, lay=lambda: self.machine.unix(TARGET).mkdir(parents=True))
        for app_id in (APP_ID, OTHER_ID):
            self.assertNotIn(r"using C:\ProgramData\MyGame", self.log_of(app_id), "the empty folder is taken")

    @case("s2_two_games_2_s_apart_same_package_name")
    def test_kill_s2_two_seconds_apart(self):
        """The first on its finish page while the second fetches a package of the same name."""
        self.started_together(2, window=True)

    @case("s3_one_held_mid_unpacking_the_other_waits")
    def test_kill_s3_held_mid_unpacking(self):
        """The first held half-way through the unpacking; the second's window says it
        waits, answers its close button with the question, and goes on by itself."""
        self.current = self.machine
        seed_netfx(self.machine)
        first = self.quiet(APP_ID)
        self.unpacking(APP_ID)
        held = [pid for pid, name in windows_processes().items() if name == f"setup_{APP_ID}.exe"]
        signal_all(held, signal.SIGSTOP)
        run, window = self.open_setup(f"setup_{OTHER_ID}.exe")
        self.install(run, window)
        self.waiting(OTHER_ID)
        self.snap(window, "waiting")
        window.click(*CLOSE_BTN)
        self.answer("系统提示", "Escape", "close-question")  # stays
        self.assertTrue(run.running())
        stages_while_held = self.log_of(OTHER_ID).count("[stage] ")
        signal_all(held, signal.SIGCONT)
        ends = [self.ended(first), self.to_the_end(run, window, answered=1)]
        self.judge("1 each", "held, then went on", ends)
        self.assertEqual(stages_while_held, 1, "nothing but its wait while the other holds")

    @case("s4_holder_killed_the_other_stopped_clearing")
    def test_kill_s4_holder_killed_other_stopped_clearing(self):
        """The first killed half-way through the unpacking while the second waits:
        the lock comes free with it, and the second clears the dead run's folder,
        where it is stopped too. Then one more run of each."""
        self.current = self.machine
        seed_netfx(self.machine)
        first = self.quiet(APP_ID)
        self.unpacking(APP_ID)
        second = self.quiet(OTHER_ID)
        self.waiting(OTHER_ID)
        before = windows_processes()
        self.stop_setup(first, {pid: n for pid, n in before.items() if n != f"setup_{APP_ID}.exe"}, alone=False)
        self.wait_log(OTHER_ID, r"\[lock\] held; its last holder ended without letting go")
        self.wait_log(OTHER_ID, re.escape(TARGET) + r": left unfinished by a stopped run")
        self.stop_setup(second, {})
        clearing = "cleared " + TARGET in self.log_of(OTHER_ID)
        self.keep_logs("stopped")
        ends = self.both_once_more()
        self.judge("2 each", "killed; the other stopped " + ("after clearing" if clearing else "while clearing"), ends)

    @case("s5_power_cut_after_commit")
    def test_kill_s5_power_cut_after_commit(self):
        """The registry's writes since the unpacking began are lost, the files kept."""
        self.current = self.machine
        seed_netfx(self.machine)
        before = windows_processes()
        first = self.quiet(APP_ID)
        self.unpacking(APP_ID)
        registry = self.registry_files()
        self.wait_log(APP_ID, r"\[emulator\] committed: registered from")
        self.stop_setup(first, before, registry=registry)
        recorded = self.machine.unix(TARGET + r"\setup.files").exists()
        ends = self.both_once_more()
        self.judge("2 and 1", "cut after the commit, registry lost", ends)
        self.assertTrue(recorded, "the folder's record outlives the registry's writes")
        self.assertIn(TARGET + ": our own installation, registered nowhere", self.log_of(APP_ID))

    @case("s6_netfx_installer_ends_by_itself")
    def test_kill_s6_netfx_installer_ends_by_itself(self):
        """Stopped while the .NET installer runs; the installer ends by itself and
        registers .NET. The next run finds .NET and takes the package and the
        installer out of TEMP."""
        self.current = self.machine
        before = windows_processes()
        first = self.quiet(APP_ID)
        self.wait_log(APP_ID, r"\[netfx\] \S*NetFx20SP2_x86\.exe: started")
        self.stop_setup(first, before, spare={"netfx20sp2_x86.exe"})
        harness.wait_until(lambda: not [p for p, n in windows_processes().items() if n == "netfx20sp2_x86.exe"],
                           30, what="the .NET installer to end")
        left = sorted(p.name for p in self.machine.temp.iterdir() if p.suffix in (".rar", ".exe"))
        ends = self.both_once_more()
        self.judge("2 and 1", "stopped, its .NET installer ran on", ends)
        self.assertIn("NetFx20SP2_x86.exe", left, "the stopped run left its installer")
        self.assertIn("removed leftover C:\\users", self.log_of(APP_ID))


if __name__ == "__main__":
    unittest.main()

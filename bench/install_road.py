#!/usr/bin/env python3
"""Over one whole installation, the end-to-end road of tests/e2e (a clean
machine without .NET or the emulator, the demo catalog, the real window): the
setup's peak working set, and its CPU time while the emulator's package
downloads at BENCH_ROAD_RATE (100000) bytes per second with the progress page
showing, polled once a second. Peers on the same machine in the same run: the
least window program's peak working set (bench/min_window.cpp) and curl's CPU
time for the same download at the same rate.

  install_road.py BUILD_DIR

Runs inside `scripts/testenv.sh exec DIR` with E2E_DIR naming a folder whose
clean64/ prefix tests/e2e/prefixes.py made (bench/run_all.sh does both), and
takes the setup's built-in port 127.0.0.1:18080, waiting while another run
holds it.

Prints a summary on stderr and one line per figure on stdout:
  figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
"""

import os
import re
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
build = Path(sys.argv[1]).resolve()
os.environ.setdefault("SETUP_EXE", str(build / "bin" / "setup.exe"))
os.environ.setdefault("SETUP_ARTIFACTS", str(build / "bench-road"))
os.environ.setdefault("SETUP_PACKAGES", str(build / "packages"))
sys.path[:0] = [str(REPO / "tests" / "gui"), str(REPO / "tests" / "e2e")]
import harness  # noqa: E402  (needs SETUP_EXE first)
from road import PLAYER_PATH, RoadCase  # noqa: E402
from benchlib import cpu_seconds  # noqa: E402

RATE = int(os.environ.get("BENCH_ROAD_RATE", "100000"))
PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
RESULTS = {}


def say(text):
    print("install_road: " + text, file=sys.stderr, flush=True)


def peak_resident(pids):
    """The largest peak resident set (VmHWM, which Wine reports as the peak working set), in bytes."""
    peak = 0
    for pid in pids:
        try:
            match = re.search(r"VmHWM:\s+(\d+) kB", Path(f"/proc/{pid}/status").read_text())
        except OSError:
            continue
        if match:
            peak = max(peak, int(match.group(1)) * 1024)
    return peak


def memory_kb(pid):
    """VmRSS, RssAnon (private) and RssFile (mapped files: Wine's DLLs) of a process, in kB."""
    text = Path(f"/proc/{pid}/status").read_text()
    return [int(re.search(name + r":\s+(\d+) kB", text).group(1)) for name in ("VmRSS", "RssAnon", "RssFile")]


TRACE = bool(os.environ.get("BENCH_ROAD_TRACE"))


class MemoryWatch(threading.Thread):
    """Samples the setup's memory while it runs and keeps the sample with the
    most private memory, with the last log line written by then. Wine maps its
    DLLs into every process, so the private part is what the setup itself
    holds; the line names the stage. BENCH_ROAD_TRACE=1 samples every 10 ms
    and prints each change of private memory over 512 kB with its line."""

    def __init__(self, pids, run):
        super().__init__(daemon=True)
        self.pids, self.setup_run, self.stop = pids, run, threading.Event()
        self.peak, self.stage, self.last = (0, 0, 0), "", 0

    def last_line(self):
        lines = self.setup_run.log().strip().splitlines()
        return lines[-1] if lines else ""

    def run(self):
        while not self.stop.wait(0.01 if TRACE else 0.1):
            for pid in self.pids:
                try:
                    sample = memory_kb(pid)
                except (OSError, AttributeError):
                    continue
                if TRACE and abs(sample[1] - self.last) > 512:
                    self.last = sample[1]
                    say("resident, private, mapped files (kB) %s at %s" % (sample, self.last_line()[:150]))
                if sample[1] > self.peak[1]:
                    self.peak, self.stage = tuple(sample), self.last_line()


class MeasuredRoad(RoadCase):

    def test_whole_installation(self):
        self.control(path=PLAYER_PATH, throttle=RATE)
        run, window = self.open_setup()
        pids = harness._own_wine_pids(run.dir.name)
        if TRACE:
            say("at the window: peak %d kB, resident, private, mapped files (kB) %s"
                % (peak_resident(pids) // 1024, [memory_kb(p) for p in pids]))
        watch = MemoryWatch(pids, run)
        watch.start()
        self.install(run, window)
        run.wait_log(r"\[download\] start .*/player\.rar", timeout=120)
        cpu0, t0 = cpu_seconds(pids), time.monotonic()
        run.wait_log(r"\[download\] complete: .*player\.rar", timeout=600)
        cpu1, t1 = cpu_seconds(pids), time.monotonic()
        self.wait_page(run, 2, timeout=300)
        RESULTS["setup peak"] = peak_resident(pids)
        watch.stop.set()
        watch.join()
        RESULTS["private peak"] = watch.peak[1] * 1024
        say("most private memory: %d kB (resident %d kB, mapped files %d kB) at: %s"
            % (watch.peak[1], watch.peak[0], watch.peak[2], watch.stage))
        RESULTS["setup cpu"] = (cpu1 - cpu0) / (t1 - t0)
        RESULTS["download seconds"] = t1 - t0
        self.finish(run, window, PACKAGE_TARGET)

        # The peers, on the same machine and server.
        self.control(path=PLAYER_PATH, throttle=RATE)
        started = time.monotonic()
        out = self.machine.temp / "curl.bin"
        curl = subprocess.Popen(["curl", "-s", "-f", "-o", str(out), "http://127.0.0.1:18080" + PLAYER_PATH])
        _, status, usage = os.wait4(curl.pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, "curl fetched the package")
        RESULTS["curl cpu"] = (usage.ru_utime + usage.ru_stime) / (time.monotonic() - started)
        out.unlink()
        with harness.WineRun(build / "bin" / "bench_min_window.exe", tag="peer") as peer:
            harness.wait_window("Bench Window", timeout=60, settle=1.0)
            peer_pids = harness._own_wine_pids(peer.dir.name)
            RESULTS["peer peak"] = peak_resident(peer_pids)
            RESULTS["peer private"] = max(memory_kb(pid)[1] for pid in peer_pids) * 1024


def main():
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(MeasuredRoad)
    result = unittest.TextTestRunner(stream=sys.stderr, verbosity=1).run(suite)
    if not result.wasSuccessful() or len(RESULTS) < 7:
        raise SystemExit("install_road: the installation did not go through")
    mb = 1e6
    say(f"peak working set: setup {RESULTS['setup peak'] / mb:.1f} MB, minimal window program"
        f" {RESULTS['peer peak'] / mb:.1f} MB")
    say(f"most private memory: setup {RESULTS['private peak'] / mb:.1f} MB, minimal window program"
        f" {RESULTS['peer private'] / mb:.1f} MB (the rest is Wine's DLLs, mapped into both)")
    say(f"while the emulator's package downloaded at {RATE} bytes/s ({RESULTS['download seconds']:.1f} s):"
        f" setup {100 * RESULTS['setup cpu']:.2f}% of one core, curl {100 * RESULTS['curl cpu']:.2f}%")
    print("peak working set over a whole installation (MB)\t%.1f\tminimal window program\t%.1f\t%.2f\tvalue < 30"
          % (RESULTS["setup peak"] / mb, RESULTS["peer peak"] / mb, RESULTS["setup peak"] / RESULTS["peer peak"]))
    print("peak private memory over a whole installation (MB)\t%.1f\tminimal window program\t%.1f\t%.2f\t-"
          % (RESULTS["private peak"] / mb, RESULTS["peer private"] / mb,
             RESULTS["private peak"] / RESULTS["peer private"]))
    print("setup CPU while a download runs at %d kB/s (%% of one core)\t%.2f\tcurl\t%.2f\t%.2f\tvalue < 1.00"
          % (RATE // 1000, 100 * RESULTS["setup cpu"], 100 * RESULTS["curl cpu"],
             RESULTS["setup cpu"] / RESULTS["curl cpu"] if RESULTS["curl cpu"] else float("inf")))


if __name__ == "__main__":
    main()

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

RATE = int(os.environ.get("BENCH_ROAD_RATE", "100000"))
PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
TICK = os.sysconf("SC_CLK_TCK")
RESULTS = {}


def say(text):
    print("install_road: " + text, file=sys.stderr, flush=True)


def cpu_seconds(pids):
    """User + system time of the processes (all their threads)."""
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / TICK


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


class MeasuredRoad(RoadCase):

    def test_whole_installation(self):
        self.control(path=PLAYER_PATH, throttle=RATE)
        run, window = self.open_setup()
        pids = harness._own_wine_pids(run.dir.name)
        self.install(run, window)
        run.wait_log(r"\[download\] start .*/player\.rar", timeout=120)
        cpu0, t0 = cpu_seconds(pids), time.monotonic()
        run.wait_log(r"\[download\] complete: .*player\.rar", timeout=600)
        cpu1, t1 = cpu_seconds(pids), time.monotonic()
        self.wait_page(run, 2, timeout=300)
        RESULTS["setup peak"] = peak_resident(pids)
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
            RESULTS["peer peak"] = peak_resident(harness._own_wine_pids(peer.dir.name))


def main():
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(MeasuredRoad)
    result = unittest.TextTestRunner(stream=sys.stderr, verbosity=1).run(suite)
    if not result.wasSuccessful() or len(RESULTS) < 5:
        raise SystemExit("install_road: the installation did not go through")
    mb = 1e6
    say(f"peak working set: setup {RESULTS['setup peak'] / mb:.1f} MB, minimal window program"
        f" {RESULTS['peer peak'] / mb:.1f} MB")
    say(f"while the emulator's package downloaded at {RATE} bytes/s ({RESULTS['download seconds']:.1f} s):"
        f" setup {100 * RESULTS['setup cpu']:.2f}% of one core, curl {100 * RESULTS['curl cpu']:.2f}%")
    print("peak working set over a whole installation (MB)\t%.1f\tminimal window program\t%.1f\t%.2f\tvalue < 30"
          % (RESULTS["setup peak"] / mb, RESULTS["peer peak"] / mb, RESULTS["setup peak"] / RESULTS["peer peak"]))
    print("setup CPU while a download runs at %d kB/s (%% of one core)\t%.2f\tcurl\t%.2f\t%.2f\tvalue < 1.00"
          % (RATE // 1000, 100 * RESULTS["setup cpu"], 100 * RESULTS["curl cpu"],
             RESULTS["setup cpu"] / RESULTS["curl cpu"] if RESULTS["curl cpu"] else float("inf")))


if __name__ == "__main__":
    main()

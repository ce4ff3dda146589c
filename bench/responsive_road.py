#!/usr/bin/env python3
"""Whether the window answers while an installation with a 256 MiB emulator
package runs, and what checking that package costs after its download: the
end-to-end road of tests/e2e (a clean machine with .NET, the demo catalog,
the real window) from the install button to the finish page, with a probe
(bench/window_probe.cpp) asking the setup's window every 20 ms, and the
minimal window program of bench/min_window.cpp beside it as the peer.

  responsive_road.py BUILD_DIR

Runs as bench/install_road.py does (inside `scripts/testenv.sh exec DIR`,
E2E_DIR naming a folder with a clean64/ prefix, the setup's built-in port).

Prints a summary on stderr and one line per figure on stdout:
  figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
build = Path(sys.argv[1]).resolve()
work = build / "bench-responsive"
packages = work / "packages"
os.environ.setdefault("SETUP_EXE", str(build / "bin" / "setup.exe"))
os.environ.setdefault("SETUP_ARTIFACTS", str(work / "artifacts"))
os.environ["SETUP_PACKAGES"] = str(packages)
sys.path[:0] = [str(REPO / "tests" / "gui"), str(REPO / "tests" / "e2e")]
import harness  # noqa: E402
from road import RoadCase, seed_netfx  # noqa: E402

PACKAGE_MIB = 256
PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
PROBE = build / "bin" / "bench_window_probe.exe"
PEER = build / "bin" / "bench_min_window.exe"
RESULTS = {}


def say(text):
    print("responsive_road: " + text, file=sys.stderr, flush=True)


def make_packages():
    """The stand-in packages, the emulator's grown to PACKAGE_MIB with data it carries."""
    player = packages / "player.rar"
    if player.exists() and player.stat().st_size >= PACKAGE_MIB << 20:
        return
    shutil.rmtree(packages, ignore_errors=True)
    shutil.copytree(build / "packages", packages, copy_function=os.link)
    player.unlink()
    with tempfile.TemporaryDirectory(dir=work) as src:
        subprocess.run(["unrar", "x", "-idq", str(build / "packages" / "player.rar"), src + "/"], check=True)
        padding = Path(src) / "Engine" / "BlueStacks" / "Data" / "system.img"
        padding.parent.mkdir(parents=True, exist_ok=True)
        with open(padding, "wb") as out:
            for _ in range(PACKAGE_MIB):
                out.write(os.urandom(1 << 20))
        # Stored, as disk images are: the unpacking is the disk's work, not the decoder's.
        subprocess.run(["rar", "a", "-idq", "-m0", "-r", str(player), "Engine"], cwd=src, check=True)
    say(f"emulator package of {player.stat().st_size / 2**20:.0f} MiB")


def stamp(log, pattern):
    found = re.search(r"^(\S+ \S+) " + pattern, log, re.M)
    if not found:
        raise AssertionError(f"no log line matching {pattern!r}")
    return datetime.datetime.strptime(found.group(1), "%Y-%m-%d %H:%M:%S.%f")


class Responsive(RoadCase):
    def test_whole_installation_with_a_big_emulator_package(self):
        seed_netfx(self.machine)
        out = harness.work_dir("probe") / "answers.txt"
        stop = Path(str(out) + ".stop")
        peer = harness.WineRun(PEER, tag="peer").start()
        self.addCleanup(peer.kill)
        run, window = self.open_setup()
        probe = harness.WineRun(PROBE, args=[harness.windows_path(out), "SetupMainFrame", "BenchMinimalWindow"],
                                tag="probe").start()
        self.addCleanup(probe.kill)
        self.install(run, window)
        run.wait_log(r"\[page\] [23]\n", timeout=600)
        self.assertNotIn("[page] 3", run.log(), "the installation failed")
        stop.write_text("")
        probe.wait_exit(30)
        rows = {line.split("\t")[0]: line.split("\t")[1:] for line in out.read_text().splitlines()}
        log = run.log()
        complete = stamp(log, r"\[download\] complete: .*player\.rar")
        handed = stamp(log, r"\[stage\] Stage(DiskCheck|PlayerInstall)")
        RESULTS.update(
            setup=(int(rows["SetupMainFrame"][0]), float(rows["SetupMainFrame"][1]), int(rows["SetupMainFrame"][2])),
            peer=(int(rows["BenchMinimalWindow"][0]), float(rows["BenchMinimalWindow"][1])),
            handover=(handed - complete).total_seconds() * 1000)
        self.assertIn("matches its hash", log)
        self.finish(run, window, PACKAGE_TARGET)


def main():
    work.mkdir(parents=True, exist_ok=True)
    make_packages()
    result = unittest.TextTestRunner(stream=sys.stderr, verbosity=1).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(Responsive))
    if not result.wasSuccessful():
        raise SystemExit("responsive_road: the installation did not go through")
    samples, longest, slow = RESULTS["setup"]
    peer_samples, peer_longest = RESULTS["peer"]
    handover = RESULTS["handover"]
    say(f"the setup's window answered {samples} times, the longest after {longest:.0f} ms, {slow} over 250 ms; "
        f"the minimal window {peer_samples} times, the longest after {peer_longest:.0f} ms")
    say(f"download complete to the next stage: {handover:.0f} ms (of which the hand-over waits 1000 ms)")
    print(f"longest wait for the window during an installation (ms)\t{longest:.0f}\tminimal window beside it\t"
          f"{peer_longest:.0f}\t{longest / max(peer_longest, 1):.2f}\t<= 250 ms")
    print(f"256 MiB package: download complete to the next stage (ms)\t{handover:.0f}\tthe hand-over's own wait\t"
          f"1000\t{handover / 1000:.2f}\t<= 1.20")


if __name__ == "__main__":
    main()

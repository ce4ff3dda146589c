#!/usr/bin/env python3
"""The cost of checking every package over a whole installation: the
end-to-end road of tests/e2e (a clean machine without .NET or the emulator,
the demo catalog, the real window) from the install button to the finish
page, once with every hash in the reply and once without (the local server's
--no-hashes), BENCH_HASH_ROAD_ROUNDS (2) times each in turns; best of each.

  hash_road.py BUILD_DIR

Runs as bench/install_road.py does (inside `scripts/testenv.sh exec DIR`,
E2E_DIR naming a folder with a clean64/ prefix, the setup's built-in port).

Prints a summary on stderr and one line per figure on stdout:
  figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
"""

import os
import sys
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
build = Path(sys.argv[1]).resolve()
os.environ.setdefault("SETUP_EXE", str(build / "bin" / "setup.exe"))
os.environ.setdefault("SETUP_ARTIFACTS", str(build / "bench-hash-road"))
os.environ.setdefault("SETUP_PACKAGES", str(build / "packages"))
sys.path[:0] = [str(REPO / "tests" / "gui"), str(REPO / "tests" / "e2e")]
from road import RoadCase  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_HASH_ROAD_ROUNDS", "2"))
PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
TIMES = {"with": [], "without": []}


def say(text):
    print("hash_road: " + text, file=sys.stderr, flush=True)


class Timed:
    def test_whole_installation(self):
        run, window = self.open_setup()
        started = time.monotonic()
        self.install(run, window)
        self.wait_page(run, 2, timeout=300)
        TIMES[self.KIND].append(time.monotonic() - started)
        self.assertEqual("matches its hash" in run.log(), self.KIND == "with", "hashes only when meant to")
        self.finish(run, window, PACKAGE_TARGET)


class WithHashes(Timed, RoadCase):
    KIND = "with"


class WithoutHashes(Timed, RoadCase):
    KIND = "without"
    SERVER_ARGS = ["--no-hashes"]


def main():
    loader = unittest.defaultTestLoader
    for _ in range(ROUNDS):
        for case in (WithoutHashes, WithHashes):
            result = unittest.TextTestRunner(stream=sys.stderr, verbosity=1).run(loader.loadTestsFromTestCase(case))
            if not result.wasSuccessful():
                raise SystemExit("hash_road: the installation did not go through")
    with_best, without_best = min(TIMES["with"]), min(TIMES["without"])
    say("install button to finish page, every hash checked: %s s; no hashes: %s s"
        % (", ".join(f"{t:.1f}" for t in TIMES["with"]), ", ".join(f"{t:.1f}" for t in TIMES["without"])))
    print("whole installation with every hash checked (s)\t%.1f\tthe same without hashes\t%.1f\t%.3f\t<= 1.03"
          % (with_best, without_best, with_best / without_best))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Time from process start to the setup's window showing the game's name,
against the least a window program does (bench/min_window.cpp), under the same
Wine in the same run.

  window_start.py BUILD_DIR      (inside `scripts/testenv.sh exec DIR`)

Serves the test catalog on the setup's built-in address 127.0.0.1:18080
(waiting while another run holds the port), so the setup has the game's name
before it shows its window, as in a real start. bench_window_launch.exe starts
each program from inside Wine and times it until a visible window with its
title exists; both programs run from a folder on drive C:, BENCH_WINDOW_ROUNDS
(9) times each after one warm-up start, in turns. The setup's log must say it
had the name when the window was shown.

Prints a summary on stderr and one line on stdout:
  figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
build = Path(sys.argv[1]).resolve()
os.environ.setdefault("SETUP_EXE", str(build / "bin" / "setup.exe"))
os.environ.setdefault("SETUP_ARTIFACTS", str(build / "bench-window-start"))
sys.path.insert(0, str(REPO / "tests" / "gui"))
import harness  # noqa: E402  (needs SETUP_EXE first)
import benchlib  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_WINDOW_ROUNDS", "9"))
SETUP_TITLE = harness.MAIN_TITLE
PEER_TITLE = "Bench Window"


def say(text):
    print("window_start: " + text, file=sys.stderr, flush=True)


def start_server(root):
    return benchlib.start_server("window_start", REPO / "tests" / "gui" / "catalog.json", root, build / "packages", 3600)


def launch(launcher, title, exe):
    """Milliseconds from starting exe to its window, measured inside Wine."""
    with tempfile.TemporaryFile() as out:  # not a pipe: the started program may hold on to it
        subprocess.run(["wine", str(launcher), title, harness.windows_path(exe)], stdin=subprocess.DEVNULL,
                       stdout=out, stderr=subprocess.DEVNULL, timeout=120)
        out.seek(0)
        line = out.read().decode(errors="replace").strip()
    if not line.startswith("ok "):
        raise SystemExit(f"window_start: {exe.name} showed no window titled {title!r} ({line!r})")
    return float(line.split()[1])


def end_program(folder):
    harness.kill_matching(folder.name)
    harness.wait_until(lambda: not harness._own_wine_pids(folder.name), 10, what=f"{folder.name} to end")


def main():
    launcher = build / "bin" / "bench_window_launch.exe"
    work = harness.work_dir("window-start")
    setup_dir, peer_dir = work / "setup", work / "peer"
    setup_dir.mkdir()
    peer_dir.mkdir()
    setup = setup_dir / "setup_12345.exe"
    peer = peer_dir / "bench_min_window.exe"
    shutil.copyfile(build / "bin" / "setup.exe", setup)
    shutil.copyfile(build / "bin" / "bench_min_window.exe", peer)
    log = harness.wine_temp_dir() / "setup_12345.log"

    def run_setup():
        log.unlink(missing_ok=True)
        ms = launch(launcher, SETUP_TITLE, setup)
        text = harness.wait_until(lambda: "[window] shown" in log.read_text(encoding="utf-8", errors="replace")
                                  and log.read_text(encoding="utf-8", errors="replace"), 10,
                                  what="the setup's log")
        if not re.search(r"\[request\] application 12345 is .*\n(.*\n)*.*\[window\] shown", text):
            raise SystemExit("window_start: the setup showed its window without the game's name:\n" + text)
        end_program(setup_dir)
        return ms

    def run_peer():
        ms = launch(launcher, PEER_TITLE, peer)
        end_program(peer_dir)
        return ms

    server = start_server(work / "root")
    times = {"setup": [], "peer": []}
    try:
        run_setup(), run_peer()  # warm-up: files into the cache, the icon into its folder
        for r in range(1, ROUNDS + 1):
            order = (("setup", run_setup), ("peer", run_peer))
            for name, run in (order if r % 2 else order[::-1]):
                times[name].append(run())
            say(f"round {r}: setup {times['setup'][-1]:.0f} ms, minimal window {times['peer'][-1]:.0f} ms")
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    ours, theirs = statistics.median(times["setup"]), statistics.median(times["peer"])
    say(f"median of {ROUNDS}: setup {ours:.0f} ms (best {min(times['setup']):.0f}),"
        f" minimal window {theirs:.0f} ms (best {min(times['peer']):.0f})")
    print(f"time from start to the window with the game's name (ms, median)\t{ours:.0f}\tminimal window program"
          f"\t{theirs:.0f}\t{ours / theirs:.2f}\t<= 1.30")


if __name__ == "__main__":
    main()

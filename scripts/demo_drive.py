"""The demo's part inside the Wine environment (scripts/demo.sh starts it there).

Starts the local distribution server with the demo catalog and the setup as
setup_12345.exe. With --watch the user drives the window and this waits until
the setup has ended. Without it the whole installation is clicked through, a
picture of every page is saved, and the exit code is 0 only when the finish
page was reached and the emulator recorded the game's launch.
"""

import argparse
import sys
import time
import urllib.parse
import urllib.request
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "gui"))

import harness  # noqa: E402
from distserver import PORT, DistServer, port_in_use  # noqa: E402

CATALOG = REPO / "tools" / "distserver" / "catalog.json"
INSTALL_BTN, FINISH_BTN = (300, 297), (300, 309)
GAME = "青蛙快递"
LAUNCH = "launch\tform=new\tpackage=com.example.frogexpress\tactivity=com.example.frogexpress.PondActivity"
# Slow enough to show the progress page with the speed for a few seconds.
PLAYER_BYTES_PER_SECOND = 400000


def control(**switches):
    url = f"http://127.0.0.1:{PORT}/__control?" + urllib.parse.urlencode(switches)
    with urllib.request.urlopen(url, timeout=10) as answer:
        answer.read()


def launches():
    found = list((harness.prefix() / "drive_c" / "ProgramData").glob("**/UserData/Logs/launches.txt"))
    return "".join(p.read_text(encoding="utf-8", errors="replace") for p in found)


def drive(run, pictures):
    def keep(name, shot):
        pictures.append(shot.save(harness.artifact(name)))

    window = run.main_window(timeout=60)
    run.wait_log(r"\[window\] shown", timeout=30)
    keep("01-install-page.png", window.shot())
    window.click(*INSTALL_BTN)
    run.wait_log(r"\[status\] 已下载 [^\n]*\n(.*\n)*.*\[status\] 已下载 [1-9][^/]*/1\.83MB", timeout=120)
    time.sleep(0.3)
    keep("02-progress-page-downloading.png", window.shot())
    run.wait_log(r"\[status\] 正在写注册表", timeout=120)
    keep("03-progress-page-installing.png", window.shot())
    run.wait_log(r"\[page\] 2\n", timeout=120)
    time.sleep(0.5)
    keep("04-finish-page.png", window.shot())
    window.click(*FINISH_BTN)
    if run.wait_exit(30) != 0 or run.install_cancelled() != 0:
        raise harness.HarnessError("the setup did not end as finished")
    harness.wait_until(lambda: LAUNCH in launches(), 30, what="the emulator's record of the game's launch")
    harness.wait_window(GAME, timeout=30)
    keep("05-game-started.png", harness.screenshot())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--watch", action="store_true", help="the user drives the window")
    args = parser.parse_args()
    if port_in_use():
        print("demo: port 18080, the setup's server address, is in use (a test run or another demo?); "
              "try again when it is free", file=sys.stderr)
        return 1
    server = DistServer(CATALOG).start()
    run = None
    pictures = []
    try:
        control(path="/download/player.rar", throttle=PLAYER_BYTES_PER_SECOND)
        run = harness.SetupRun("setup_12345.exe").start()
        if args.watch:
            print("demo: the setup is on your display; close its window to end the demo", flush=True)
            run.proc.wait()
            print(f"demo: the setup has ended; its log: {run.log_path}")
            if harness.find_windows(GAME):
                print("demo: the game runs in its own window; close it to end the demo", flush=True)
                while harness.find_windows(GAME):
                    time.sleep(0.5)
            return 0
        try:
            drive(run, pictures)
        except harness.HarnessError as e:
            pictures.append(harness.screenshot().save(harness.artifact("99-failed-screen.png")))
            print(f"demo: {e}\ndemo: the setup's log: {run.log_path}", file=sys.stderr)
            return 1
        print("demo: the finish page was reached and the game was started; pictures:")
        return 0
    finally:
        for path in pictures:
            print(f"  {path}")
        if run is not None:
            run.kill()
        server.stop()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)

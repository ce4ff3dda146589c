#!/usr/bin/env python3
"""The setup's CPU time per downloaded MiB while its window shows the progress
of a large package download, against curl's for the same file.

  setup_cpu.py BUILD_DIR PAYLOAD      (inside `scripts/testenv.sh exec DIR`)

Serves PAYLOAD as the game package of application 12345 on the setup's
built-in address 127.0.0.1:18080 (waiting while another run holds the port),
registers .NET and an emulator so that the install click leads straight to the
package download, and runs the real setup.exe BENCH_CPU_ROUNDS (3) times. The
setup's CPU time (user + system of all its threads, from /proc) is taken
before the install click and once the log says the download is complete, so it
covers the whole progress page: engine start, polling, painting and the
transfer itself, which runs inside the setup's process. wineserver's time is
shown apart. curl fetches the same file from the same server once per round.

Prints a summary on stderr and one line on stdout:
  figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
build = Path(sys.argv[1]).resolve()
payload = Path(sys.argv[2]).resolve()
os.environ.setdefault("SETUP_EXE", str(build / "bin" / "setup.exe"))
os.environ.setdefault("SETUP_ARTIFACTS", str(build / "bench-download" / "artifacts"))
sys.path.insert(0, str(REPO / "tests" / "gui"))
import harness  # noqa: E402  (needs SETUP_EXE first)
import benchlib  # noqa: E402
from benchlib import PORT, cpu_seconds  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_CPU_ROUNDS", "3"))
INSTALL_BTN = (300, 297)


def say(text):
    print("setup_cpu: " + text, file=sys.stderr, flush=True)


def wineserver_pids():
    mine = f"WINEPREFIX={harness.prefix()}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and (entry / "comm").read_text().strip().startswith("wineserver") \
                    and mine in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def reg(*args):
    subprocess.run(["wine", "reg", *args, "/f", "/reg:32"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)


def start_server(work):
    catalog = work / "catalog.json"
    catalog.write_text(json.dumps({"games": [{
        "id": "12345", "name": "基准测试游戏", "icon": "icons/12345.png", "apk": payload.name,
        "player": "player/player.rar", "net": "netfx/netfx.rar"}]}, ensure_ascii=False), encoding="utf-8")
    return benchlib.start_server("setup_cpu", catalog, payload.parent, build / "packages", 900)


def setup_round():
    """(setup CPU s, wineserver CPU s, download wall s) of one run."""
    target = harness.wine_temp_dir() / payload.name
    target.unlink(missing_ok=True)
    run = harness.SetupRun("setup_12345.exe")
    try:
        run.start()
        window = run.main_window(timeout=60)
        run.wait_log(r"\[window\] shown", timeout=30)
        time.sleep(0.5)
        pids = harness._own_wine_pids(run.dir.name)
        servers = wineserver_pids()
        cpu0, server0, t0 = cpu_seconds(pids), cpu_seconds(servers), time.monotonic()
        window.click(*INSTALL_BTN)
        run.wait_log(r"\[download\] complete", timeout=600)
        elapsed = time.monotonic() - t0
        time.sleep(0.3)  # the job pauses a second before it hands over: idle
        cpu1, server1 = cpu_seconds(pids), cpu_seconds(servers)
        if "[stage] StageFailed" in run.log() or target.stat().st_size != payload.stat().st_size:
            raise SystemExit("setup_cpu: the setup's download did not complete:\n" + run.log())
        return cpu1 - cpu0, server1 - server0, elapsed
    finally:
        run.kill()
        target.unlink(missing_ok=True)


def curl_round(out):
    started = time.monotonic()
    proc = subprocess.Popen(["curl", "-s", "-f", "-o", str(out), f"http://127.0.0.1:{PORT}/files/{payload.name}"])
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0 or out.stat().st_size != payload.stat().st_size:
        raise SystemExit("setup_cpu: curl did not fetch the file")
    out.unlink()
    return usage.ru_utime + usage.ru_stime, time.monotonic() - started


def main():
    mib = payload.stat().st_size / (1 << 20)
    work = Path(tempfile.mkdtemp(prefix="setup-cpu-", dir=build / "bench-download"))
    drive_c = harness.prefix() / "drive_c"
    for sub in ("Program", "Data/UserData"):
        (drive_c / "BenchEmulator" / sub).mkdir(parents=True, exist_ok=True)
    (drive_c / "BenchEmulator" / "Program" / "HD-RunApp.exe").write_bytes(b"MZ")  # an emulator has its launcher
    netfx = r"HKLM\Software\Microsoft\NET Framework Setup\NDP\v4"
    emulator = r"HKLM\Software\BlueStacks"
    reg("add", netfx)
    reg("add", emulator, "/v", "InstallDir", "/d", "C:\\BenchEmulator\\Program\\")
    reg("add", emulator, "/v", "DataDir", "/d", "C:\\BenchEmulator\\Data\\")
    reg("add", emulator, "/v", "Version", "/d", "0.10.17.5713")
    server = start_server(work)
    setup, servers, curl = [], [], []
    try:
        for r in range(1, ROUNDS + 1):
            cpu, server_cpu, wall = setup_round()
            setup.append(cpu / mib)
            servers.append(server_cpu / mib)
            curl_cpu, curl_wall = curl_round(harness.wine_temp_dir() / "curl.bin")
            curl.append(curl_cpu / mib)
            say(f"round {r}: setup {cpu * 1000:.0f} ms CPU over {wall:.1f} s (wineserver {server_cpu * 1000:.0f} ms),"
                f" curl {curl_cpu * 1000:.0f} ms CPU over {curl_wall:.1f} s, {mib:.0f} MiB")
    finally:
        server.stop()
    ours, theirs = statistics.median(setup), statistics.median(curl)
    print(f"Setup while its window shows the download of {mib:.0f} MiB (median of {ROUNDS} rounds):",
          file=sys.stderr)
    print(f"  setup {ours * 1000:.2f} ms CPU per MiB (wineserver {statistics.median(servers) * 1000:.2f} ms apart),"
          f" curl {theirs * 1000:.2f} ms CPU per MiB", file=sys.stderr)
    print("setup CPU time per downloaded MiB while the window shows progress (ms)\t%.2f\tcurl\t%.2f\t%.2f\t-"
          % (ours * 1000, theirs * 1000, ours / theirs if theirs else float("inf")))


if __name__ == "__main__":
    main()

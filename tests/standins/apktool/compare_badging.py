#!/usr/bin/env python3
"""Runs our aapt.exe under Wine and Debian's aapt on the same APKs.

  compare_badging.py AAPT_EXE SPAWN_EXE FIXTURES

Good APKs: the lines our tool supports must equal aapt's, and so must the
values the setup cuts out of them. Hostile APKs: a non-zero exit, a message on
standard error, nothing on standard output, no crash and no hang. Runs inside
the test environment (scripts/testenv.sh run), so `wine` finds the prefix.
Ends with a line "N passed, N failed".
"""

import os
import subprocess
import sys
import tempfile

SUPPORTED = ("package:", "sdkVersion:", "targetSdkVersion:", "application-label", "application-icon-",
             "application:", "launchable-activity:")
# What the setup looks for; each value runs to the next quote.
SETUP_KEYS = ("package: name='", "versionCode='", "versionName='", "sdkVersion:'", "targetSdkVersion:'",
              "application-label:'", "application-label-zh-CN:'", "launchable-activity: name='", "icon='")
TIMEOUT = 60

passed = 0
failed = 0


def check(ok, what, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAIL {what}" + (f"\n{detail}" if detail else ""), flush=True)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    return p.returncode, p.stdout, p.stderr


def setup_value(text, key):
    at = text.find(key)
    if at < 0:
        return None
    start = at + len(key)
    end = text.find("'", start)
    return text[start:end if end >= 0 else len(text)]


def compare(name, ours, reference):
    ref_lines = [l for l in reference.splitlines() if l.startswith(SUPPORTED)]
    check(ours.splitlines() == ref_lines, f"{name}: lines differ from aapt",
          "--- aapt\n" + "\n".join(ref_lines) + "\n--- ours\n" + ours)
    for key in SETUP_KEYS:
        a, b = setup_value(ours, key), setup_value(reference, key)
        check(a == b, f"{name}: {key!r} is {a!r}, aapt says {b!r}")


def main():
    aapt_exe, spawn_exe, fixtures = sys.argv[1:4]
    good = []
    for root, _, files in os.walk(os.path.join(fixtures, "good")):
        good += [os.path.join(root, f) for f in files if f.endswith(".apk")]
    hostile = sorted(os.path.join(fixtures, "hostile", f) for f in os.listdir(os.path.join(fixtures, "hostile")))
    check(len(good) >= 10 and len(hostile) >= 10, "fixtures present")

    outputs = {}
    for apk in sorted(good):
        name = os.path.relpath(apk, fixtures)
        rc, ref, _ = run(["aapt", "dump", "badging", apk])
        check(rc == 0, f"{name}: Debian's aapt fails on it")
        rc, out, err = run(["wine", aapt_exe, "dump", "badging", winpath(apk)])
        check(rc == 0 and not err, f"{name}: exit {rc}", err.decode(errors="replace"))
        check(b"\r" not in out, f"{name}: CR in the output")
        outputs[apk] = out
        compare(name, out.decode("utf-8"), ref.decode("utf-8"))

    # As the setup starts it: the program as the application name and a command
    # line that begins with a blank; then an ordinary command line with the
    # program first. Output goes to a file, as the setup redirects it.
    spaced = [a for a in good if " " in a][0]
    with tempfile.TemporaryDirectory() as tmp:
        out_file, err_file = os.path.join(tmp, "out.txt"), os.path.join(tmp, "err.txt")
        forms = {
            "leading blank": f' d badging "{winpath(spaced)}"',
            "program first": f'"{winpath(aapt_exe)}" dump badging "{winpath(spaced)}"',
        }
        for form, cmdline in forms.items():
            rc, _, _ = run(["wine", spawn_exe, winpath(aapt_exe), cmdline, winpath(out_file), winpath(err_file)])
            written = open(out_file, "rb").read()
            check(rc == 0 and written == outputs[spaced], f"command line form '{form}': exit {rc}",
                  written.decode(errors="replace") + open(err_file, "rb").read().decode(errors="replace"))

    # Hostile input and misuse: an error on stderr, a non-zero exit, no crash.
    # Windows reports crashes as exit codes at or above 0xC0000000.
    runs = [(os.path.basename(a), ["wine", aapt_exe, "d", "badging", winpath(a)]) for a in hostile]
    runs += [("missing file", ["wine", aapt_exe, "d", "badging", winpath(os.path.join(fixtures, "absent.apk"))]),
             ("no arguments", ["wine", aapt_exe]),
             ("other command", ["wine", aapt_exe, "dump", "resources", winpath(good[0])])]
    for name, cmd in runs:
        try:
            rc, out, err = run(cmd)
        except subprocess.TimeoutExpired:
            check(False, f"{name}: hangs")
            continue
        check(rc not in (0, 124) and rc < 0xC0000000 and not out and b"ERROR" in err,
              f"{name}: exit {rc:#x}, {len(out)} bytes on stdout", err.decode(errors="replace"))

    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

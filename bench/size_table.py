#!/usr/bin/env python3
"""Bytes each module contributes to the shipped setup.exe, from the linker map.

  size_table.py BUILD_DIR

Reads BUILD_DIR/bin/setup.map (written by the link, whose product code is
built with one section per function, so the map lists what was kept) and
BUILD_DIR/bin/setup.exe (the stripped file that ships). Sums the input
sections of every part of the image that is in the file (code, data,
read-only data, unwind tables, imports, resources) by where they come from:
each source folder of ours, each third-party library, the toolchain's run-time
libraries. What the linker adds itself (headers, relocations, section padding)
is the rest up to the file size. A module over its budget is marked, so a
change that adds a few hundred KB shows here before anyone downloads it.

Prints the module table on stderr and one line on stdout:
  figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
"""

import re
import sys
from collections import Counter
from pathlib import Path

# Raised from 1.2 MB when the skin's pictures came at 150 and 200 % as well
# (about 96 KB of the resources) beside the screen readers' object, the
# checks of signed replies and the flow's tables.
LIMIT = 1_250_000  # bytes of setup.exe
AIM = 1_000_000

# Output sections that are in the stripped file.
IMAGE_SECTIONS = {".text", ".data", ".rdata", ".eh_frame", ".idata", ".CRT", ".tls", ".rsrc"}

OUR_FOLDERS = ("sys", "log", "stage", "net", "archive", "download", "apk", "emulator", "shell", "UiLib")

# Budgets in bytes: today's size with a tenth or so to grow, rounded (their sum
# is above the limit: not every module grows). Raise one on purpose, in the
# change that needs it.
# shell, apk and emulator grew with the switches, the one-run guard, the
# package checks and the commit point of the emulator's installation; archive
# and download with the free-space check before unpacking and the full disk's
# own ending of a download; sys and net with the pinned library search, the
# held files, the start through the desktop shell, the limited handle
# inheritance and the fresh signed replies; UiLib with the display scale, the
# screen readers' object and high contrast, the resources with the skin's
# pictures at 150 and 200 % (about 92 KB); shell with the flow's tables of
# stages and outcomes; sys with a SHA-256 fast enough for the hand-over;
# sys, shell and emulator with the machine-wide lock, the packages held
# against other runs and the emulator folder's record and its rules.
BUDGETS = {
    "UnRAR": 280_000, "C++ runtime": 170_000, "UiLib": 180_000, "C runtime": 140_000,
    "resources": 160_000, "pugixml": 50_000, "zlib": 40_000, "shell": 66_000, "net": 60_000,
    "apk": 35_000, "emulator": 47_000, "linker": 30_000, "download": 27_000, "archive": 28_000,
    "imports": 15_000, "sys": 31_000, "log": 5_000, "stage": 5_000,
}

# A map line with an input section: name (possibly on the line before), address, size, file.
INPUT = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
OUTPUT = re.compile(r"^(\.\S+)(\s+0x[0-9a-f]+\s+0x[0-9a-f]+)?\s*$")


def module_of(source, link_dir):
    """The module an input file of the link belongs to (paths in the map are
    relative to the folder the link ran in)."""
    m = re.search(r"(?:^|/)([^/()]+)\.a\(([^)]*)\)$", source)
    library, member = (m.group(1), m.group(2)) if m else (Path(source).name, "")
    folder = (link_dir / source.split("(")[0]).resolve().parent.name
    if library == "objects" and "setup.dir" in source:
        return "resources" if member.endswith(".res") else "shell"
    if library.startswith("lib") and folder in OUR_FOLDERS:
        return folder
    named = {"libunrar": "UnRAR", "libpugixml": "pugixml", "libz": "zlib",
             "libstdc++": "C++ runtime", "libsupc++": "C++ runtime"}
    if library in named:
        return named[library]
    if re.match(r"lib(gcc|gcc_eh|mingw32|mingwex|msvcrt|moldname|pthread|winpthread)", library) \
            or re.match(r"crt\w*\.o$|crtbegin|crtend", library):
        return "C runtime"
    return "imports"  # system import libraries and the linker's import stubs


def sizes(map_text, link_dir):
    lines = map_text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Linker script and memory map"))
    total = Counter()
    output, pending = None, None
    for line in lines[start:]:
        out = OUTPUT.match(line)
        if out:
            output, pending = out.group(1), None
            continue
        m = INPUT.match(line)
        if m:
            size = int(m.group(3), 16)
            if output in IMAGE_SECTIONS and size and (m.group(1) or pending):
                total[module_of(m.group(4).strip(), link_dir)] += size
            pending = None
        else:
            alone = re.match(r"^ (\.\S+)$", line)
            pending = alone.group(1) if alone else None
    return total


def main():
    build = Path(sys.argv[1])
    exe, map_file = build / "bin" / "setup.exe", build / "bin" / "setup.map"
    for f in (exe, map_file):
        if not f.is_file():
            raise SystemExit(f"size_table: {f} is missing (build the setup first)")
    total = sizes(map_file.read_text(errors="replace"), build / "shell")
    file_size = exe.stat().st_size
    total["linker"] = max(0, file_size - sum(total.values()))
    err = sys.stderr
    print(f"setup.exe: {file_size} bytes (limit {LIMIT}, aim {AIM}); by module:", file=err)
    print(f"  {'module':<14} {'bytes':>9} {'share':>6} {'budget':>9}", file=err)
    for name, size in total.most_common():
        budget = BUDGETS.get(name)
        mark = "  OVER BUDGET" if budget is not None and size > budget else ""
        print(f"  {name:<14} {size:9d} {100 * size / file_size:5.1f}% {budget or 0:9d}{mark}", file=err)
    over = [n for n, s in total.items() if s > BUDGETS.get(n, s)]
    if over:
        print(f"  over budget: {', '.join(over)}", file=err)
    print(f"setup.exe size (bytes)\t{file_size}\tlimit\t{LIMIT}\t{file_size / LIMIT:.2f}\t<= 1.00")


if __name__ == "__main__":
    main()

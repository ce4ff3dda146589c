#!/usr/bin/env python3
"""Fails when a folder of the product includes what its layer may not see.

The modules reach the window only through stage/StageHost.h: nothing outside
shell/ includes a shell header or names the main window. Lower layers never
include higher ones.

  check_layering.py REPO
"""

import re
import sys
from pathlib import Path

# Folder -> the top-level folders its sources may include from (itself always).
ALLOWED = {
    "sys": set(),
    "log": {"sys"},
    "stage": set(),
    "UiLib": {"sys"},
    "net": {"sys", "log", "stage"},
    "archive": {"sys", "log"},
    "download": {"sys", "log", "stage", "net", "archive"},
    "apk": {"sys", "log", "stage", "net", "archive", "download"},
    "emulator": {"sys", "log", "stage", "net", "archive", "download", "apk"},
    # The flow's rules: platform-free, they see the stages' record only.
    "flow": {"stage"},
    "shell": {"sys", "log", "stage", "flow", "net", "archive", "download", "apk", "emulator", "UiLib"},
}
# Headers a lower layer may still include: constants only, no code to link.
SHARED_HEADERS = {
    ("apk", "emulator/EmulatorComponent.h"),  # the emulator's fixed names
    ("flow", "net/PackageCheck.h"),  # a package check's outcomes and the damaged-file text
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(([^"/]+)/[^"]*)"', re.M)
FORBIDDEN_NAMES = re.compile(r"\bg_MainFrame\b")


def main():
    repo = Path(sys.argv[1])
    problems = []
    for folder, allowed in ALLOWED.items():
        for path in sorted((repo / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".hpp", ".inl"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            rel = path.relative_to(repo)
            for header, top in INCLUDE.findall(text):
                if (folder, header) in SHARED_HEADERS:
                    continue
                if top != folder and top in ALLOWED and top not in allowed:
                    problems.append(f"{rel}: includes from {top}/")
            if FORBIDDEN_NAMES.search(text):
                problems.append(f"{rel}: names the global main-window pointer")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print("layering ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

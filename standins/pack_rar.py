#!/usr/bin/env python3
"""Packs files into a RAR archive under chosen archive paths.

  pack_rar.py --out X.rar [--add SRC=DEST]... [--dir DEST]...

DEST is the path inside the archive ("xlsdk/zlib1.dll"); --dir adds an empty
folder. Uses Debian's `rar`; the archive is written beside OUT and moved into
place, so an interrupted build never leaves half a package.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--add", action="append", default=[], metavar="SRC=DEST")
    parser.add_argument("--dir", action="append", default=[], metavar="DEST")
    args = parser.parse_args()

    out = os.path.abspath(args.out)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="pack-rar-", dir=os.path.dirname(out)) as stage:
        tops = set()
        for item in args.add:
            src, sep, dest = item.partition("=")
            if not sep or not dest or dest.startswith("/") or ".." in dest.split("/"):
                sys.exit(f"pack_rar: bad entry {item!r}")
            target = os.path.join(stage, dest)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(src, target)
            tops.add(dest.split("/")[0])
        for dest in args.dir:
            dest = dest.strip("/")
            os.makedirs(os.path.join(stage, dest), exist_ok=True)
            tops.add(dest.split("/")[0])
        if not tops:
            sys.exit("pack_rar: nothing to pack")
        part = os.path.join(stage, "out.rar")
        subprocess.run(["rar", "a", "-r", "-idq", "-m3", part, *sorted(tops)], cwd=stage, check=True)
        os.replace(part, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())

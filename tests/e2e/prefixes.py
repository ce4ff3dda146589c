"""Clean Wine prefixes made once per test run, and cheap copies of them.

  prefixes.py prepare DIR [win32]   makes DIR/prefix (scripts/testenv.sh prefix)
                                    and DIR/linked.json
  prefixes.py prepare-both DIR      DIR/clean64 and DIR/clean32, side by side
  prefixes.py copy DIR DEST         a copy of DIR/prefix at DEST (scripts/testenv.sh run)
  prefixes.py check DIR             fails naming the linked files of DIR/prefix that changed

A copy hard-links the large files under drive_c/windows that Wine only reads
(its DLLs and programs) and copies everything else for real: the registry files,
which the wineserver rewrites, and the profile and program folders, which the
roads write into. linked.json records size and modification time of every
linked file, so a road can prove afterwards that nothing wrote into one of them
in place (which would change the clean prefix and every later copy).
"""

import json
import os
import shutil
import subprocess
import sys
import threading
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
TESTENV = REPO / "scripts" / "testenv.sh"
# Wine's programs and libraries; written only by wineboot when Wine itself changes.
LINKED_FOLDERS = ("drive_c/windows/system32", "drive_c/windows/syswow64", "drive_c/windows/winsxs")
LINK_MIN_BYTES = 16 * 1024
# Names the socket folder of the prefix's wineserver: a copy gets its own.
NOT_COPIED = ("wineserver",)


def _linked(relative, size):
    return size >= LINK_MIN_BYTES and any(relative.startswith(f + "/") for f in LINKED_FOLDERS)


def _stamp(info):
    return [info.st_size, info.st_mtime_ns]


class CleanPrefix:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.prefix = self.folder / "prefix"
        # The prefix's TEMP, relative to the prefix.
        self.temp = Path((self.folder / "temp.txt").read_text().strip())
        self.arch = "win32" if "#arch=win32" in (self.prefix / "system.reg").read_text(errors="replace")[:400] \
            else "win64"

    def copy_to(self, dest):
        """A new prefix at dest (which must not exist)."""
        dest = Path(dest)
        source = str(self.prefix)
        for root, dirs, files in os.walk(source):
            relative_root = os.path.relpath(root, source)
            target_root = dest / relative_root if relative_root != "." else dest
            target_root.mkdir(parents=True, exist_ok=True)
            shutil.copystat(root, target_root)
            for name in dirs + files:
                path = os.path.join(root, name)
                target = target_root / name
                if os.path.islink(path):
                    os.symlink(os.readlink(path), target)
                    if name in dirs:
                        dirs.remove(name)  # never walk into a linked folder
                    continue
                if name in dirs or (relative_root == "." and name in NOT_COPIED):
                    continue
                relative = os.path.normpath(os.path.join(relative_root, name))
                if _linked(relative, os.path.getsize(path)):
                    os.link(path, target)
                else:
                    shutil.copy2(path, target)
        return dest

    def changed_files(self):
        """Linked files whose size or time differ from when the prefix was made."""
        recorded = json.loads((self.folder / "linked.json").read_text())
        changed = []
        for relative, stamp in recorded.items():
            try:
                now = _stamp(os.stat(self.prefix / relative))
            except FileNotFoundError:
                now = None
            if now != stamp:
                changed.append(relative)
        return changed


def prepare(folder, arch=None):
    folder = Path(folder)
    env = dict(os.environ)
    env.pop("WINEPREFIX", None)
    if arch:
        env["TESTENV_WINEARCH"] = arch
    else:
        env.pop("TESTENV_WINEARCH", None)
    subprocess.run(["bash", str(TESTENV), "prefix", str(folder)], env=env, check=True,
                   stdin=subprocess.DEVNULL, timeout=600)
    prefix = folder / "prefix"
    linked = {}
    for root, dirs, files in os.walk(prefix):
        for name in files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                continue
            relative = os.path.relpath(path, prefix)
            info = os.stat(path)
            if _linked(relative, info.st_size):
                linked[relative] = _stamp(info)
    (folder / "linked.json").write_text(json.dumps(linked, indent=0, sort_keys=True))
    return CleanPrefix(folder)


def prepare_both(folder):
    """The 64-bit and the 32-bit clean prefix, made at the same time (each waits on Wine much of its time)."""
    folder = Path(folder)
    failures = []

    def one(name, arch):
        try:
            prepare(folder / name, arch)
        except (subprocess.SubprocessError, OSError) as e:
            failures.append(f"{name}: {e}")

    threads = [threading.Thread(target=one, args=args) for args in (("clean64", None), ("clean32", "win32"))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        sys.exit("prefixes: " + "; ".join(failures))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "prepare-both":
        prepare_both(sys.argv[2])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "prepare":
        prepare(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    elif len(sys.argv) == 4 and sys.argv[1] == "copy":
        CleanPrefix(sys.argv[2]).copy_to(sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        changed = CleanPrefix(sys.argv[2]).changed_files()
        if changed:
            sys.exit("changed in place: " + ", ".join(changed[:10]))
    else:
        sys.exit(__doc__)

#!/usr/bin/env python3
"""Packs the skin folder into the zip that becomes the "SKIN" resource.

usage: pack_skin.py SKIN_DIR OUT_ZIP

Members are deflated, named with "/" and written in sorted order with a fixed
timestamp and fixed attributes, so the same folder always gives the same
bytes. Every sub-folder also gets its own directory member ("sysset/").
"""
import os
import sys
import zipfile

# Build inputs that live beside the skin but are not part of it.
EXCLUDED = {"make_images.sh", "CMakeLists.txt"}
# zip cannot store times before 1980; any fixed value keeps builds identical.
FIXED_TIME = (2015, 1, 1, 0, 0, 0)
MSDOS_DIRECTORY = 0x10
MSDOS_ARCHIVE = 0x20


def collect(skin_dir):
    """Returns sorted (member name, path or None for a directory) pairs."""
    entries = []
    for root, dirs, files in os.walk(skin_dir):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "__pycache__"]
        rel = os.path.relpath(root, skin_dir)
        prefix = "" if rel == "." else rel.replace(os.sep, "/") + "/"
        if prefix:
            entries.append((prefix, None))
        for name in files:
            if name.startswith(".") or (not prefix and name in EXCLUDED):
                continue
            entries.append((prefix + name, os.path.join(root, name)))
    return sorted(entries)


def member_info(name, is_dir):
    info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
    # Same header on every build host.
    info.create_system = 0
    info.external_attr = MSDOS_DIRECTORY if is_dir else MSDOS_ARCHIVE
    info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
    return info


def pack(skin_dir, out_zip):
    entries = collect(skin_dir)
    if not any(path for _, path in entries):
        raise SystemExit("pack_skin: no files in %s" % skin_dir)
    os.makedirs(os.path.dirname(os.path.abspath(out_zip)), exist_ok=True)
    # Write beside the target and rename, so a failed run leaves no half zip
    # that make would take as up to date.
    tmp = out_zip + ".tmp"
    with zipfile.ZipFile(tmp, "w") as zf:
        for name, path in entries:
            if path is None:
                zf.writestr(member_info(name, True), b"")
            else:
                with open(path, "rb") as f:
                    data = f.read()
                zf.writestr(member_info(name, False), data,
                            compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(tmp, out_zip)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: pack_skin.py SKIN_DIR OUT_ZIP\n")
        return 2
    pack(argv[1], argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

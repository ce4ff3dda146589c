#!/usr/bin/env python3
"""Builds a demo game's APK with Debian's aapt and the Android framework resources.

  build_apk.py SRC_DIR OUT.apk [--label TEXT] [--colour #RRGGBB] [--asset-kib N]

SRC_DIR holds AndroidManifest.xml and res/values/strings.xml. The launcher icon
(two densities) is drawn here with ImageMagick; --asset-kib adds an asset of
that many KiB of noise so the download lasts long enough to be watched.
--label replaces the app_name string (tests use it for hostile labels).
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

FRAMEWORK = "/usr/share/android-framework-res/framework-res.apk"


def android_string(text):
    """The label as aapt reads a string resource: XML-escaped, quotes and
    backslashes escaped, a leading @ or ? taken literally."""
    text = text.replace("\\", "\\\\").replace("'", "\\'").replace('"', '\\"')
    if text[:1] in ("@", "?"):
        text = "\\" + text
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def draw_icon(path, size, colour):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    r = size // 5
    subprocess.run(["convert", "-size", f"{size}x{size}", "xc:none", "-fill", colour,
                    "-draw", f"roundrectangle 1,1,{size - 2},{size - 2},{r},{r}",
                    "-fill", "white", "-draw", f"circle {size // 2},{size // 2} {size // 2},{size // 4}",
                    "-define", "png:exclude-chunks=date,time", f"PNG32:{path}"], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("src")
    parser.add_argument("out")
    parser.add_argument("--label")
    parser.add_argument("--colour", default="#3c9d5d")
    parser.add_argument("--asset-kib", type=int, default=0)
    args = parser.parse_args()
    for tool in ("aapt", "convert"):
        if shutil.which(tool) is None:
            sys.exit(f"build_apk: {tool} is missing (run scripts/bootstrap.sh)")
    if not os.path.isfile(FRAMEWORK):
        sys.exit(f"build_apk: {FRAMEWORK} is missing (run scripts/bootstrap.sh)")

    out = os.path.abspath(args.out)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="demo-apk-") as stage:
        shutil.copyfile(os.path.join(args.src, "AndroidManifest.xml"), os.path.join(stage, "AndroidManifest.xml"))
        shutil.copytree(os.path.join(args.src, "res"), os.path.join(stage, "res"))
        if args.label is not None:
            with open(os.path.join(stage, "res", "values", "strings.xml"), "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0" encoding="utf-8"?>\n<resources>\n'
                        f'    <string name="app_name">{android_string(args.label)}</string>\n</resources>\n')
        draw_icon(os.path.join(stage, "res", "mipmap-mdpi", "ic_launcher.png"), 48, args.colour)
        draw_icon(os.path.join(stage, "res", "mipmap-xhdpi", "ic_launcher.png"), 96, args.colour)
        command = ["aapt", "package", "-f", "-M", os.path.join(stage, "AndroidManifest.xml"),
                   "-S", os.path.join(stage, "res"), "-I", FRAMEWORK, "-F", out + ".tmp"]
        if args.asset_kib > 0:
            assets = os.path.join(stage, "assets")
            os.makedirs(assets)
            noise = random.Random(args.asset_kib).randbytes(args.asset_kib * 1024)
            with open(os.path.join(assets, "level.bin"), "wb") as f:
                f.write(noise)
            command[3:3] = ["-A", assets]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"build_apk: aapt failed for {args.src}:\n{done.stdout}{done.stderr}")
        os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()

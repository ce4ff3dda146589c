#!/usr/bin/env bash
# Makes the archives the extraction tests read: make_fixtures.sh OUTDIR
# Every archive is made anew from generated content; sources stay in OUTDIR/src
# so the tests can compare what they extract against them.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
writer="python3 $here/rar4_writer.py"
command -v rar >/dev/null || { echo "make_fixtures: rar is missing (run scripts/bootstrap.sh)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/src" "$out/outside" "$out/work"
out=$(cd "$out" && pwd)
src=$out/src

# Deterministic text and binary payloads.
payload() { mkdir -p "$(dirname "$1")"; printf 'payload of %s\n' "$2" >"$1"; }
noise() { mkdir -p "$(dirname "$1")"; python3 -c "import random,sys; r=random.Random($2); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range($3)))" >"$1"; }

# Nested folders, an empty folder, text and incompressible data.
n=$src/nested
payload "$n/top.txt" top.txt
payload "$n/a/b/c/deep.txt" deep.txt
payload "$n/a/side.txt" side.txt
noise "$n/a/b/noise.bin" 1 300000
mkdir -p "$n/a/empty"
( cd "$n" && rar a -idq -r "$out/nested.rar" top.txt a )

# The launcher below Bin\ plus one at the top level, stored after it.
l=$src/launcher_bin
payload "$l/Bin/HD-RunApp.exe" bin; payload "$l/HD-RunApp.exe" top
( cd "$l" && rar a -idq "$out/launcher_bin.rar" Bin/HD-RunApp.exe HD-RunApp.exe )

# Only a top-level launcher.
l=$src/launcher_top
payload "$l/HD-RunApp.exe" top; payload "$l/Bin/other.exe" other
( cd "$l" && rar a -idq "$out/launcher_top.rar" HD-RunApp.exe Bin/other.exe )

# Two launchers, then one whose case differs.
l=$src/launcher_later
payload "$l/Old/HD-RunApp.exe" old; payload "$l/New/Bin/HD-RunApp.exe" new; payload "$l/Case/hd-runapp.exe" case
( cd "$l" && rar a -idq "$out/launcher_later.rar" Old/HD-RunApp.exe New/Bin/HD-RunApp.exe Case/hd-runapp.exe )

# rar deletes an archive that becomes empty, so this one is written by hand.
$writer "$out/empty.rar"

# Stored entries; the third one's data gets a flipped byte, so its CRC fails.
d=$src/damaged
for f in one two three four; do payload "$d/$f.txt" "$f.txt"; done
( cd "$d" && rar a -idq -m0 "$out/damaged.rar" one.txt two.txt three.txt four.txt )
python3 - "$out/damaged.rar" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.index(b"payload of three.txt")
assert data.count(b"payload of three.txt") == 1
data[at] ^= 0xFF
open(path, "wb").write(bytes(data))
PY

# Hostile names between two plain entries. The rooted and drive forms aim at
# OUTDIR/outside, which must stay empty.
outside_win=$(printf '%s' "$out/outside" | tr / '\\')
$writer "$out/trav_dotdot.rar" before.txt '..\escaped-dotdot.txt' after.txt
$writer "$out/trav_midway.rar" before.txt 'sub\..\..\escaped-midway.txt' after.txt
$writer "$out/trav_rooted.rar" before.txt "$outside_win\\escaped-rooted.txt" after.txt
$writer "$out/trav_drive.rar" before.txt "Z:$outside_win\\escaped-drive.txt" after.txt
$writer "$out/trav_unc.rar" before.txt '\\localhost\share\escaped-unc.txt' after.txt

# A header that declares more bytes than any drive has free (2^47) between two
# plain entries, and an entry that leaves its size open.
$writer "$out/oversized.rar" --size big.bin=140737488355328 before.txt big.bin after.txt
$writer "$out/open_size.rar" --size open.bin=unknown before.txt open.bin after.txt

# A name of 300 characters: no Windows path below the destination can hold it.
$writer "$out/long_name.rar" before.txt "$(printf 'n%.0s' $(seq 300)).txt" after.txt

# A symbolic link to OUTDIR/outside, then a file stored below the link's name.
s=$src/symlink
mkdir -p "$s"
( cd "$s" && payload before.txt before.txt && rar a -idq "$out/trav_symlink.rar" before.txt \
  && ln -s "$out/outside" link && rar a -idq -ol "$out/trav_symlink.rar" link \
  && rm link && payload link/escaped-link.txt escaped-link.txt && rar a -idq "$out/trav_symlink.rar" link/escaped-link.txt )

# Windows attributes as an archive made on Windows stores them, by RAR 3 and later.
$writer "$out/attrs.rar" --unpver 29 plain.txt@20 readonly.txt@21 hidden.txt@22 system.txt@24 none.txt@0 \
  normal.txt@80 unindexed.txt@2020 'sub\deep.txt@21' 'sub\@11' 'hid\in.txt' 'hid\@12' 'empty\'

# An NTFS stream stored after a file.
$writer "$out/streams.rar" --unpver 29 --stream host.txt=:extra before.txt host.txt after.txt

# Folders with entries of their own, a file that comes out of the library in
# several pieces, many small files, and names the library corrects on Windows.
m=$src/mixed
python3 - "$m" <<'PY'
import os, random, sys
root, rng = sys.argv[1], random.Random(7)
def put(rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
put("big/large.bin", rng.randbytes(5 << 20) + bytes(5 << 20))
for i in range(300):
    put(f"small/d{i % 12}/f{i}.txt", b"small file %d\n" % i * rng.randrange(1, 200))
for name in ("aux.txt", "con", "trailing.", "spaced ", "plain.txt"):
    put(f"odd/{name}", f"payload of {name}\n".encode())
PY
( cd "$m" && rar a -idq -r "$out/mixed.rar" big small odd )

# Not an archive at all.
printf 'this is not a RAR archive\n' >"$out/not_rar.rar"

echo "make_fixtures: archives in $out"

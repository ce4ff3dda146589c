#!/usr/bin/env bash
# drives.sh DIR -- CMD...: runs CMD with drives D: and E: of the test prefix on
# tmpfs mounts of exactly 800 MiB and 800 MiB less one page, so the free-space
# query has known answers. Wine lists its drives when its services start: the
# drives are there before CMD's first Windows program, so Wine needs no restart.
set -u
dir=$1
shift
[ "${1:-}" = "--" ] && shift
dev="$WINEPREFIX/dosdevices"
mkdir -p "$dir/d" "$dir/e"
umount "$dir/d" "$dir/e" 2>/dev/null
if mount -t tmpfs -o size=838860800 tmpfs "$dir/d" 2>/dev/null; then
  mount -t tmpfs -o size=838856704 tmpfs "$dir/e"
  ln -sfn "$dir/d" "$dev/d:"
  ln -sfn "$dir/e" "$dev/e:"
else
  echo "drives: cannot mount tmpfs; drive tests will skip"
fi
"$@"
rc=$?
rm -f "$dev/d:" "$dev/e:"
umount "$dir/d" "$dir/e" 2>/dev/null
exit "$rc"

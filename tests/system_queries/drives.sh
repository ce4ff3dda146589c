#!/usr/bin/env bash
# drives.sh up|down DIR: drives D: and E: of the test prefix on tmpfs mounts of
# exactly 800 MiB and 800 MiB less one page, so the free-space query has known answers.
set -u
cmd=$1; dir=$2
dev="$WINEPREFIX/dosdevices"
case "$cmd" in
up)
  mkdir -p "$dir/d" "$dir/e"
  mount -t tmpfs -o size=838860800 tmpfs "$dir/d" 2>/dev/null || { echo "drives: cannot mount tmpfs; drive tests will skip"; exit 0; }
  mount -t tmpfs -o size=838856704 tmpfs "$dir/e"
  ln -sfn "$dir/d" "$dev/d:"
  ln -sfn "$dir/e" "$dev/e:"
  # Wine lists its drives when its services start: restart them.
  wineserver -k; wineserver -w; wineserver -p
  ;;
down)
  rm -f "$dev/d:" "$dev/e:"
  umount "$dir/d" "$dir/e" 2>/dev/null
  ;;
esac
exit 0

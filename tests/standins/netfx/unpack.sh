#!/usr/bin/env bash
# Checks the .NET installer packages and unpacks them with unrar:
#   unpack.sh OUTDIR PACKAGES_DIR  ->  OUTDIR/net/, OUTDIR/net_cancel/
set -euo pipefail
out=$1
packages=$2
rm -rf "$out"
for pkg in net net_cancel; do
  listed=$(unrar lb "$packages/$pkg.rar")
  if [ "$listed" != "NetFx20SP2_x86.exe" ]; then
    echo "$pkg.rar should hold NetFx20SP2_x86.exe alone at its top, holds: $listed" >&2
    exit 1
  fi
  mkdir -p "$out/$pkg"
  unrar x -idq "$packages/$pkg.rar" "$out/$pkg/"
done

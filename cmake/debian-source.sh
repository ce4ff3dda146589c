#!/usr/bin/env bash
# Unpacks a Debian source package into DEST (once): debian-source.sh PACKAGE DEST
set -euo pipefail
pkg=$1; dest=$2
[ -f "$dest/.unpacked" ] && exit 0
rm -rf "$dest.tmp"; mkdir -p "$dest.tmp"
( cd "$dest.tmp" && apt-get source -qq "$pkg" >/dev/null 2>&1 ) || {
  echo "debian-source: 'apt-get source $pkg' failed (are deb-src entries enabled? run scripts/bootstrap.sh)" >&2; exit 1; }
dir=$(find "$dest.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
rm -rf "$dest"; mv "$dir" "$dest"; rm -rf "$dest.tmp"
touch "$dest/.unpacked"

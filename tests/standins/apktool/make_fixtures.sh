#!/usr/bin/env bash
# Builds the APKs the packaging-tool tests read: make_fixtures.sh OUTDIR
# Each fixture is compiled by Debian's aapt from the sources in fixtures/, with
# icons drawn here; hostile.py then derives damaged APKs from them.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
framework=/usr/share/android-framework-res/framework-res.apk
for tool in aapt convert python3; do
  command -v $tool >/dev/null || { echo "make_fixtures: $tool is missing (run scripts/bootstrap.sh)" >&2; exit 1; }
done
[ -f $framework ] || { echo "make_fixtures: $framework is missing (run scripts/bootstrap.sh)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/work" "$out/good" "$out/hostile"
out=$(cd "$out" && pwd)

# icon NAME DIR/FILE:SIZE... draws square PNGs into the fixture's res/.
icon() {
  local name=$1 picture dir size
  shift
  for picture in "$@"; do
    dir=$out/work/$name/res/$(dirname "${picture%%:*}")
    size=${picture##*:}
    mkdir -p "$dir"
    convert -size "${size}x${size}" "xc:#2a7f62" -define png:exclude-chunks=date,time \
      "PNG32:$dir/$(basename "${picture%%:*}").png"
  done
}

# build NAME [aapt options...]
build() {
  local name=$1
  shift
  mkdir -p "$out/work/$name"
  cp -r "$here/fixtures/$name/." "$out/work/$name/"
  local res=()
  [ -d "$out/work/$name/res" ] && res=(-S "$out/work/$name/res")
  aapt package -f "$@" -M "$out/work/$name/AndroidManifest.xml" "${res[@]}" -I $framework \
    -F "$out/good/$name.apk" >"$out/work/$name.log" 2>&1 \
    || { cat "$out/work/$name.log" >&2; echo "make_fixtures: aapt failed for $name" >&2; exit 1; }
}

icon plain mipmap-mdpi/ic_launcher:48 mipmap-hdpi/ic_launcher:72 mipmap-xhdpi/ic_launcher:96
build plain
icon zh_cn_label mipmap-mdpi/ic_launcher:48 mipmap-xxhdpi/ic_launcher:144
build zh_cn_label
build no_launcher
icon relative_launcher mipmap-hdpi/ic_launcher:72 mipmap-hdpi/ic_race:72
build relative_launcher
# An unqualified icon beside a density bucket.
icon quote_backslash drawable/icon:48 drawable-xhdpi/icon:96
build quote_backslash
icon chinese_label mipmap-ldpi/ic_launcher:36 mipmap-xxxhdpi/ic_launcher:192
build chinese_label
icon literal_label mipmap-mdpi/ic_launcher:48
build literal_label
# Unqualified v26, mdpi, tvdpi and nodpi compete for each density.
icon utf16_locales drawable-v26/ic_lantern:64 drawable-mdpi/ic_lantern:48 drawable-tvdpi/ic_lantern:64 \
  drawable-nodpi/ic_lantern:32
build utf16_locales --utf16
# The same table with sparse type chunks.
python3 "$here/make_sparse.py" "$out/good/utf16_locales.apk" "$out/good/sparse_entries.apk"
icon adaptive_icon mipmap-mdpi/ic_launcher:48 mipmap-hdpi/ic_launcher:72 mipmap-hdpi/ic_launcher_back:72
build adaptive_icon
build no_resources
build no_application
build ref_loop
mv "$out/good/ref_loop.apk" "$out/work/ref_loop.apk"

# The same APK at a path with blanks and non-ASCII letters.
mkdir -p "$out/good/dir with spaces"
cp "$out/good/zh_cn_label.apk" "$out/good/dir with spaces/Star Harbor 星港.apk"

python3 "$here/hostile.py" "$out/good/plain.apk" "$out/work/ref_loop.apk" "$out/hostile"
echo "make_fixtures: APKs in $out"

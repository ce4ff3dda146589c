#!/usr/bin/env bash
# Draws every image of the skin package and the program icon:
#   bash skin/make_images.sh
# Needs ImageMagick 6 and the WenQuanYi Micro Hei font (fonts-wqy-microhei).
# Output is byte-stable (no date/time chunks) and always 8-bit RGBA.
#
# Every image is drawn for three display scales: NAME.png at 100 %, NAME@150.png
# and NAME@200.png, each drawn afresh at its size (not resized from the 100 %
# one), so lines that sit on the pixel grid stay sharp. The layouts cut images
# in 100 % pixels; the framework maps a cut by the ratio of the two images'
# sizes, so a cell of a state strip is a whole number of pixels at every scale
# (a 45-pixel state is 68 at 150 %, and the strip 204).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="$here"
icon_out="$(cd "$here/../shell" && pwd)/setup.ico"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$font" ] || { echo "make_images: $font missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

blue='#09A3DC'

# Final write of a skin image. PNG32 forces colour type 6 even for images
# without a single transparent pixel.
save() {
  local dst=$1; shift
  convert "$@" -strip -define png:exclude-chunks=date,time "PNG32:$dst"
}

# Small pictures are drawn SS times larger and box-filtered down: clean
# anti-aliased curves, while edges placed on the pixel grid stay crisp.
SS=8

SCALES="100 150 200"
# Member name of a picture at a scale: "tb.png" -> "tb@150.png".
scaled() { [ "$2" -eq 100 ] && echo "$1.png" || echo "$1@$2.png"; }
# N pixels at PCT percent, rounded half up; `up` rounds any fraction up.
px() { echo $((($1 * $2 + 50) / 100)); }
up() { echo $((($1 * $2 + 99) / 100)); }

# --- tb.png and setup.ico: one "download into tray" mark --------------------
# $1 size of the supersampled canvas, $2 tile colour, $3 glyph colour, $4 out
tile_mark() {
  local s=$1 tile=$2 ink=$3 dst=$4
  local p=$((s / 100))                       # one percent of the side
  local r=$((22 * p)) m=$((s / 2)) sw=$((11 * p))
  convert -size ${s}x${s} xc:none \
    -fill "$tile" -stroke none -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $r,$r" \
    -fill "$ink" \
    -draw "rectangle $((m - sw / 2)),$((17 * p)) $((m + sw / 2)),$((50 * p))" \
    -draw "polygon $((m - 23 * p)),$((43 * p)) $((m + 23 * p)),$((43 * p)) $m,$((67 * p))" \
    -fill none -stroke "$ink" -strokewidth $sw \
    -draw "stroke-linecap round stroke-linejoin round polyline $((22 * p)),$((63 * p)) $((22 * p)),$((80 * p)) $((78 * p)),$((80 * p)) $((78 * p)),$((63 * p))" \
    "$dst"
}

tile_mark 800 white "$blue" "$work/tb_big.png"
for pct in $SCALES; do
  n=$(px 20 $pct)
  save "$out/$(scaled tb $pct)" "$work/tb_big.png" -filter box -resize ${n}x${n}
done

# The small icon at 100, 125, 150 and 200 %, the large one at 100 and 150 %.
tile_mark 1600 "$blue" white "$work/icon_big.png"
for s in 48 32 24 20 16; do
  save "$work/icon_$s.png" "$work/icon_big.png" -filter box -resize ${s}x${s}
done
# Plain BMP entries, not PNG-compressed ones: Windows XP reads only those.
convert "$work/icon_16.png" "$work/icon_20.png" "$work/icon_24.png" "$work/icon_32.png" "$work/icon_48.png" \
  "$icon_out"

# --- Btn_Min.png / Btn_Close.png: 24x24 title-band buttons, 3 states --------
# Normal is clear so the band's blue shows through; hot lightens it, pushed
# darkens it. The glyph stays white in every state.
for pct in $SCALES; do
  n=$(px 24 $pct)
  s=$((n * SS))
  # "-": 10 px wide, one row thick, centred on the grid so it stays sharp.
  half=$(px 5 $pct) c=$((n / 2)) y0=$(px 12 $pct) t=$(px 1 $pct)
  convert -size ${s}x${s} xc:none -fill white \
    -draw "rectangle $(((c - half) * SS)),$((y0 * SS)) $(((c + half) * SS - 1)),$(((y0 + t) * SS - 1))" \
    "$work/glyph_min.png"
  # "x": two 1.4 px strokes over a 9 px square.
  a=$((15 * SS * pct / 200)) b=$((33 * SS * pct / 200))
  convert -size ${s}x${s} xc:none -fill none -stroke white -strokewidth $((14 * SS * pct / 1000)) \
    -draw "line $a,$a $b,$b" -draw "line $b,$a $a,$b" "$work/glyph_close.png"

  for g in min close; do
    i=0
    for overlay in 'rgba(255,255,255,0)' 'rgba(255,255,255,0.22)' 'rgba(0,0,0,0.16)'; do
      convert -size ${s}x${s} xc:"$overlay" "$work/glyph_$g.png" -composite \
        -filter box -resize ${n}x${n} "$work/${g}_$i.png"
      i=$((i + 1))
    done
  done
  save "$out/$(scaled Btn_Min $pct)" "$work/min_0.png" "$work/min_1.png" "$work/min_2.png" -append
  save "$out/$(scaled Btn_Close $pct)" "$work/close_0.png" "$work/close_1.png" "$work/close_2.png" -append
done

# --- install.png / success.png / wrong.png: 180x45 buttons, 3 states --------
# $1 name, $2 scale, $3 face text, then top/bottom gradient colours for normal,
# hot, pushed. A state is 45 rows at 100 %, rounded up at the other scales.
big_button() {
  local name=$1 pct=$2 text=$3; shift 3
  local k=4 W H i=0
  W=$(px 180 $pct) H=$(up 45 $pct)
  local w=$((W * k)) h=$((H * k)) r=$((24 * pct / 100)) pt=$((84 * pct / 100)) sw=$((3 * pct / 100))
  while [ $# -ge 2 ]; do
    local top=$1 bottom=$2 dy=0
    shift 2
    [ $i -eq 2 ] && dy=$((k * pct / 100))    # pushed: face sinks one pixel
    convert -size ${w}x${h} gradient:"$top"-"$bottom" \
      \( -size ${w}x${h} xc:black -fill white -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \) \
      -alpha off -compose CopyOpacity -composite -compose Over \
      -font "$font" -pointsize $pt -gravity center \
      -fill 'rgba(0,0,0,0.14)' -stroke 'rgba(0,0,0,0.14)' -strokewidth $sw \
      -annotate +0+$((dy + 4 * pct / 100)) "$text" \
      -fill white -stroke white -strokewidth $sw -annotate +0+$dy "$text" \
      -filter box -resize ${W}x${H} "$work/btn_$i.png"
    i=$((i + 1))
  done
  save "$out/$(scaled "$name" "$pct")" "$work/btn_0.png" "$work/btn_1.png" "$work/btn_2.png" -append
}
for pct in $SCALES; do
  big_button install $pct "立即安装" '#1EB2EA' '#0A9AD2' '#3CC2F2' '#1AACE2' '#0889BC' '#0A8FC4'
  big_button success $pct "立即运行" '#36C97A' '#22AE62' '#4FD68C' '#32BF72' '#1E9A57' '#22A35D'
  big_button wrong $pct "完成" '#FF9A4D' '#F27F2C' '#FFAB68' '#FA8F3E' '#D96C1E' '#E0742A'
done

# --- progress.png: rows 0-10 the empty track, rows 10-20 the fill -----------
# Half-height corners give round ends; the framework keeps 2 px at each end
# unstretched, so the ends stay round at any width.
k=4
for pct in $SCALES; do
  W=$(px 360 $pct) H=$(px 10 $pct) r=$((5 * k * pct / 100))
  convert -size $((W * k))x$((H * k)) xc:none -fill '#E4E8EC' \
    -draw "roundrectangle 0,0 $((W * k - 1)),$((H * k - 1)) $r,$r" \
    -filter box -resize ${W}x${H} "$work/track.png"
  convert -size $((H * k))x$((W * k)) gradient:'#0896D0'-'#3CC3F3' -rotate -90 \
    \( -size $((W * k))x$((H * k)) xc:black -fill white \
       -draw "roundrectangle 0,0 $((W * k - 1)),$((H * k - 1)) $r,$r" \) \
    -alpha off -compose CopyOpacity -composite -filter box -resize ${W}x${H} "$work/fill.png"
  save "$out/$(scaled progress $pct)" "$work/track.png" "$work/fill.png" -append
done

# --- sysset/check.png: 16x16 cells, unticked at y 0-48, ticked at y 64-112 --
# Cell order within each half: normal, hot, pushed, disabled.
# $1 out, $2 scale, $3 box fill, $4 border, $5 tick colour or "none"
check_cell() {
  local dst=$1 pct=$2 fill=$3 border=$4 tick=$5 n s
  n=$(px 16 $pct)
  s=$((n * SS))
  local lo=$((3 * SS * pct / 200)) r=$((5 * SS * pct / 200))
  local hi=$((s - lo - 1))
  local draw_tick=()
  if [ "$tick" != none ]; then
    draw_tick=(-fill none -stroke "$tick" -strokewidth $((17 * SS * pct / 1000))
      -draw "stroke-linecap round stroke-linejoin round polyline $((4 * SS * pct / 100)),$((82 * SS * pct / 1000)) $((68 * SS * pct / 1000)),$((11 * SS * pct / 100)) $((12 * SS * pct / 100)),$((52 * SS * pct / 1000))")
  fi
  convert -size ${s}x${s} xc:none \
    -fill "$fill" -stroke "$border" -strokewidth $((SS * pct / 100)) \
    -draw "roundrectangle $lo,$lo $hi,$hi $r,$r" \
    "${draw_tick[@]}" \
    -filter box -resize ${n}x${n} "$dst"
}
mkdir -p "$out/sysset"
for pct in $SCALES; do
  check_cell "$work/c0.png" $pct white '#BAC0C5' none
  check_cell "$work/c1.png" $pct white "$blue" none
  check_cell "$work/c2.png" $pct '#E3F4FB' '#0789BA' none
  check_cell "$work/c3.png" $pct '#F1F3F5' '#D9DDE0' none
  check_cell "$work/c4.png" $pct "$blue" "$blue" white
  check_cell "$work/c5.png" $pct '#2DB6EA' '#2DB6EA' white
  check_cell "$work/c6.png" $pct '#0789BA' '#0789BA' white
  check_cell "$work/c7.png" $pct '#C9D0D6' '#C9D0D6' white
  save "$out/sysset/$(scaled check $pct)" "$work"/c[0-7].png -append
done

# --- shadow.png: the drop-shadow frame -------------------------------------
# The frame is 208x139 at the top left; its corner cells are the 3x3 squares
# at (0,0), (205,0), (0,136) and (205,136). The ring is 3 px of soft falloff
# (darkest next to the window) and clear inside; the blur rounds the corners.
# Keep the blurred alpha outside the window area, clear inside it. At the other
# scales the ring is the scaled 3 px, rounded half up, like the window's own offset.
for pct in $SCALES; do
  W=$(px 210 $pct) H=$(up 143 $pct) sigma=$(awk "BEGIN { print 1.1 * $pct / 100 }")
  o=$((2 * pct / 100)) i=$(px 3 $pct)
  convert -size ${W}x${H} xc:none -fill black \
    -draw "rectangle $o,$o $((206 * pct / 100 - 1)),$((137 * pct / 100 - 1))" \
    -channel A -blur 0x$sigma -evaluate multiply 0.5 +channel "$work/soft.png"
  convert -size ${W}x${H} xc:none -fill black \
    -draw "rectangle $i,$i $((205 * pct / 100 - 1)),$((136 * pct / 100 - 1))" "$work/inner.png"
  save "$out/$(scaled shadow $pct)" "$work/soft.png" "$work/inner.png" -compose DstOut -composite
done

# --- scrollbar.png: a vertical thumb in three states (12x16 each) ----------
for pct in $SCALES; do
  q=$((SS * pct / 100))
  convert -size $((12 * q))x$((16 * q)) xc:none -fill '#C5CBD0' \
    -draw "roundrectangle $((3 * q)),$((1 * q)) $((9 * q - 1)),$((15 * q - 1)) $((3 * q)),$((3 * q))" \
    -filter box -resize $(px 12 $pct)x$(px 16 $pct) "$work/sb0.png"
  convert "$work/sb0.png" -fill '#A9B1B8' -colorize 100 "$work/sb1.png"
  convert "$work/sb0.png" -fill '#8E979F' -colorize 100 "$work/sb2.png"
  save "$out/$(scaled scrollbar $pct)" "$work/sb0.png" "$work/sb1.png" "$work/sb2.png" -append
done

# The other scales' pictures in their smallest form, pixels unchanged (they
# are most of the skin's bytes in the executable).
python3 "$here/../scripts/shrink_png.py" "$out"/*@*.png "$out"/sysset/*@*.png

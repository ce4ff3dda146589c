#!/usr/bin/env bash
# Draws every image of the skin package and the program icon:
#   bash skin/make_images.sh
# Needs ImageMagick 6 and the WenQuanYi Micro Hei font (fonts-wqy-microhei).
# Output is byte-stable (no date/time chunks) and always 8-bit RGBA.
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
save "$out/tb.png" "$work/tb_big.png" -filter box -resize 20x20

tile_mark 1600 "$blue" white "$work/icon_big.png"
for s in 48 32 16; do
  save "$work/icon_$s.png" "$work/icon_big.png" -filter box -resize ${s}x${s}
done
# Plain BMP entries, not PNG-compressed ones: Windows XP reads only those.
convert "$work/icon_16.png" "$work/icon_32.png" "$work/icon_48.png" "$icon_out"

# --- Btn_Min.png / Btn_Close.png: 24x24 title-band buttons, 3 states --------
# Normal is clear so the band's blue shows through; hot lightens it, pushed
# darkens it. The glyph stays white in every state.
s=$((24 * SS))
# "-": 10 px wide, one row thick, on the grid so it stays sharp.
convert -size ${s}x${s} xc:none -fill white \
  -draw "rectangle $((7 * SS)),$((12 * SS)) $((17 * SS - 1)),$((13 * SS - 1))" "$work/glyph_min.png"
# "x": two 1.4 px strokes over a 9 px square.
a=$((15 * SS / 2)) b=$((33 * SS / 2))
convert -size ${s}x${s} xc:none -fill none -stroke white -strokewidth $((14 * SS / 10)) \
  -draw "line $a,$a $b,$b" -draw "line $b,$a $a,$b" "$work/glyph_close.png"

for g in min close; do
  i=0
  for overlay in 'rgba(255,255,255,0)' 'rgba(255,255,255,0.22)' 'rgba(0,0,0,0.16)'; do
    convert -size ${s}x${s} xc:"$overlay" "$work/glyph_$g.png" -composite \
      -filter box -resize 24x24 "$work/${g}_$i.png"
    i=$((i + 1))
  done
done
save "$out/Btn_Min.png" "$work/min_0.png" "$work/min_1.png" "$work/min_2.png" -append
save "$out/Btn_Close.png" "$work/close_0.png" "$work/close_1.png" "$work/close_2.png" -append

# --- install.png / success.png / wrong.png: 180x45 buttons, 3 states --------
# $1 out, $2 face text, then top/bottom gradient colours for normal, hot, pushed
big_button() {
  local dst=$1 text=$2; shift 2
  local k=4 w=720 h=180 i=0
  while [ $# -ge 2 ]; do
    local top=$1 bottom=$2 dy=0
    shift 2
    [ $i -eq 2 ] && dy=$k                    # pushed: face sinks one pixel
    convert -size ${w}x${h} gradient:"$top"-"$bottom" \
      \( -size ${w}x${h} xc:black -fill white -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 24,24" \) \
      -alpha off -compose CopyOpacity -composite -compose Over \
      -font "$font" -pointsize 84 -gravity center \
      -fill 'rgba(0,0,0,0.14)' -stroke 'rgba(0,0,0,0.14)' -strokewidth 3 -annotate +0+$((dy + 4)) "$text" \
      -fill white -stroke white -strokewidth 3 -annotate +0+$dy "$text" \
      -filter box -resize 180x45 "$work/btn_$i.png"
    i=$((i + 1))
  done
  save "$dst" "$work/btn_0.png" "$work/btn_1.png" "$work/btn_2.png" -append
}
big_button "$out/install.png" "立即安装" '#1EB2EA' '#0A9AD2' '#3CC2F2' '#1AACE2' '#0889BC' '#0A8FC4'
big_button "$out/success.png" "立即运行" '#36C97A' '#22AE62' '#4FD68C' '#32BF72' '#1E9A57' '#22A35D'
big_button "$out/wrong.png" "完成" '#FF9A4D' '#F27F2C' '#FFAB68' '#FA8F3E' '#D96C1E' '#E0742A'

# --- progress.png: rows 0-10 the empty track, rows 10-20 the fill -----------
# Half-height corners give round ends; the framework keeps 2 px at each end
# unstretched, so the ends stay round at any width.
k=4
convert -size $((360 * k))x$((10 * k)) xc:none -fill '#E4E8EC' \
  -draw "roundrectangle 0,0 $((360 * k - 1)),$((10 * k - 1)) $((5 * k)),$((5 * k))" \
  -filter box -resize 360x10 "$work/track.png"
convert -size $((10 * k))x$((360 * k)) gradient:'#0896D0'-'#3CC3F3' -rotate -90 \
  \( -size $((360 * k))x$((10 * k)) xc:black -fill white \
     -draw "roundrectangle 0,0 $((360 * k - 1)),$((10 * k - 1)) $((5 * k)),$((5 * k))" \) \
  -alpha off -compose CopyOpacity -composite -filter box -resize 360x10 "$work/fill.png"
save "$out/progress.png" "$work/track.png" "$work/fill.png" -append

# --- sysset/check.png: 16x16 cells, unticked at y 0-48, ticked at y 64-112 --
# Cell order within each half: normal, hot, pushed, disabled.
# $1 out, $2 box fill, $3 border, $4 tick colour or "none"
check_cell() {
  local dst=$1 fill=$2 border=$3 tick=$4 s=$((16 * SS))
  local lo=$((3 * SS / 2)) hi=$((16 * SS - 3 * SS / 2 - 1)) r=$((5 * SS / 2))
  local draw_tick=()
  if [ "$tick" != none ]; then
    draw_tick=(-fill none -stroke "$tick" -strokewidth $((17 * SS / 10))
      -draw "stroke-linecap round stroke-linejoin round polyline $((4 * SS)),$((82 * SS / 10)) $((68 * SS / 10)),$((11 * SS)) $((12 * SS)),$((52 * SS / 10))")
  fi
  convert -size ${s}x${s} xc:none \
    -fill "$fill" -stroke "$border" -strokewidth $SS \
    -draw "roundrectangle $lo,$lo $hi,$hi $r,$r" \
    "${draw_tick[@]}" \
    -filter box -resize 16x16 "$dst"
}
mkdir -p "$out/sysset"
check_cell "$work/c0.png" white '#BAC0C5' none
check_cell "$work/c1.png" white "$blue" none
check_cell "$work/c2.png" '#E3F4FB' '#0789BA' none
check_cell "$work/c3.png" '#F1F3F5' '#D9DDE0' none
check_cell "$work/c4.png" "$blue" "$blue" white
check_cell "$work/c5.png" '#2DB6EA' '#2DB6EA' white
check_cell "$work/c6.png" '#0789BA' '#0789BA' white
check_cell "$work/c7.png" '#C9D0D6' '#C9D0D6' white
save "$out/sysset/check.png" "$work"/c[0-7].png -append

# --- shadow.png: the drop-shadow frame -------------------------------------
# The frame is 208x139 at the top left; its corner cells are the 3x3 squares
# at (0,0), (205,0), (0,136) and (205,136). The ring is 3 px of soft falloff
# (darkest next to the window) and clear inside; the blur rounds the corners.
# Keep the blurred alpha outside the window area, clear inside it.
convert -size 210x143 xc:none -fill black -draw "rectangle 2,2 205,136" \
  -channel A -blur 0x1.1 -evaluate multiply 0.5 +channel "$work/soft.png"
convert -size 210x143 xc:none -fill black -draw "rectangle 3,3 204,135" "$work/inner.png"
save "$out/shadow.png" "$work/soft.png" "$work/inner.png" -compose DstOut -composite

# --- scrollbar.png: a vertical thumb in three states (12x16 each) ----------
convert -size $((12 * SS))x$((16 * SS)) xc:none -fill '#C5CBD0' \
  -draw "roundrectangle $((3 * SS)),$((1 * SS)) $((9 * SS - 1)),$((15 * SS - 1)) $((3 * SS)),$((3 * SS))" \
  -filter box -resize 12x16 "$work/sb0.png"
convert "$work/sb0.png" -fill '#A9B1B8' -colorize 100 "$work/sb1.png"
convert "$work/sb0.png" -fill '#8E979F' -colorize 100 "$work/sb2.png"
save "$out/scrollbar.png" "$work/sb0.png" "$work/sb1.png" "$work/sb2.png" -append

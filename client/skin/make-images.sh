#!/usr/bin/env bash
# Draws the skin's images and the program icon with ImageMagick. The PNG and ICO files it writes
# are committed; run it again after changing a drawing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
img="$here/images"
mkdir -p "$img"

blue='#2563EB'; blue_dark='#1D4ED8'; blue_deep='#1E3A8A'

# Product icon: a shield with a keyhole on a blue rounded square.
logo() {  # size output
  local s=$1 out=$2
  convert -size 256x256 xc:none \
    -fill "$blue_deep" -draw "roundrectangle 8,8 247,247 52,52" \
    -fill "$blue" -draw "roundrectangle 8,8 247,232 52,52" \
    -fill white -draw "path 'M 128,44 L 200,72 L 200,132 C 200,178 168,206 128,222 C 88,206 56,178 56,132 L 56,72 Z'" \
    -fill "$blue" -draw "circle 128,118 128,96" \
    -fill "$blue" -draw "polygon 116,124 140,124 148,178 108,178" \
    -resize "${s}x${s}" "$out"
}
logo 40 "$img/logo.png"
logo 96 "$img/logo_large.png"
for s in 16 24 32 48 64 256; do logo $s "/tmp/velquora-icon-$s.png"; done
convert /tmp/velquora-icon-{16,24,32,48,64,256}.png "$here/../app/VelquoraSSD.ico"
rm -f /tmp/velquora-icon-*.png

# Close button: a thin cross; hot and pushed states on a red round square.
close_button() {  # background cross output
  convert -size 32x32 xc:none -fill "$1" -draw "roundrectangle 0,0 31,31 6,6" \
    -stroke "$2" -strokewidth 2 -draw "line 11,11 21,21" -draw "line 21,11 11,21" "$3"
}
close_button none '#DCE6F5' "$img/close.png"
close_button '#E5484D' white "$img/close_hot.png"
close_button '#C9363B' white "$img/close_pushed.png"

# A drive for the list rows.
convert -size 36x36 xc:none \
  -fill '#64748B' -draw "roundrectangle 3,8 32,28 4,4" \
  -fill '#94A3B8' -draw "roundrectangle 3,8 32,24 4,4" \
  -fill '#22C55E' -draw "circle 27,20 27,18" \
  -fill '#E2E8F0' -draw "rectangle 7,12 20,14" "$img/drive.png"

# Page illustrations, 96 x 96.
padlock() {  # shackle-path body-colour output
  convert -size 96x96 xc:none \
    -fill none -stroke '#94A3B8' -strokewidth 9 -draw "$1" \
    -stroke none -fill "$2" -draw "roundrectangle 18,42 78,90 10,10" \
    -fill white -draw "circle 48,62 48,55" -draw "rectangle 45,62 51,76" "$3"
}
padlock "path 'M 30,44 L 30,30 C 30,6 66,6 66,30 L 66,44'" "$blue" "$img/lock_closed.png"
padlock "path 'M 30,44 L 30,18 C 30,-4 66,-4 66,18 L 66,26'" '#16A34A' "$img/lock_open.png"
convert -size 96x96 xc:none \
  -fill '#F59E0B' -draw "path 'M 48,8 L 92,86 L 4,86 Z'" \
  -fill white -draw "roundrectangle 44,32 52,64 3,3" -draw "circle 48,74 48,69" "$img/warning.png"
convert -size 96x96 xc:none \
  -fill '#CBD5E1' -draw "roundrectangle 10,30 86,70 8,8" \
  -fill '#E2E8F0' -draw "roundrectangle 10,30 86,62 8,8" \
  -fill '#94A3B8' -draw "rectangle 86,42 94,58" \
  -fill '#64748B' -draw "circle 26,50 26,46" "$img/drive_large.png"
convert -size 96x96 xc:none \
  -fill none -stroke "$blue" -strokewidth 8 -draw "arc 16,16 80,80 40,330" \
  -stroke none -fill "$blue" -draw "polygon 72,10 84,36 58,34" "$img/reset.png"

# Busy indication while a reset runs.
convert -size 48x48 xc:none -fill none -stroke '#DBEAFE' -strokewidth 6 -draw "circle 24,24 24,6" \
  -stroke "$blue" -draw "arc 6,6 42,42 270,30" "$img/busy.png"

# Buttons, drawn at their skin size (140 x 38) so they need no stretching.
button() {  # fill border output
  convert -size 140x38 xc:none -fill "$1" -stroke "$2" -strokewidth 1 \
    -draw "roundrectangle 0.5,0.5 139.5,37.5 6,6" "$3"
}
button "$blue" "$blue" "$img/btn_primary.png"
button "$blue_dark" "$blue_dark" "$img/btn_primary_hot.png"
button "$blue_deep" "$blue_deep" "$img/btn_primary_pushed.png"
button '#A5B4CC' '#A5B4CC' "$img/btn_primary_disabled.png"
button white '#CBD5E1' "$img/btn_secondary.png"
button '#F1F5F9' '#94A3B8' "$img/btn_secondary_hot.png"
button '#E2E8F0' '#94A3B8' "$img/btn_secondary_pushed.png"
button '#DC2626' '#DC2626' "$img/btn_danger.png"
button '#B91C1C' '#B91C1C' "$img/btn_danger_hot.png"
button '#991B1B' '#991B1B' "$img/btn_danger_pushed.png"
button '#E8A5A5' '#E8A5A5' "$img/btn_danger_disabled.png"

# A wide secondary button for the change/remove password actions (200 x 38).
wide_button() {
  convert -size 200x38 xc:none -fill "$1" -stroke "$2" -strokewidth 1 \
    -draw "roundrectangle 0.5,0.5 199.5,37.5 6,6" "$3"
}
wide_button white '#CBD5E1' "$img/btn_wide.png"
wide_button '#F1F5F9' '#94A3B8' "$img/btn_wide_hot.png"
wide_button '#E2E8F0' '#94A3B8' "$img/btn_wide_pushed.png"
wide_button "$blue" "$blue" "$img/btn_wide_primary.png"
wide_button "$blue_dark" "$blue_dark" "$img/btn_wide_primary_hot.png"
wide_button "$blue_deep" "$blue_deep" "$img/btn_wide_primary_pushed.png"

# Back button: the secondary button with a left arrow, for the reset page.
convert "$img/btn_secondary.png" -fill '#334155' -stroke '#334155' -strokewidth 3 \
  -draw "line 58,19 84,19" -draw "line 58,19 67,11" -draw "line 58,19 67,27" "$img/btn_back.png"
convert "$img/btn_secondary_hot.png" -fill '#0F172A' -stroke '#0F172A' -strokewidth 3 \
  -draw "line 58,19 84,19" -draw "line 58,19 67,11" -draw "line 58,19 67,27" "$img/btn_back_hot.png"
convert "$img/btn_secondary_pushed.png" -fill '#0F172A' -stroke '#0F172A' -strokewidth 3 \
  -draw "line 58,19 84,19" -draw "line 58,19 67,11" -draw "line 58,19 67,27" "$img/btn_back_pushed.png"

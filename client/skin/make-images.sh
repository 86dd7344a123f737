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

# Page illustrations, 96 x 96. Arcs are drawn as short lines: ImageMagick closes stroked
# paths and polylines.
padlock() {  # shackle-path body-colour output
  convert -size 96x96 xc:none \
    -fill none -stroke '#94A3B8' -strokewidth 9 -draw "$1" \
    -stroke none -fill "$2" -draw "roundrectangle 18,42 78,90 10,10" \
    -fill white -draw "circle 48,62 48,55" -draw "rectangle 45,62 51,76" "$3"
}
padlock "line 30,46 30.0,28.0 line 30.0,28.0 30.2,25.7 line 30.2,25.7 30.6,23.3 line 30.6,23.3 31.4,21.1 line 31.4,21.1 32.4,19.0 line 32.4,19.0 33.7,17.0 line 33.7,17.0 35.3,15.3 line 35.3,15.3 37.0,13.7 line 37.0,13.7 39.0,12.4 line 39.0,12.4 41.1,11.4 line 41.1,11.4 43.3,10.6 line 43.3,10.6 45.7,10.2 line 45.7,10.2 48.0,10.0 line 48.0,10.0 50.3,10.2 line 50.3,10.2 52.7,10.6 line 52.7,10.6 54.9,11.4 line 54.9,11.4 57.0,12.4 line 57.0,12.4 59.0,13.7 line 59.0,13.7 60.7,15.3 line 60.7,15.3 62.3,17.0 line 62.3,17.0 63.6,19.0 line 63.6,19.0 64.6,21.1 line 64.6,21.1 65.4,23.3 line 65.4,23.3 65.8,25.7 line 65.8,25.7 66.0,28.0 line 66.0,28.0 66,46" "$blue" "$img/lock_closed.png"
padlock "line 30,46 30.0,20.0 line 30.0,20.0 30.2,17.7 line 30.2,17.7 30.6,15.3 line 30.6,15.3 31.4,13.1 line 31.4,13.1 32.4,11.0 line 32.4,11.0 33.7,9.0 line 33.7,9.0 35.3,7.3 line 35.3,7.3 37.0,5.7 line 37.0,5.7 39.0,4.4 line 39.0,4.4 41.1,3.4 line 41.1,3.4 43.3,2.6 line 43.3,2.6 45.7,2.2 line 45.7,2.2 48.0,2.0 line 48.0,2.0 50.3,2.2 line 50.3,2.2 52.7,2.6 line 52.7,2.6 54.9,3.4 line 54.9,3.4 57.0,4.4 line 57.0,4.4 59.0,5.7 line 59.0,5.7 60.7,7.3 line 60.7,7.3 62.3,9.0 line 62.3,9.0 63.6,11.0 line 63.6,11.0 64.6,13.1 line 64.6,13.1 65.4,15.3 line 65.4,15.3 65.8,17.7 line 65.8,17.7 66.0,20.0 line 66.0,20.0 66,26" '#16A34A' "$img/lock_open.png"
convert -size 96x96 xc:none \
  -fill '#F59E0B' -draw "path 'M 48,8 L 92,86 L 4,86 Z'" \
  -fill white -draw "roundrectangle 44,32 52,64 3,3" -draw "circle 48,74 48,69" "$img/warning.png"
convert -size 96x96 xc:none \
  -fill '#CBD5E1' -draw "roundrectangle 10,30 86,70 8,8" \
  -fill '#E2E8F0' -draw "roundrectangle 10,30 86,62 8,8" \
  -fill '#94A3B8' -draw "rectangle 86,42 94,58" \
  -fill '#64748B' -draw "circle 26,50 26,46" "$img/drive_large.png"
convert -size 96x96 xc:none \
  -fill none -stroke "$blue" -strokewidth 8 -draw "line 72.2,34.0 74.0,37.6 line 74.0,37.6 75.2,41.5 line 75.2,41.5 75.9,45.4 line 75.9,45.4 76.0,49.5 line 76.0,49.5 75.5,53.5 line 75.5,53.5 74.4,57.3 line 74.4,57.3 72.8,61.0 line 72.8,61.0 70.7,64.5 line 70.7,64.5 68.1,67.5 line 68.1,67.5 65.0,70.2 line 65.0,70.2 61.7,72.4 line 61.7,72.4 58.0,74.1 line 58.0,74.1 54.2,75.3 line 54.2,75.3 50.2,75.9 line 50.2,75.9 46.2,75.9 line 46.2,75.9 42.2,75.4 line 42.2,75.4 38.3,74.3 line 38.3,74.3 34.6,72.6 line 34.6,72.6 31.2,70.4 line 31.2,70.4 28.2,67.8 line 28.2,67.8 25.6,64.8 line 25.6,64.8 23.4,61.4 line 23.4,61.4 21.7,57.7 line 21.7,57.7 20.6,53.8 line 20.6,53.8 20.1,49.8 line 20.1,49.8 20.1,45.8 line 20.1,45.8 20.7,41.8 line 20.7,41.8 21.9,38.0 line 21.9,38.0 23.6,34.3 line 23.6,34.3 25.8,31.0 line 25.8,31.0 28.5,27.9 line 28.5,27.9 31.5,25.3 line 31.5,25.3 35.0,23.2 line 35.0,23.2 38.7,21.6 line 38.7,21.6 42.5,20.5 line 42.5,20.5 46.5,20.0 line 46.5,20.0 50.6,20.1 line 50.6,20.1 54.5,20.8 line 54.5,20.8 58.4,22.0 line 58.4,22.0 62.0,23.8" \
  -stroke none -fill "$blue" -draw "polygon 72,10 84,36 58,34" "$img/reset.png"

# Busy indication while a reset runs.
convert -size 48x48 xc:none -fill none -stroke '#DBEAFE' -strokewidth 6 -draw "circle 24,24 24,6" \
  -stroke "$blue" -draw "line 24.0,6.0 25.6,6.1 line 25.6,6.1 27.1,6.3 line 27.1,6.3 28.7,6.6 line 28.7,6.6 30.2,7.1 line 30.2,7.1 31.6,7.7 line 31.6,7.7 33.0,8.4 line 33.0,8.4 34.3,9.3 line 34.3,9.3 35.6,10.2 line 35.6,10.2 36.7,11.3 line 36.7,11.3 37.8,12.4 line 37.8,12.4 38.7,13.7 line 38.7,13.7 39.6,15.0 line 39.6,15.0 40.3,16.4 line 40.3,16.4 40.9,17.8 line 40.9,17.8 41.4,19.3 line 41.4,19.3 41.7,20.9 line 41.7,20.9 41.9,22.4 line 41.9,22.4 42.0,24.0 line 42.0,24.0 41.9,25.6 line 41.9,25.6 41.7,27.1 line 41.7,27.1 41.4,28.7 line 41.4,28.7 40.9,30.2 line 40.9,30.2 40.3,31.6 line 40.3,31.6 39.6,33.0" "$img/busy.png"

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

# Back button: the secondary button with a left arrow, for the reset page.
convert "$img/btn_secondary.png" -fill '#334155' -stroke '#334155' -strokewidth 3 \
  -draw "line 58,19 84,19" -draw "line 58,19 67,11" -draw "line 58,19 67,27" "$img/btn_back.png"
convert "$img/btn_secondary_hot.png" -fill '#0F172A' -stroke '#0F172A' -strokewidth 3 \
  -draw "line 58,19 84,19" -draw "line 58,19 67,11" -draw "line 58,19 67,27" "$img/btn_back_hot.png"
convert "$img/btn_secondary_pushed.png" -fill '#0F172A' -stroke '#0F172A' -strokewidth 3 \
  -draw "line 58,19 84,19" -draw "line 58,19 67,11" -draw "line 58,19 67,27" "$img/btn_back_pushed.png"

# ImageMagick writes the drawings with 16 bits per channel; the toolkit's own PNG decoder reads
# 8 bits per channel, and the window shows 8 bits per channel anyway.
python3 "$here/reduce-png-depth.py" "$img"/*.png

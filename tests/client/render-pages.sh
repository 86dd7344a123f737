#!/usr/bin/env bash
# Renders every page of the client's window in each of its seven languages to PNG files in
# <build>/screenshots/client/ for review, and checks that every picture was made and shows more
# than a blank area. Usage: render-pages.sh BUILD_DIR PAGE_SHOTS_EXE
set -euo pipefail
build=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
out="$build/screenshots/client"
raw="$out/raw"
rm -rf "$raw"
mkdir -p "$raw"
export VELQUORA_BUILD_DIR=$build

if ! fc-list | grep -qi "wenquanyi\|noto sans cjk\|droid sans fallback"; then
  echo "render-pages: no CJK font installed: Chinese and Japanese pages would show boxes" >&2
  exit 1
fi

windows_raw="Z:$(echo "$raw" | tr '/' '\\')"
failed=0
for entry in English:en_US Chinese:zh_CN Japanese:ja_JP German:de_DE French:fr_FR Spanish:es_CO Italian:it_IT; do
  name=${entry%%:*}
  locale=${entry##*:}
  if ! LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" bash "$here/run-with-volumes.sh" "$program" "$windows_raw" "$name"; then
    echo "render-pages: rendering $name failed" >&2
    failed=1
  fi
done

expected=0
for bmp in "$raw"/*.bmp; do
  [[ -e $bmp ]] || continue
  png="$out/$(basename "${bmp%.bmp}").png"
  convert "$bmp" "$png"
  colours=$(identify -format '%k' "$png")
  if (( colours < 16 )); then
    echo "render-pages: $png looks blank ($colours colours)" >&2
    failed=1
  fi
  expected=$((expected + 1))
done
rm -rf "$raw"
if (( expected != 7 * 11 )); then
  echo "render-pages: $expected pictures instead of $((7 * 11))" >&2
  failed=1
fi
echo "render-pages: $expected pictures in $out"
exit $failed

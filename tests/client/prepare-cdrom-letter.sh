#!/usr/bin/env bash
# Prepares a prefix before the wineserver its tests run under starts: the letter given leads to an
# empty folder of the prefix and is marked as a CD-ROM drive, as a drive's CD unit presents its
# volume (Wine reads the mark when its wineserver starts).
# Usage: prepare-cdrom-letter.sh LETTER   (WINEPREFIX set)
set -euo pipefail
letter=${1:?a drive letter}
letter=${letter,,}
wine64=${WINE64:-/usr/lib/wine/wine64}
folder="${WINEPREFIX:?}/drive_c/cdrom-$letter"
mkdir -p "$folder"
ln -sfn "$folder" "$WINEPREFIX/dosdevices/$letter:"
"$wine64" reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /t REG_SZ /d cdrom /f >/dev/null

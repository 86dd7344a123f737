#!/usr/bin/env bash
# Prepares a prefix for the stories, before the wineserver they run under starts: the story
# drive is defined (detached, no password) in the machine's emulator state with its disk on E:
# and its CD unit on X:, both letters are mapped to the drive's volume folders, and X: is marked
# as a CD-ROM drive (Wine reads that mark when its wineserver starts).
# Environment: WINEPREFIX, VELQUORA_BUILD_DIR, VELQUORA_SOURCE_DIR, VELQUORA_STORY_DRIVE (serial).
set -euo pipefail
bin="${VELQUORA_BUILD_DIR:?}/bin"
serial=${VELQUORA_STORY_DRIVE:?}
wine64=${WINE64:-/usr/lib/wine/wine64}

"$wine64" "$bin/bridgesim.exe" remove "$serial" >/dev/null 2>&1 || true
"$wine64" "$bin/bridgesim.exe" add "$serial" --disk-letter E --cd-letter X
bash "${VELQUORA_SOURCE_DIR:?}/scripts/map-drive-letters.sh" --quiet "$WINEPREFIX"

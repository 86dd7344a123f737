#!/usr/bin/env bash
# Maps the drive letters of the JMUsbDll emulator's drives to their volume folders in a Wine
# prefix: every defined drive's disk letter links to .../drives/SERIAL/disk and its CD-ROM letter
# to .../drives/SERIAL/cd in $PREFIX/dosdevices, and the CD-ROM letters are marked as CD-ROM
# drives in the registry (HKLM\Software\Wine\Drives "f:"="cdrom").
# Each letter also gets a device link beside it ("e::" beside "e:") to a plain image file of the
# unit, .../drives/SERIAL/disk.volume or cd.volume (made empty when missing): Wine opens a
# volume (\\.\E:) only through such a device, which is what a program that locks, flushes and
# dismounts a volume needs. --unmap removes the device links with the letters.
#
# Usage: scripts/map-drive-letters.sh [--state-dir DIR] [--restart] [--no-cdrom] [--unmap] [--quiet] [PREFIX]
#   PREFIX        the Wine prefix (default: $WINEPREFIX)
#   --state-dir   the emulator's state folder, a Unix or a Windows path (default:
#                 $JMBRIDGE_STATE_DIR, else C:\ProgramData\JMBridgeSim of the prefix)
#   --restart     restart the prefix's wineserver afterwards (this ends every program running in
#                 the prefix). Wine reads the CD-ROM marks and the volume labels (the file
#                 .windows-label of a volume folder) only when its wineserver starts: without a
#                 restart the letters lead to the folders at once, but they are reported as CD-ROM
#                 drives, and with their labels, only after the next start of the wineserver.
#   --no-cdrom    do not touch the registry
#   --unmap       remove the links (and CD-ROM marks) of the drives instead
#   --quiet       print errors only
set -euo pipefail

wine64=${WINE64:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
state_dir=${JMBRIDGE_STATE_DIR:-}
restart=0
cdrom=1
unmap=0
prefix=${WINEPREFIX:-}

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; }

while [[ $# -gt 0 ]]; do
  case $1 in
    --state-dir) [[ $# -ge 2 ]] || { usage >&2; exit 2; }; state_dir=$2; shift 2 ;;
    --restart) restart=1; shift ;;
    --no-cdrom) cdrom=0; shift ;;
    --unmap) unmap=1; shift ;;
    --quiet) exec >/dev/null; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "map-drive-letters: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) prefix=$1; shift ;;
  esac
done

if [[ -z $prefix || ! -d $prefix/dosdevices ]]; then
  echo "map-drive-letters: no Wine prefix (give PREFIX or set WINEPREFIX): '${prefix}'" >&2
  exit 2
fi
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}

# A Windows path (C:\..., with backslashes) is converted; a Unix path is taken as it is.
if [[ -z $state_dir ]]; then
  state_dir="$prefix/drive_c/ProgramData/JMBridgeSim"
elif [[ $state_dir == *\\* || $state_dir == [A-Za-z]:* ]]; then
  state_dir=$("$wine64" winepath -u "$state_dir" 2>/dev/null | tr -d '\r')
fi
state_dir=$(readlink -f "${state_dir%/}" || echo "${state_dir%/}")
state_file="$state_dir/state.txt"
if [[ ! -f $state_file ]]; then
  echo "map-drive-letters: no emulator state in $state_dir (add a drive with bridgesim first)" >&2
  exit 1
fi

# One line per drive: serial, disk letter, CD letter ("-" for none).
drives=$(awk '
  $1 == "drive" { serial = $2; disk = "-"; cd = "-" }
  $1 == "disk-letter" { disk = $2 }
  $1 == "cd-letter" { cd = $2 }
  $1 == "end" && serial != "" { print serial, disk, cd; serial = "" }
' "$state_file")

cdrom_letters=()
while read -r serial disk cd; do
  [[ -n ${serial:-} ]] || continue
  for unit in disk cd; do
    letter=${!unit}
    [[ $letter != "-" ]] || continue
    link="$prefix/dosdevices/${letter,,}:"
    device="$prefix/dosdevices/${letter,,}::"
    image="$state_dir/drives/$serial/$unit.volume"
    if [[ $unmap == 1 ]]; then
      rm -f "$link" "$device"
      echo "unmapped ${letter}: ($serial $unit)"
    else
      ln -sfn "$state_dir/drives/$serial/$unit" "$link"
      echo "mapped ${letter}: -> $state_dir/drives/$serial/$unit"
      # The image is the script's own plain file inside the state folder: a link or anything
      # else found under its name is never adopted as a volume's device.
      if [[ -L $image || ( -e $image && ! -f $image ) ]]; then
        echo "map-drive-letters: $image is not a plain file; ${letter}: gets no volume device" >&2
      else
        if [[ -d $state_dir/drives/$serial && ! -e $image ]]; then
          ( set -o noclobber; : > "$image" ) 2>/dev/null || true
        fi
        if [[ -f $image && ! -L $image ]]; then
          ln -sfn "$image" "$device"
          echo "mapped ${letter}:: -> $image"
        fi
      fi
    fi
    [[ $unit == disk ]] || cdrom_letters+=("${letter,,}:")
  done
done <<< "$drives"

if [[ $cdrom == 1 ]]; then
  for letter in "${cdrom_letters[@]}"; do
    if [[ $unmap == 1 ]]; then
      "$wine64" reg delete 'HKLM\Software\Wine\Drives' /v "$letter" /f >/dev/null 2>&1 || true
    else
      "$wine64" reg add 'HKLM\Software\Wine\Drives' /v "$letter" /t REG_SZ /d cdrom /f >/dev/null 2>&1
      echo "marked ${letter} as CD-ROM"
    fi
  done
fi

if [[ $restart == 1 ]]; then
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  echo "restarted the wineserver of $prefix"
elif [[ $cdrom == 1 && ${#cdrom_letters[@]} -gt 0 && $unmap == 0 ]]; then
  echo "note: the CD-ROM marks take effect when the wineserver of $prefix next starts (use --restart)"
fi

#!/usr/bin/env bash
# The import rule for every shipped program, in each built form: a static import is looked up in
# the program's own folder first unless the library is a KnownDLL, so the programs (which run
# elevated or as LocalSystem) import KnownDLLs only, plus comctl32 when the program's manifest
# takes it from the side-by-side store. Everything else is bound from System32 at run time.
# Usage: check-imports.sh OBJDUMP BIN_FOLDER [BIN_FOLDER...]
set -uo pipefail
objdump=$1
shift

here=$(cd "$(dirname "$0")" && pwd)
known_dlls=" $(grep -v '^#' "$here/../../scripts/release/known-dlls.txt" | tr '\n' ' ') "
programs="VelquoraSSD.exe VelquoraSSDServer.exe VelquoraSSD_Clear.exe VelquoraSSDLauncher.exe JMUsbDll.dll bridgesim.exe"

failures=0
for folder in "$@"; do
  if [[ ! -d $folder ]]; then
    echo "FAIL: $folder is missing: build that form first (scripts/build.sh all)"
    failures=$((failures + 1))
    continue
  fi
  for program in $programs; do
    file="$folder/$program"
    if [[ ! -f $file ]]; then
      echo "FAIL: $file is missing"
      failures=$((failures + 1))
      continue
    fi
    if ! imports=$("$objdump" -p "$file" | awk '/DLL Name:/ {print tolower($3)}'); then
      echo "FAIL: $objdump cannot read $file"
      failures=$((failures + 1))
      continue
    fi
    if [[ -z $imports ]]; then
      echo "FAIL: $file shows no import table"
      failures=$((failures + 1))
      continue
    fi
    for dll in $imports; do
      base=${dll%.dll}
      if [[ $known_dlls == *" $base "* ]]; then
        continue
      fi
      if [[ $base == comctl32 ]] && grep -aq 'Microsoft.Windows.Common-Controls' "$file"; then
        continue
      fi
      echo "FAIL: $file imports $dll, which is no KnownDLL: bind it from System32 at run time"
      failures=$((failures + 1))
    done
    echo "checked $file: $(echo $imports | tr '\n' ' ')"
  done
done
if ((failures > 0)); then
  echo "$failures import rule violation(s)"
  exit 1
fi
echo "every program imports KnownDLLs only"

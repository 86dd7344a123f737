#!/usr/bin/env bash
# Installs what building and testing the suite needs on a fresh Debian machine.
# Safe to run again: it only installs packages that are missing.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine wine64
  xvfb x11-utils xdotool imagemagick
  zip python3-pefile
  googletest locales libstb-dev nlohmann-json3-dev
  fonts-wqy-microhei fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes the UI language and the ANSI code page from LANG, which needs the locale generated.
wanted_locales=(en_US zh_CN zh_TW ja_JP de_DE fr_FR es_CO it_IT)
available=$(locale -a 2>/dev/null || true)
regenerate=0
for name in "${wanted_locales[@]}"; do
  if ! grep -qi "^${name}.utf-\?8$" <<<"$available"; then
    regenerate=1
    "${sudo_cmd[@]}" sed -i "s/^# *${name}.UTF-8 UTF-8/${name}.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^${name}.UTF-8 UTF-8" /etc/locale.gen || echo "${name}.UTF-8 UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
done
if ((regenerate)); then
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

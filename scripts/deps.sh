#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing; with
# package names, those instead (scripts/windows.sh names its own).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev
          libgl-dev zlib1g-dev libgtest-dev qt6-translations-l10n lintian
          clang libclang-rt-14-dev dpkg-dev python3-serial chromium
          ser2net)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

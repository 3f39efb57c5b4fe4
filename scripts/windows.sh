#!/usr/bin/env bash
# The Windows programs, built on Linux: installs what is missing, unpacks Qt
# for MinGW into the build folder, builds nm40.exe, nm40-cli.exe and
# nm40-sim.exe with their language files and guide, and makes the portable
# zip and the installer (nm40-setup-VERSION.exe) in build-win/.
# Usage: scripts/windows.sh [--test]   (--test: also the tests under Wine)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=build-win
packages=(cmake ninja-build g++ zlib1g-dev qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix
          libz-mingw-w64-dev googletest wine64 nsis zip xvfb xauth xdotool)
scripts/deps.sh "${packages[@]}"

mkdir -p "$dir"
if [ ! -f "$dir/qt6-mingw64/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  # Qt for MinGW: NM40_QT_MINGW_ARCHIVE, else the team's shared toolchains.
  qt_archive=${NM40_QT_MINGW_ARCHIVE:-}
  for candidate in "$root/../shared/toolchains" /work/shared/toolchains; do
    [ -z "$qt_archive" ] && [ -f "$candidate/qt6-mingw64-6.4.2.tar.xz" ] && qt_archive=$candidate/qt6-mingw64-6.4.2.tar.xz
  done
  if [ -z "$qt_archive" ]; then
    echo "scripts/windows.sh: Qt for MinGW not found: set NM40_QT_MINGW_ARCHIVE to qt6-mingw64-6.4.2.tar.xz" >&2
    exit 3
  fi
  echo "Unpacking $qt_archive"
  tar -C "$dir" -xJf "$qt_archive"
fi
tests=OFF
[ "${1:-}" = "--test" ] && tests=ON
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64.cmake" \
  -DNM40_QT_MINGW="$root/$dir/qt6-mingw64" -DCMAKE_PREFIX_PATH="$root/$dir/qt6-mingw64" \
  -DCMAKE_BUILD_TYPE=Release -DNM40_BUILD_TESTS=$tests >/dev/null
cmake --build "$dir" -- -j2

# The program folder as installed, the portable zip of it and the installer.
version=$(sed -n 's/^project(nm40 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$root/$dir/stage/nm40-$version
rm -rf "$root/$dir/stage"
cmake --install "$dir" --prefix "$stage" --strip >/dev/null
zip=$dir/nm40-$version-win64.zip
rm -f "$zip"
(cd "$dir/stage" && zip -qr9 "$root/$zip" "nm40-$version")
# What the uninstaller removes: exactly the installed files and folders.
list=$dir/uninstall-list.nsh
(cd "$stage" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|Delete "$INSTDIR\\&"|'
 cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|RMDir "$INSTDIR\\&"|') > "$list"
setup=$dir/nm40-setup-$version.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$root/$setup" \
  -DUNINSTALL_LIST="$root/$list" packaging/windows/installer.nsi
echo "== $zip"
echo "== $setup"
if [ "$tests" = ON ]; then
  # One Wine prefix for the tests, made before they run side by side.
  WINEPREFIX=$root/$dir/wine WINEDEBUG=-all wineboot -i >/dev/null 2>&1
  ctest --test-dir "$dir" --output-on-failure -j2
fi

#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, with the Qt libraries and
# the compiler's runtime on its path: the Windows build's emulator, through
# which CTest runs its tests. NM40_WIN_BUILD is the Windows build folder: by
# default the one the program lies in (its bin/).
set -euo pipefail
build="${NM40_WIN_BUILD:-$(cd "$(dirname "$1")/.." && pwd)}"
export WINEPREFIX="${WINEPREFIX:-$build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
pthread="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")"
# Wine's drive Z: is the Linux root.
windows() { local p; p="$(realpath -m "$1")"; echo "Z:${p//\//\\}"; }
export WINEPATH="$(windows "$build/qt6-mingw64/bin");$(windows "$runtime");$(windows "$pthread")"
export QT_PLUGIN_PATH="$(windows "$build/qt6-mingw64/plugins")"
# The programs the tests start, named as Windows names them.
for name in NM40_APP NM40_CLI NM40_SIM; do
  if [ -n "${!name:-}" ] && [ "${!name:0:1}" = / ]; then export "$name=$(windows "${!name}")"; fi
done
exec wine "$@"

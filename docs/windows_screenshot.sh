#!/usr/bin/env bash
# The Windows program's main window under Wine on a virtual X server, with
# its virtual controller's configuration read: docs/windows-main.png. Needs
# the Windows build (scripts/windows.sh), xvfb, xdotool and imagemagick.
# Usage: docs/windows_screenshot.sh [WINDOWS_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-win}" && pwd)
program=$(ls -d "$build"/stage/nm40-*/nm40.exe | head -1)
export WINEPREFIX=${WINEPREFIX:-$build/wine-screenshot} WINEDEBUG=-all
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
# Russian, as the program starts on a new machine.
wine "$program" --demo &
win=$(xdotool search --sync --onlyvisible --name "Viviri M-40" | head -1)
dialog=$(xdotool search --sync --onlyvisible --name "COM" | head -1)
sleep 1
# The port dialog, opened by itself shortly after start, offers the virtual
# controller: its open button lies at the dialog's foot.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 28)) click 1
sleep 2
# "Read configuration", below the grid: the grid as in use.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 70)) $((Y + 428)) click 1
sleep 2
xdotool mousemove 1000 740
sleep 0.5
import -window "$win" docs/windows-main.png
echo "docs/windows-main.png"

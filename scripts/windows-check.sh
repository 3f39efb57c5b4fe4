#!/usr/bin/env bash
# The Windows build (scripts/windows.sh --test) checked against the Linux one
# under Wine: nm40-cli.exe on a COM port that is a pseudo-terminal served by
# the Linux nm40-sim gives the same output and the same files as the Linux
# nm40-cli on its own controller; a port unplugged mid-run is told; the
# installer installs silently and its nm40-cli.exe answers; the window
# starts on a virtual X server.
# Usage: scripts/windows-check.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=$(cd "${1:-build}" && pwd)
win=$(cd "${2:-build-win}" && pwd)
version=$(sed -n 's/^project(nm40 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
passed=0 failed=0
check() { # name, then the command that must succeed
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
}
# A fresh virtual controller on a pseudo-terminal; its path in $device.
start_sim() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  "$linux/bin/nm40-sim" --baud 115200 "$@" > "$work/sim.out" &
  sim_pid=$!
  for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
  device=$(head -1 "$work/sim.out")
}
cli_linux() { "$linux/bin/nm40-cli" --data-dir "$work/lin" --port "$device" --baud 115200 "$@"; }
cli_windows() {
  scripts/wine-com.sh COM5 "$device" "$WINEPREFIX" >/dev/null
  NM40_WIN_BUILD=$win scripts/wine-run.sh "$win/bin/nm40-cli.exe" --data-dir 'Z:'"${work//\//\\}"'\win' --port COM5 --baud 115200 "$@"
}
mkdir -p "$work/lin" "$work/win"
# Each command on both systems against a controller just started: standard
# output and the files written are the same bytes.
same_run() { # name, arguments...
  local name=$1; shift
  start_sim; cli_linux "$@" > "$work/lin.out" 2>"$work/lin.err"; local lin=$?
  start_sim; cli_windows "$@" > "$work/win.out" 2>"$work/win.err"; local w=$?
  check "$name: exit status ($lin)" test "$lin" = "$w"
  # The exchange log's lines begin with the time of day.
  sed -Ei 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} //' "$work/lin.out" "$work/win.out"
  check "$name: standard output" cmp -s "$work/lin.out" "$work/win.out"
}
set +e
same_run read-config read-config
same_run read-params read-params --side 1
same_run send send "01 30 30 41 02 30 30 30 30 31 32 30 30 30 30 30 30 30 30 30 30 03 00"
start_sim; cli_linux save-image "$work/lin/image.conf" >/dev/null 2>&1
start_sim; cli_windows save-image 'Z:'"${work//\//\\}"'\win\образ.conf' >/dev/null 2>&1
check "save-image: the same file (a Cyrillic name on Windows)" cmp -s "$work/lin/image.conf" "$work/win/образ.conf"
start_sim; cli_linux restore-image "$work/lin/image.conf" --password 1234 > "$work/lin.out" 2>/dev/null; lin=$?
start_sim; cli_windows restore-image 'Z:'"${work//\//\\}"'\win\образ.conf' --password 1234 > "$work/win.out" 2>/dev/null; w=$?
check "restore-image: exit status ($lin)" test "$lin" = "$w"
check "restore-image: standard output" cmp -s "$work/lin.out" "$work/win.out"
# The port from the settings the window keeps in the registry.
start_sim
scripts/wine-com.sh COM5 "$device" "$WINEPREFIX" >/dev/null
wine reg add 'HKCU\Software\Zarod\NM-40\ComPort' /v Port /t REG_SZ /d COM5 /f >/dev/null
wine reg add 'HKCU\Software\Zarod\NM-40\ComPort' /v BaudRate /t REG_SZ /d 115200 /f >/dev/null
NM40_WIN_BUILD=$win scripts/wine-run.sh "$win/bin/nm40-cli.exe" -v read-config > "$work/win.out" 2> "$work/win.err"
check "registry: the stored port is used" grep -q "port COM5, 115200 baud" "$work/win.err"
check "registry: the settings' place is named" grep -q 'HKEY_CURRENT_USER\\Software\\Zarod\\NM-40' "$work/win.err"
wine reg delete 'HKCU\Software\Zarod' /f >/dev/null 2>&1
# The Win32 port's own tests on that line.
start_sim
scripts/wine-com.sh COM5 "$device" "$WINEPREFIX" >/dev/null
# (Qt's tests under Wine say nothing on a pipe: their report goes to a file.)
win_test() { # program, then its environment
  local program=$1; shift
  env "$@" NM40_WIN_BUILD="$win" scripts/wine-run.sh "$win/bin/$program.exe" -o "Z:${work//\//\\}\\$program.txt,txt"
  local status=$?
  grep -E "^(FAIL|Totals)" "$work/$program.txt" | sed "s/^/  $program: /"
  return $status
}
check "test_win_serial_port on COM5" win_test test_win_serial_port NM40_TEST_COM=COM5
# The Winsock port against the Linux controller's raw TCP line.
"$linux/bin/nm40-sim" --listen 127.0.0.1:0 > "$work/listen.out" & listen_pid=$!
for _ in $(seq 50); do grep -q '^tcp://' "$work/listen.out" 2>/dev/null && break; sleep 0.1; done
address=$(sed -n 's|^tcp://||p' "$work/listen.out")
check "test_win_network_port against the Linux nm40-sim" win_test test_win_network_port NM40_TEST_TCP="$address"
kill "$listen_pid" 2>/dev/null
# Unplugged: the controller's line goes away in the middle of a long read
# (once the tool has begun on the sides' parameters).
start_sim --delay 30
rm -f "$work/cut.err"
( for _ in $(seq 300); do grep -q "параметров сторон" "$work/cut.err" 2>/dev/null && break; sleep 0.1; done; kill "$sim_pid" ) &
cli_windows save-image 'Z:'"${work//\//\\}"'\win\cut.conf' > /dev/null 2> "$work/cut.err"; w=$?
check "unplugged: a failure exit status ($w)" test "$w" -ne 0
check "unplugged: the port is named" grep -q "COM5" "$work/cut.err"
check "unplugged: no image written" test ! -e "$work/win/cut.conf"
sim_pid=""
# The Windows virtual controller (raw TCP only) answers the Linux tool as
# the Linux one does.
NM40_WIN_BUILD=$win scripts/wine-run.sh "$win/bin/nm40-sim.exe" --listen 127.0.0.1:0 > "$work/winsim.out" 2>/dev/null &
winsim=$!
for _ in $(seq 300); do grep -q '^tcp://' "$work/winsim.out" 2>/dev/null && break; sleep 0.1; done
winsim_port=$(sed -n 's|\r||; s|^tcp://||p' "$work/winsim.out" | tr -d '\r')
"$linux/bin/nm40-cli" --data-dir "$work/lin" --port "tcp://$winsim_port" read-config > "$work/win.out" 2>/dev/null
start_sim; cli_linux read-config > "$work/lin.out" 2>/dev/null
check "nm40-sim.exe --listen: read-config as from the Linux controller" cmp -s "$work/lin.out" "$work/win.out"
kill "$winsim" 2>/dev/null; wineserver -k 2>/dev/null; sleep 1
# The installer, silently, for the current user; then its command line.
setup=$win/nm40-setup-$version.exe
wine "$setup" /S /CurrentUser; wineserver -w
installed=$(find "$WINEPREFIX/drive_c/users" -path "*Zarod/NM-40/nm40-cli.exe" | head -1)
check "installer: nm40-cli.exe installed" test -n "$installed"
check "installer: the installed nm40-cli.exe answers" sh -c "wine '$installed' --version | grep -q 'nm40-cli $version'"
check "installer: a Start-menu entry" sh -c "find '$WINEPREFIX/drive_c/users' -name 'NM-40.lnk' | grep -q ."
# Its uninstaller leaves a file of the engineer's own and takes the rest.
folder=$(dirname "$installed")
echo "[T]" > "$folder/ParamTemplates.ini"
wine "$folder/uninstall.exe" /S /CurrentUser; wineserver -w; sleep 1
check "uninstaller: the programs gone" test ! -e "$installed"
check "uninstaller: the engineer's file kept" test -f "$folder/ParamTemplates.ini"
check "uninstaller: its registry entry gone" sh -c "! wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zarod NM-40' >/dev/null 2>&1"
# For every user of the machine: under Program Files.
wine "$setup" /S /AllUsers; wineserver -w
check "installer: for all users under Program Files" test -f "$WINEPREFIX/drive_c/Program Files/Zarod/NM-40/nm40-cli.exe"
# The window starts under Wine on a virtual X server and shows its page.
display=:$((80 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp & xvfb=$!
sleep 1
DISPLAY=$display NM40_WIN_BUILD=$win scripts/wine-run.sh "$win/bin/nm40.exe" --demo >/dev/null 2>&1 &
check "window: shown under Wine" sh -c "DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --name 'Viviri M-40' >/dev/null"
wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null
set -e
echo "Windows checks under Wine: $passed passed, $failed failed"
test "$failed" -eq 0

#!/usr/bin/env bash
# Captures the questions the window asks when it is closed: with changes not
# yet written (two hoses switched off in the grid, one parameter edited with
# deferred write; started with --demo), and during a write (write all to
# nm40-sim answering slowly on a pseudo-terminal), in Russian and in
# English, under a virtual X server. Without a window manager the close
# request is sent as one would send it (WM_DELETE_WINDOW) by a few lines of
# Python over libX11. Needs xvfb, xdotool, imagemagick and python3.
# Usage: docs/close_question.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs
run_one() {
    # $3, $4: where the parameters tab and the deferred write box lie
    local lang=$1 tag=$2 tab=$3 lazy=$4
    local cfg
    cfg=$(mktemp -d)
    mkdir -p "$cfg/Zarod"
    printf '[General]\nLanguage=%s\n' "$lang" > "$cfg/Zarod/NM-40.conf"
    XDG_CONFIG_HOME=$cfg "$build/bin/nm40" --demo --data-dir "$build/bin" &
    local pid=$!
    sleep 2
    local win dialog height
    win=$(xdotool search --sync --onlyvisible --classname nm40 | head -1)
    # The port dialog opens by itself: DEMO is opened with its button.
    dialog=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    height=$(xdotool getwindowgeometry --shell "$dialog" | sed -n 's/^HEIGHT=//p')
    xdotool mousemove --window "$dialog" 100 $((height - 20)) click 1
    sleep 1
    # Read the configuration, then switch off hoses 1 and 2 of side 1 by
    # their check boxes.
    xdotool mousemove --window "$win" 85 426 click 1
    sleep 1.5
    xdotool mousemove --window "$win" 147 132 click 1
    sleep 0.3
    xdotool mousemove --window "$win" 211 132 click 1
    sleep 0.3
    # Deferred write on, then the first parameter edited in its value cell
    # (a right click opens the editor) and committed with Enter.
    xdotool mousemove --window "$win" "$tab" 74 click 1
    sleep 0.5
    xdotool mousemove --window "$win" "$lazy" 457 click 1
    sleep 0.3
    xdotool mousemove --window "$win" 658 121 click 3
    sleep 0.5
    xdotool key ctrl+a type "1,5"
    xdotool key Return
    sleep 0.5
    # File › Exit, the last item of the first menu.
    xdotool mousemove --window "$win" 18 8 click 1
    sleep 0.5
    xdotool key Up Return
    sleep 1
    local box
    box=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    xdotool mousemove --window "$box" 5 5
    sleep 0.3
    import -window "$box" "$out/close-unwritten-$tag.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$cfg"
}
# Sends the close request of the window manager to a window.
close_window() {
    python3 - "$1" <<'PYEOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.display = display
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
x.XFlush(display)
PYEOF
}
run_writing() {
    # $3, $4, $5: the parameters tab, the deferred write box, "Write all"
    local lang=$1 tag=$2 tab=$3 lazy=$4 writeall=$5
    local cfg sim simpid pty
    # Each answer comes 0.4 s late: write all runs for seconds.
    sim=$(mktemp)
    "$build/bin/nm40-sim" --delay 400 > "$sim" 2>/dev/null &
    simpid=$!
    sleep 1
    pty=$(head -1 "$sim")
    cfg=$(mktemp -d)
    mkdir -p "$cfg/Zarod"
    printf '[General]\nLanguage=%s\n\n[ComPort]\nPort=%s\n' "$lang" "$pty" > "$cfg/Zarod/NM-40.conf"
    XDG_CONFIG_HOME=$cfg "$build/bin/nm40" --data-dir "$build/bin" >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    local win dialog height box
    win=$(xdotool search --sync --onlyvisible --classname nm40 | head -1)
    dialog=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    height=$(xdotool getwindowgeometry --shell "$dialog" | sed -n 's/^HEIGHT=//p')
    xdotool mousemove --window "$dialog" 100 $((height - 20)) click 1
    sleep 1
    # Three parameters edited with deferred write (rows 1, 2 and 13).
    xdotool mousemove --window "$win" "$tab" 74 click 1
    sleep 0.5
    xdotool mousemove --window "$win" "$lazy" 457 click 1
    sleep 0.3
    local row
    for row in "123 1,5" "141 0,5" "339 30"; do
        set -- $row
        xdotool mousemove --window "$win" 658 "$1" click 3
        sleep 0.4
        xdotool key ctrl+a type "$2"
        xdotool key Return
        sleep 0.4
    done
    # "Write all", its question answered Yes, the password typed.
    xdotool mousemove --window "$win" "$writeall" 457 click 1
    sleep 1
    box=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    xdotool mousemove --window "$box" 5 5 key Return
    sleep 1
    box=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    xdotool mousemove --window "$box" 5 5 type 1234
    xdotool key Return
    sleep 0.6
    # Closed while the write runs.
    close_window "$win"
    sleep 1
    box=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    xdotool mousemove --window "$box" 5 5
    sleep 0.3
    import -window "$box" "$out/close-writing-$tag.png"
    kill -9 "$pid" "$simpid" 2>/dev/null || true
    wait "$pid" "$simpid" 2>/dev/null || true
    rm -rf "$cfg" "$sim"
}
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "out=$out build=$build; $(declare -f run_one close_window run_writing);
    run_one Russian.lng ru 165 344; run_one English.lng en 150 318;
    run_writing Russian.lng ru 165 344 703; run_writing English.lng en 150 318 708"

#!/usr/bin/env bash
# Captures the questions asked before an action overwrites the controller,
# started with --demo, in Russian and in English, under a virtual X server:
# restore from an image (the file, its date, its sides and hoses), write all
# parameters (how many rows, to which side and hose) and the
# interface-conversion mode (and how the controller comes back). Each box is
# answered No: nothing is sent. Needs xvfb, xdotool and imagemagick.
# Usage: docs/question_boxes.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The image restored: the virtual controller's own, made by the command line.
"$build/bin/nm40-cli" --port DEMO save-image "$work/station-7.conf" > /dev/null 2>&1
touch -d '2026-03-09 14:05' "$work/station-7.conf"
run_one() {
    local lang=$1 tag=$2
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
    local box
    # The window that opened last over the main window; keys go to the
    # window under the pointer (no window manager).
    capture() {
        sleep 1
        box=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | tail -1)
        xdotool mousemove --window "$box" 5 5
        sleep 0.3
        import -window "$box" "$out/$1-$tag.png"
        xdotool key Escape
        sleep 0.5
    }
    # "sbSoprMode", the sixth button of the tool bar.
    xdotool mousemove --window "$win" 217 52 click 1
    capture ask-interface-mode
    # The parameters page: read all, then write all.
    xdotool mousemove --window "$win" 165 74 click 1
    sleep 0.5
    xdotool mousemove --window "$win" 607 457 click 1
    sleep 2
    xdotool mousemove --window "$win" 702 457 click 1
    capture ask-write-all
    # File › Restore from image: the file name typed into the file dialog.
    xdotool mousemove --window "$win" 18 8 click 1
    sleep 0.5
    xdotool key Down Down Return
    sleep 1
    box=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | tail -1)
    xdotool mousemove --window "$box" 200 10
    xdotool type "$work/station-7.conf"
    xdotool key Return
    capture ask-restore
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$cfg"
}
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "out=$out build=$build work=$work; $(declare -f run_one); run_one Russian.lng ru; run_one English.lng en"

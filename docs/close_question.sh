#!/usr/bin/env bash
# Captures the question the window asks when it is closed with changes not
# yet written (two hoses switched off in the grid, one parameter edited with
# deferred write), in Russian and in English, under a virtual X server,
# started with --demo. Needs xvfb, xdotool and imagemagick.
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
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "out=$out build=$build; $(declare -f run_one); run_one Russian.lng ru 165 344; run_one English.lng en 150 318"

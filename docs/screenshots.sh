#!/usr/bin/env bash
# Captures the main window on each page, started with --demo, in Russian and
# in English, under a virtual X server. Needs xvfb, xdotool and imagemagick.
# Usage: docs/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs
run_one() {
    local lang=$1 tag=$2
    local cfg
    cfg=$(mktemp -d)
    mkdir -p "$cfg/Zarod"
    printf '[General]\nLanguage=%s\n' "$lang" > "$cfg/Zarod/NM-40.conf"
    XDG_CONFIG_HOME=$cfg "$build/bin/nm40" --demo --data-dir "$build/bin" &
    local pid=$!
    sleep 2
    local win
    win=$(xdotool search --sync --onlyvisible --classname nm40 | head -1)
    # The port dialog opens by itself shortly after start: open DEMO with its
    # button (the lower half of the dialog), so the device controls show as
    # they do in use.
    local dialog height
    dialog=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    height=$(xdotool getwindowgeometry --shell "$dialog" | sed -n 's/^HEIGHT=//p')
    xdotool mousemove --window "$dialog" 100 $((height - 20)) click 1
    sleep 1
    # The page tabs lie just below the tool bar.
    local page x
    for page in 0 1 2; do
        x=$(( (page == 0) ? 50 : (page == 1) ? 165 : 255 ))
        xdotool mousemove --window "$win" "$x" 74 click 1
        sleep 0.5
        if [ "$page" = 0 ]; then
            # "Read configuration", below the grid: the grid as in use.
            xdotool mousemove --window "$win" 85 426 click 1
            sleep 1.5
        fi
        xdotool mousemove --window "$win" 700 300
        sleep 0.3
        import -window "$win" "$out/main-$tag-page$page.png"
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$cfg"
}
export -f run_one
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "out=$out build=$build; $(declare -f run_one); run_one Russian.lng ru; run_one English.lng en"

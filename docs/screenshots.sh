#!/usr/bin/env bash
# Captures the main window on each page and the service tool windows, started
# with --demo, in Russian and in English, under a virtual X server. Needs
# xvfb, xdotool and imagemagick.
# Usage: docs/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs
run_one() {
    # $3: the locale numbers are written in
    local lang=$1 tag=$2
    local cfg
    cfg=$(mktemp -d)
    mkdir -p "$cfg/Zarod"
    printf '[General]\nLanguage=%s\n' "$lang" > "$cfg/Zarod/NM-40.conf"
    # Numbers as a system of that language writes them.
    XDG_CONFIG_HOME=$cfg LC_NUMERIC=$3 "$build/bin/nm40" --demo --data-dir "$build/bin" &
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
    # The service tools, each shown after its run: the totalizers of the
    # configuration just read, the link test of hose 1, the Censtar channels
    # all read. Keys go to the window under the pointer (no window manager).
    local tool
    tool_window() {
        sleep 1
        tool=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
        xdotool mousemove --window "$tool" 10 10
        sleep 0.3
    }
    # "sbSum" and "sbTest" follow the port and password buttons on the tool bar.
    xdotool mousemove --window "$win" 104 52 click 1
    tool_window
    xdotool key Return
    sleep 1.5
    import -window "$tool" "$out/sums-$tag.png"
    xdotool key Escape
    xdotool mousemove --window "$win" 142 52 click 1
    tool_window
    xdotool key Return
    sleep 1
    import -window "$tool" "$out/test-$tag.png"
    xdotool key Escape
    # "Viviri M-30 (Censtar)", the only item of the third menu: the menu bar
    # is opened on its first menu and walked to the right.
    xdotool mousemove --window "$win" 18 8 click 1
    sleep 0.5
    xdotool key Right Right Return
    tool_window
    # "bbReadAll" comes after the six channels' address, read and write.
    xdotool key --repeat 18 Tab space
    sleep 2
    import -window "$tool" "$out/censtar-$tag.png"
    xdotool key Escape
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$cfg"
}
export -f run_one
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "out=$out build=$build; $(declare -f run_one); run_one Russian.lng ru ru_RU.UTF-8; run_one English.lng en en_GB.UTF-8"

#!/usr/bin/env bash
# Captures the port dialog with a device server's address chosen (RFC 2217),
# in Russian and in English, under a virtual X server: the dialog the window
# opens by itself at start, on the address it kept, with two more addresses
# remembered. The addresses are documentation ones (192.0.2.0/24); nothing is
# opened. Needs xvfb, xdotool and imagemagick.
# Usage: docs/port_dialog.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs
run_one() {
    local lang=$1 tag=$2
    local cfg
    cfg=$(mktemp -d)
    mkdir -p "$cfg/Zarod"
    printf '[General]\nLanguage=%s\n\n[ComPort]\nPort=rfc2217://192.0.2.15:2001\n\n[PortDialog]\nRecentAddresses=rfc2217://192.0.2.15:2001, tcp://192.0.2.16:4001, rfc2217://station-7.local:2002\n' \
        "$lang" > "$cfg/Zarod/NM-40.conf"
    XDG_CONFIG_HOME=$cfg "$build/bin/nm40" --data-dir "$build/bin" &
    local pid=$!
    sleep 2
    local win dialog
    win=$(xdotool search --sync --onlyvisible --classname nm40 | head -1)
    dialog=$(xdotool search --sync --onlyvisible --classname nm40 | grep -v "^$win$" | head -1)
    xdotool mousemove --window "$dialog" 5 5
    sleep 0.5
    import -window "$dialog" "$out/port-network-$tag.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$cfg"
}
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "out=$out build=$build; $(declare -f run_one); run_one Russian.lng ru; run_one English.lng en"

#!/usr/bin/env bash
# Takes the picture of a device image's page for the README: an image of the
# virtual controller, made and turned into its page by nm40-cli, shown by the
# headless browser (Debian package chromium).
# Usage: docs/image_page.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
"$build/bin/nm40-cli" --port DEMO save-image "$work/demo.conf" 2>/dev/null
"$build/bin/nm40-cli" view-image "$work/demo.conf" -o "$work/page.html" >/dev/null
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
    --window-size=900,1500 --screenshot="$PWD/docs/image-page.png" "file://$work/page.html" 2>/dev/null

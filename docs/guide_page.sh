#!/usr/bin/env bash
# Takes the pictures of the user guide for the README: the top of its page in
# each language as the build lays it beside the program, shown by the
# headless browser (Debian package chromium).
# Usage: docs/guide_page.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for language in en ru; do
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
        --window-size=900,1100 --screenshot="$PWD/docs/guide-$language.png" \
        "file://$(realpath "$build/bin/guide/$language/index.html")" 2>/dev/null
done

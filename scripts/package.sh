#!/usr/bin/env bash
# Builds the Debian package from the build folder (made by scripts/test.sh),
# installs it with its dependencies, and runs the installed command line
# against the virtual controller.
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
scripts/deps.sh
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target nm40 nm40-cli nm40-sim nm40-man -- -j2
rm -f "$dir"/nm40_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/nm40_*.deb)
echo "== $deb"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null
# From the installed path, with no settings of an earlier run.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
test "$(command -v nm40-cli)" = /usr/bin/nm40-cli
nm40-cli --version
nm40 --version
nm40-cli --port DEMO read-config
test -f /usr/lib/nm40/Russian.lng -a -f /usr/lib/nm40/English.lng
# The user guide, where Help › Help looks for it beside the program.
test -f /usr/lib/nm40/guide/en/index.html -a -f /usr/lib/nm40/guide/ru/index.html
test -f /usr/share/applications/nm40.desktop
test -f /usr/share/doc/nm40/copyright -a -f /usr/share/doc/nm40/changelog.Debian.gz
for program in nm40 nm40-cli nm40-sim; do
  test -f /usr/share/man/man1/$program.1.gz
done
echo "== installed and answering"

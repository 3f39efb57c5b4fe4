#!/usr/bin/env bash
# Installs what is missing, builds, and starts the configurator with its
# virtual controller offered as the port "DEMO".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target nm40 nm40lang
exec build/bin/nm40 --demo "$@"

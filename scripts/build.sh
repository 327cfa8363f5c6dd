#!/usr/bin/env bash
# Configures and builds into build/ (release with debug information).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${DORVANE_CMAKE_ARGS:-} >/dev/null
cmake --build build --parallel

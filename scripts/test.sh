#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
DORVANE_CMAKE_ARGS="-DDORVANE_WERROR=ON ${DORVANE_CMAKE_ARGS:-}" scripts/build.sh
cd build
ctest --output-on-failure --parallel "$(nproc)"

#!/usr/bin/env bash
# Sets up, builds and starts the application: the desktop window when a
# display is available, otherwise the service alone, which prints its address.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# The desktop program ends with status 3 when it cannot open the display.
readonly SANS_AFFICHAGE=3
if [ -x build/dorvane ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  statut=0
  build/dorvane || statut=$?
  [ "$statut" -eq "$SANS_AFFICHAGE" ] || exit "$statut"
fi
exec build/dorvane-service "$@"

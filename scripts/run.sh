#!/usr/bin/env bash
# Builds Dorvella and starts it. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVELLA_TESTS=OFF -DDORVELLA_BENCH=OFF
cmake --build build/release --target dorvella

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<'MSG'
Dorvella is built, but there is no display to show its window on
(neither DISPLAY nor WAYLAND_DISPLAY is set).

Run it on a desktop session, or under a virtual X server (Debian package xvfb):
    xvfb-run -a -s "-screen 0 1024x768x24" build/release/src/app/dorvella
MSG
  exit 1
fi
exec build/release/src/app/dorvella "$@"

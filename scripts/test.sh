#!/usr/bin/env bash
# Builds Dorvella and runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --test

# GStreamer keeps its plugin registry in the cache folder; give it a writable one.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
mkdir -p "$XDG_CACHE_HOME"
jobs=$(nproc)

cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug -j "$jobs"
ctest --test-dir build/debug --output-on-failure -j "$jobs" --timeout 600

# The Windows platform files and resource file must keep compiling.
scripts/cross_windows.sh

# The install layout, desktop entry, metainfo and Debian package.
scripts/check_install.sh

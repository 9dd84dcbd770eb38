#!/usr/bin/env bash
# Builds Dorvella and runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --test

# GStreamer keeps its plugin registry in the cache folder; give it a writable one.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
mkdir -p "$XDG_CACHE_HOME"
jobs=$(nproc)

# The libraries depend on each other one way only, and the policies need
# neither Qt Widgets nor GStreamer.
scripts/check_layers.py

# The Windows platform files and resource file must keep compiling.
scripts/cross_windows.sh
scripts/test_windows.sh

# The Debian source package and the binary packages built from it, as a
# packager checks them (lintian, hardening-check, layout, desktop entry,
# metainfo); the package's own tests (debian/tests) against the installed
# package; then built again elsewhere: byte-identical.
scripts/check_install.sh build/pkg
scripts/check_autopkgtest.sh build/pkg
scripts/check_reproducible.sh build/pkg

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer:
# the first report of either, or a leak at exit, fails its test. The options and
# the suppressions for third-party libraries are set in tests/CMakeLists.txt.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDORVELLA_SANITIZE=ON \
  -DDORVELLA_BENCH=OFF
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 900

# The suite as built for use, the soak (label "soak") included.
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug -j "$jobs"
ctest --test-dir build/debug --output-on-failure -j "$jobs" --timeout 600

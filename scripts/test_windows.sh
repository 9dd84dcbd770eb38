#!/usr/bin/env bash
# The Windows side, built and run: Qt Core and Qt Test for mingw-w64 from
# Debian's source (scripts/win_qt.sh, cached in build/win-qt/<version>/), the
# libraries that need Qt Core alone (core, platform, the playthrough policies, the
# playlist) with the Windows platform files, and their tests under wine64 in a
# private prefix (build/windows/wineprefix) on a virtual display. The power
# commands reach only a stub Shutdown.exe there (docs/windows.md).
#   scripts/test_windows.sh
# Needs what win_qt.sh needs, and wine64, xvfb and xauth.
set -euo pipefail
cd "$(dirname "$0")/.."

qt=$(scripts/win_qt.sh | tail -n1)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt" -DCMAKE_BUILD_TYPE=Debug -DDORVELLA_CORE_ONLY=ON \
  -DDORVELLA_BENCH=OFF "${launcher[@]}"
cmake --build build/windows -j "${WINDOWS_JOBS:-2}"
# Wine's windows need a display, though nothing here shows one.
xvfb-run -a ctest --test-dir build/windows --output-on-failure --timeout 300

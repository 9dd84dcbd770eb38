#!/usr/bin/env bash
# Builds Dorvella and runs every test. Installs what is missing first, and
# never removes a package (scripts/deps.sh).
#   scripts/test.sh           the full run, as CI runs it: layers, the Windows
#                             files, the Debian package built and checked, the
#                             suite under the sanitizers and as built for use
#   scripts/test.sh --quick   one debug build (build/debug) and its suite, the
#                             soak left out: a few minutes, for daily work
#   scripts/test.sh --loaded  the real-time tests (label realtime, the soak left
#                             out) of both builds, five times in a row each,
#                             with `stress-ng --cpu 2` beside them
# --install-package (or CI=true) also installs the built package on this
# machine, system-wide, and runs its own tests (debian/tests) against it with
# autopkgtest; without it a full run builds and checks the package but leaves
# the machine's packages as they were.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
install_package=0
[[ ${CI:-} == true ]] && install_package=1
for arg in "$@"; do
  case $arg in
    --quick) mode=quick ;;
    --loaded) mode=loaded ;;
    --install-package) install_package=1 ;;
    *)
      echo "usage: scripts/test.sh [--quick | --loaded] [--install-package]" >&2
      exit 2
      ;;
  esac
done

if [[ $mode == full ]]; then
  scripts/deps.sh --test
else
  scripts/deps.sh --suite
fi

# GStreamer keeps its plugin registry in the cache folder; give it a writable one.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$PWD/build/cache}"
mkdir -p "$XDG_CACHE_HOME"
jobs=$(nproc)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer:
# the first report of either, or a leak at exit, fails its test. The options and
# the suppressions for third-party libraries are set in tests/CMakeLists.txt.
build_asan() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDORVELLA_SANITIZE=ON \
    -DDORVELLA_BENCH=OFF
  cmake --build build/asan -j "$jobs"
}
# The suite as built for use, with the benchmarks.
build_debug() {
  cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
  cmake --build build/debug -j "$jobs"
}

case $mode in
  quick)
    build_debug
    ctest --test-dir build/debug --output-on-failure -j "$jobs" --timeout 600 -LE soak
    exit
    ;;
  loaded)
    build_asan
    build_debug
    # Two workers keep both cores busy, as on a shared machine; stopped however
    # this script ends.
    stress-ng --cpu 2 --quiet &
    load=$!
    trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null || true' EXIT
    trap 'exit 130' INT TERM
    sleep 1
    kill -0 "$load" 2>/dev/null || {
      echo "test.sh: stress-ng did not start" >&2
      exit 1
    }
    status=0
    for build in build/asan build/debug; do
      echo "== $build: the real-time tests, five times in a row, beside stress-ng --cpu 2"
      ctest --test-dir "$build" --output-on-failure -L realtime -LE soak --timeout 900 \
        --repeat until-fail:5 || status=1
    done
    exit "$status"
    ;;
esac

# The libraries depend on each other one way only, and the policies need
# neither Qt Widgets nor GStreamer.
scripts/check_layers.py

# The Windows platform files and resource file must keep compiling.
scripts/cross_windows.sh
scripts/test_windows.sh

# The Debian source package and the binary packages built from it, as a
# packager checks them (lintian, hardening-check, layout, desktop entry,
# metainfo); then built again elsewhere: byte-identical. The package's own
# tests (debian/tests) install it system-wide (autopkgtest's null runner), so
# they run only when asked to: CI does.
scripts/check_install.sh build/pkg
if ((install_package)); then
  scripts/check_autopkgtest.sh build/pkg
else
  echo "test.sh: debian/tests not run: they install Dorvella system-wide (--install-package runs them; CI does)"
fi
scripts/check_reproducible.sh build/pkg

build_asan
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 900

# The soak (label "soak") included.
build_debug
ctest --test-dir build/debug --output-on-failure -j "$jobs" --timeout 600

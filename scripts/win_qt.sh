#!/usr/bin/env bash
# Builds Qt Core and Qt Test for Windows (mingw-w64, shared) from Debian's own
# qt6-base source into build/win-qt/<version>/, where <version> is the source
# version of the host Qt (qt6-base-dev): the cross build uses Debian's moc and
# rcc as host tools, so both must be the same Qt. A finished build leaves a
# stamp file and is reused as long as that version is unchanged.
#   scripts/win_qt.sh          build or reuse; prints the install prefix on
#                              standard output, everything else on standard error
#   scripts/win_qt.sh --widgets
#                              the same with Qt Gui and Qt Widgets (the windows
#                              platform plugin and the Vista style), into
#                              build/win-qt/<version>-widgets/: without OpenGL,
#                              Vulkan or Direct2D, FreeType, HarfBuzz and libpng
#                              bundled
# Needs root for apt (a deb-src line is added in a file of its own for the
# download and removed afterwards, also on failure), dpkg-dev, cmake, ninja,
# mingw-w64 (the -posix compilers) and libz-mingw-w64-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

widgets=0
case ${1:-} in
  "") ;;
  --widgets) widgets=1 ;;
  *)
    echo "usage: scripts/win_qt.sh [--widgets]" >&2
    exit 2
    ;;
esac

version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
cache="$PWD/build/win-qt/$version"
((widgets)) && cache+="-widgets"
prefix="$cache/qt"
stamp="$cache/stamp"
if [[ -f "$stamp" ]]; then
  echo "win_qt: Qt $version for mingw-w64 reused from $prefix" >&2
  echo "$prefix"
  exit 0
fi

work="$cache/work"
rm -rf "$work" "$prefix"
mkdir -p "$work"

# The binary sources as the machine has them, with deb-src in place of deb.
list=/etc/apt/sources.list.d/dorvella-win-qt-src.sources
trap 'rm -f "$list"' EXIT
awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs: [^ \n]*\/debian(\n|$)/ { print }' \
  /etc/apt/sources.list.d/debian.sources |
  sed 's/^Types:.*/Types: deb-src/; s/^Suites:.*/Suites: bookworm/' >"$list"
if ! grep -q '^Types: deb-src' "$list"; then
  echo "win_qt: no bookworm entry in /etc/apt/sources.list.d/debian.sources" >&2
  exit 1
fi
apt-get update -qq >&2
(cd "$work" && apt-get source -qq "qt6-base=$version") >&2
rm -f "$list"
trap - EXIT
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)

if ((widgets)); then
  # Direct2D off takes DirectWrite 3 with it: qwindows.dll fails to link on
  # QWindowsDirectWriteFontDatabase otherwise. Accessibility stays on (Qt ships
  # its own UI Automation headers).
  parts=(-DFEATURE_gui=ON -DFEATURE_widgets=ON -DINPUT_opengl=no -DFEATURE_opengl=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_jpeg=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF)
else
  parts=(-DFEATURE_gui=OFF -DFEATURE_widgets=OFF)
fi

posix=/usr/bin/x86_64-w64-mingw32
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
  -DCMAKE_C_COMPILER="$posix-gcc-posix" -DCMAKE_CXX_COMPILER="$posix-g++-posix" \
  -DCMAKE_RC_COMPILER="$posix-windres" \
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 \
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
  "${launcher[@]}" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  "${parts[@]}" -DFEATURE_dbus=OFF -DFEATURE_network=OFF \
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_testlib=ON -DFEATURE_system_zlib=ON >&2
cmake --build "$work/build" --parallel "${WIN_QT_JOBS:-2}" >&2
cmake --install "$work/build" >/dev/null

rm -rf "$work"
echo "$version" >"$stamp"
echo "win_qt: Qt $version for mingw-w64 built into $prefix" >&2
echo "$prefix"

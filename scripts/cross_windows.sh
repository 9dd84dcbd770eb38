#!/usr/bin/env bash
# Compiles the Windows side with mingw-w64 so that it cannot rot unseen on a
# Linux machine: every src/platform/*_windows.cpp and every platform file both
# platforms build (errors.cpp, process.cpp, volume.cpp) to an object file, and the
# resource file src/app/dorvella.rc when it is there. Nothing is linked (there
# is no Qt for Windows here); the Linux Qt headers stand in for it.
#   scripts/cross_windows.sh          check everything, print a summary
# Exits non-zero when anything fails to compile or a tool is missing
# (Debian: apt-get install mingw-w64, or scripts/deps.sh --test).
# CXX_WINDOWS and WINDRES override the compiler and the resource compiler.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

cxx="${CXX_WINDOWS:-x86_64-w64-mingw32-g++}"
windres="${WINDRES:-x86_64-w64-mingw32-windres}"
qt_include=/usr/include/x86_64-linux-gnu/qt6
qt_mkspec=/usr/lib/x86_64-linux-gnu/qt6/mkspecs/linux-g++

for tool in "$cxx" "$windres"; do
  if ! command -v "$tool" >/dev/null; then
    echo "cross_windows: $tool not found (Debian package mingw-w64)" >&2
    exit 2
  fi
done
# The version's spellings come from the build's own file (cmake/version.cmake).
if ! command -v cmake >/dev/null; then
  echo "cross_windows: cmake not found (Debian package cmake)" >&2
  exit 2
fi
if [[ ! -d "$qt_include/QtCore" ]]; then
  echo "cross_windows: Qt headers not found in $qt_include (Debian package qt6-base-dev)" >&2
  exit 2
fi

# The warnings of the project's own code (CMake's dorvella_flags), as errors.
flags=(
  -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror
  -DQT_NO_KEYWORDS -DUNICODE -D_UNICODE
  -I src
  -isystem "$qt_include" -isystem "$qt_include/QtCore" -isystem "$qt_include/QtGui"
  -isystem "$qt_mkspec"
)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

passed=()
failed=()

shopt -s nullglob
windows_sources=(src/platform/*_windows.cpp)
if ((${#windows_sources[@]} == 0)); then
  echo "cross_windows: no src/platform/*_windows.cpp found" >&2
  exit 1
fi
sources=("${windows_sources[@]}")
for source in src/platform/*.cpp; do
  [[ $source == *_linux.cpp || $source == *_windows.cpp ]] || sources+=("$source")
done

for source in "${sources[@]}"; do
  object="$out/$(basename "${source%.cpp}").o"
  if "$cxx" "${flags[@]}" -c "$source" -o "$object"; then
    passed+=("$source")
  else
    failed+=("$source")
  fi
done

rc=src/app/dorvella.rc
if [[ -f "$rc" ]]; then
  # The version as the build gives it to the resource file: "1.00.0002" and 1,0,0,2.
  if ! read -r text rc_version < <(cmake -P cmake/version.cmake) || [[ -z $rc_version ]]; then
    echo "cross_windows: cmake -P cmake/version.cmake gave no version" >&2
    exit 2
  fi
  # Paths in the .rc (the icon) are relative to its own folder.
  if "$windres" -I "$(dirname "$rc")" -DDORVELLA_RC_VERSION="$rc_version" \
      -DDORVELLA_RC_VERSION_TEXT="\\\"$text\\\"" --input-format=rc --output-format=coff \
      -i "$rc" -o "$out/dorvella.res.o"; then
    passed+=("$rc")
  else
    failed+=("$rc")
  fi
else
  echo "cross_windows: $rc not present, skipped"
fi

echo
echo "Windows cross-compile ($("$cxx" -dumpversion), $(basename "$cxx")):"
for file in "${passed[@]}"; do echo "  ok    $file"; done
for file in "${failed[@]}"; do echo "  FAIL  $file"; done
echo "  ${#passed[@]} compiled, ${#failed[@]} failed"
((${#failed[@]} == 0))

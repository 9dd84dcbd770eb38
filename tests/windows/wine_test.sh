#!/bin/sh
# Runs a Windows test executable under wine64 for ctest (the cross build's
# emulator, cmake/mingw-w64.cmake): wine_test.sh <test.exe> [arguments]
# Qt Test's log, which under Wine reaches a console but not a pipe, is
# written to a file and shown when the test has ended.
wine=${DORVELLA_WINE:-/usr/lib/wine/wine64}
log=$(mktemp)
"$wine" "$@" -o "Z:$log,txt"
status=$?
cat "$log"
rm -f "$log"
exit "$status"

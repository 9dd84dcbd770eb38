#!/bin/sh
# Makes the private Wine prefix of the Windows tests ready (tests/windows/wine.cmake):
#   wine_prefix.sh <wine64> <prefix> <record_command_line.exe>
# The stub takes the place of the system folder's Shutdown.exe, so that the
# power tests can only ever reach it, and is the program that opens PDF
# documents. Both are done again on every run: the stub may have been rebuilt.
set -eu
wine=$1
export WINEPREFIX="$2"
stub=$3
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i
fi

system32="$WINEPREFIX/drive_c/windows/system32"
# Wine finds files whatever their case; only one may be there.
find "$system32" -maxdepth 1 -iname shutdown.exe -delete
cp "$stub" "$system32/shutdown.exe"

native_stub="Z:$(printf '%s' "$stub" | sed 's|/|\\|g')"
"$wine" reg add 'HKLM\Software\Classes\.pdf' /ve /d DorvellaTest.Document /f >/dev/null
"$wine" reg add 'HKLM\Software\Classes\DorvellaTest.Document\shell\open\command' /ve \
  /d "\"$native_stub\" \"%1\"" /f >/dev/null
# The registry is written out when the server ends, a few seconds after its last client.
"$(dirname "$wine")/wineserver" -w
echo "wine prefix ready: $WINEPREFIX"

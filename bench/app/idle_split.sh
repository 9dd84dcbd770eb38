#!/bin/sh
# Where the idle program's memory goes beyond a player's floor: the program
# with an empty playlist and bare_window --playbin, side by side on a private
# X server, settled; then the resident memory of each mapping, summed per
# library, file, heap and anonymous memory (memory_split.py).
#   bench/app/idle_split.sh BUILD_DIR [ROWS]
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [ROWS]}" && pwd)
rows=${2:-25}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
need "$dorvella" "$bare" xdotool python3

work=$(mktemp -d)
app=""
play=""
trap 'stop_program "$app"; stop_program "$play"; stop_x; rm -rf "$work"' EXIT
start_x
mkdir "$work/start"
cp "$media/sample.mp3" "$media/sample.mp4" "$work/start/"
cd "$work/start"

"$dorvella" >/dev/null 2>&1 &
app=$!
"$bare" --playbin >/dev/null 2>&1 &
play=$!
for pid in "$app" "$play"; do
    [ -n "$(window_of "$pid")" ] || { echo "no window" >&2; exit 1; }
done
sleep 3  # let the start-up settle
echo "Idle, empty playlist: peak $(peak_kb "$app") kB against $(peak_kb "$play") kB (bare window with a playbin)"
python3 "$here/memory_split.py" "$app" "$play" "$rows"

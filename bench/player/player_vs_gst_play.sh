#!/bin/sh
# CPU time and peak memory of the player playing the mp3 and the mp4 fixture,
# side by side with gst-play-1.0 (bare playbin) playing the same file.
# Both use the default audio output. gst-play's video is converted to the
# same RGBx frames as the player's, then dropped: its default video sink picks
# whatever is installed (here an ASCII-art sink that crashes without a
# terminal), and the difference left is what the player adds: Qt, the frame
# copy and the painting.
#   bench/player/player_vs_gst_play.sh BUILD_DIR [REPEATS]
# Needs /usr/bin/time, gst-play-1.0 and, without a display, xvfb-run.
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [REPEATS]}" && pwd)
repeats=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
media="$here/../../tests/data/media"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$build" "$repeats"
fi
unset QT_QPA_PLATFORM  # both draw on the same display

measure() { # label command... -> "label user+sys(s) peak(KB) wall(s)"
    label=$1
    shift
    if ! /usr/bin/time -f "%U %S %M %e" -o "$tmp" "$@" >/dev/null 2>&1; then
        echo "$label failed: $*" >&2
        tail -n 1 "$tmp" >&2
    fi
    awk -v l="$label" '{ printf "%s %.2f %d %.2f\n", l, $1 + $2, $3, $4 }' "$tmp"
}

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
# Warm the plugin registry and the page cache first.
gst-play-1.0 --no-interactive -q --videosink=fakesink --audiosink=fakesink "$media/short.wav" \
    >/dev/null 2>&1 || true

printf '%-6s %-10s %8s %9s %8s\n' file program cpu_s peak_MB wall_s
measure idle "$build/bench/player/bench_player" --idle |
    awk '{ printf "%-6s %-10s %8.2f %9.1f %8.2f\n", "-", "player", $2, $3 / 1024, $4 }'
for name in sample.mp3 sample.mp4; do
    file="$media/$name"
    files=""
    i=0
    while [ "$i" -lt "$repeats" ]; do files="$files $file"; i=$((i + 1)); done
    ours=$(measure player "$build/bench/player/bench_player" --repeat "$repeats" "$file")
    "$build/bench/player/bench_player" --reads "$file" 2>/dev/null | sed "s/^/${name##*.}    /" 
    # shellcheck disable=SC2086 # one word per repeat
    bare=$(measure gst-play gst-play-1.0 --no-interactive -q \
        --videosink="videoconvert ! video/x-raw,format=RGBx ! fakesink sync=true" $files)
    for row in "$ours" "$bare"; do
        echo "$row" | awk -v f="${name##*.}" '{ printf "%-6s %-10s %8.2f %9.1f %8.2f\n", f, $1, $2, $3 / 1024, $4 }'
    done
    printf '%s\n%s\n' "$ours" "$bare" | awk -v f="${name##*.}" '
        NR == 1 { c = $2; m = $3 } NR == 2 {
            printf "%-6s ratio      cpu %.2fx  peak %.2fx  (goal: cpu <= 1.2x)\n", f,
                ($2 > 0 ? c / $2 : 0), ($3 > 0 ? m / $3 : 0) }'
done

#!/bin/sh
# Start-up to the first painted window under Xvfb: the real program against a
# bare Qt window with gst_init (bare_window), launched in turns, each timed by
# first_paint from the moment before it starts until the X server holds its
# first painted pixels. The X server starts before, outside the timing; one
# untimed start of each warms the caches (GStreamer's registry, the fonts).
#   bench/app/startup.sh BUILD_DIR [RUNS]    (default 11 runs each)
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs=${2:-11}
. "$(dirname "$0")/common.sh"
need "$dorvella" "$bare" "$first_paint"

work=$(mktemp -d)
trap 'stop_x; rm -rf "$work"' EXIT
start_x
# The program lists the folder it starts in: a small one with the two fixtures.
mkdir "$work/start"
cp "$media/sample.mp3" "$media/sample.mp4" "$work/start/"
cd "$work/start"

time_one() { # program -> "map_ms paint_ms"
    "$first_paint" --timeout 30 "$@" 2>>"$work/errors" || { cat "$work/errors" >&2; exit 1; }
}
time_one "$dorvella" >/dev/null
time_one "$bare" >/dev/null
time_one "$bare" --playbin >/dev/null

i=0
while [ "$i" -lt "$runs" ]; do
    time_one "$dorvella" >>"$work/dorvella"
    time_one "$bare" >>"$work/bare"
    time_one "$bare" --playbin >>"$work/playbin"
    i=$((i + 1))
done

app_paint=$(awk '{ print $2 }' "$work/dorvella" | median)
app_map=$(awk '{ print $1 }' "$work/dorvella" | median)
bare_paint=$(awk '{ print $2 }' "$work/bare" | median)
bare_map=$(awk '{ print $1 }' "$work/bare" | median)
echo "Start-up to the first painted window under Xvfb, median of $runs starts (ms)"
printf '  %-12s map %7.1f  painted %7.1f   (all: %s)\n' dorvella "$app_map" "$app_paint" \
    "$(awk '{ printf "%s ", $2 }' "$work/dorvella")"
printf '  %-12s map %7.1f  painted %7.1f   (all: %s)\n' bare_window "$bare_map" "$bare_paint" \
    "$(awk '{ printf "%s ", $2 }' "$work/bare")"
printf '  %-12s map %7.1f  painted %7.1f   (with a playbin made: a reference, not the goal)\n' \
    "bare_window" "$(awk '{ print $1 }' "$work/playbin" | median)" "$(awk '{ print $2 }' "$work/playbin" | median)"
awk -v a="$app_paint" -v b="$bare_paint" 'BEGIN {
    r = a / b
    printf "  ratio %.2fx (goal < 1.5x)\n", r
    printf "| start-up to first paint, Xvfb | %.0f ms | bare window + gst_init %.0f ms | %.2fx | < 1.5x | %s |\n",
        a, b, r, (r < 1.5 ? "met" : "MISSED")
}'

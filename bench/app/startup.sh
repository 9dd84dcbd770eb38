#!/bin/sh
# Start-up to the first painted window under Xvfb: the real program against a
# bare Qt window with gst_init (bare_window), launched in turns, each timed by
# first_paint from the moment before it starts until the X server holds its
# first painted pixels. The X server starts before, outside the timing; one
# untimed start of each warms the caches (GStreamer's registry, the fonts).
# The goal compares the program with the bare window that also makes a
# playbin, as every player must; first_paint also reports each start's CPU
# time, which moves less than the wall clock with other work on the machine.
# With BEFORE=/path/to/an/older/dorvella that build is timed in the same turns.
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
[ -z "${BEFORE:-}" ] || time_one "$BEFORE" >/dev/null

i=0
while [ "$i" -lt "$runs" ]; do
    time_one "$dorvella" >>"$work/dorvella"
    time_one "$bare" >>"$work/bare"
    time_one "$bare" --playbin >>"$work/playbin"
    [ -z "${BEFORE:-}" ] || time_one "$BEFORE" >>"$work/before"
    i=$((i + 1))
done

col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
all() { awk '{ printf "%s ", $2 }' "$work/$1"; }
echo "Start-up to the first painted window under Xvfb, median of $runs starts (ms)"
row() { # label file
    printf '  %-22s map %7.1f  painted %7.1f  cpu %6.1f   (painted: %s)\n' "$1" "$(col "$2" 1)" \
        "$(col "$2" 2)" "$(col "$2" 3)" "$(all "$2")"
}
row dorvella dorvella
[ -z "${BEFORE:-}" ] || row "before ($BEFORE)" before
row bare_window bare
row "bare_window --playbin" playbin
awk -v a="$(col dorvella 2)" -v b="$(col playbin 2)" -v ac="$(col dorvella 3)" -v bc="$(col playbin 3)" \
    -v w="$(col bare 2)" 'BEGIN {
    r = a / b
    printf "  ratio %.2fx to the bare window with a playbin (goal < 1.3x); CPU %.2fx; %.2fx to the bare window alone\n", r, ac / bc, a / w
    printf "| start-up to first paint, Xvfb | %.0f ms | bare window + gst_init + playbin %.0f ms | %.2fx | < 1.3x | %s (CPU %.0f ms vs %.0f ms: %.2fx) |\n",
        a, b, r, (r < 1.3 ? "met" : "MISSED"), ac, bc, ac / bc
}'
if [ -n "${BEFORE:-}" ]; then
    awk -v a="$(col before 2)" -v b="$(col playbin 2)" -v ac="$(col before 3)" -v bc="$(col playbin 3)" 'BEGIN {
    printf "| start-up to first paint, Xvfb, before | %.0f ms | bare window + gst_init + playbin %.0f ms | %.2fx | < 1.3x | CPU %.0f ms vs %.0f ms: %.2fx |\n",
        a, b, a / b, ac, bc, ac / bc }'
fi

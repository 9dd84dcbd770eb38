#!/bin/sh
# CPU time playing a 1080p H.264/AAC film: the player widget at its size on the
# main window (bench_player, 251 x 212, its video area some 250 x 140 pixels)
# against gst-play-1.0 with its default video sink (an X window of the film's
# own size), side by side under the same X server, in turns; medians of CPU
# time (user + system, from /usr/bin/time), which moves less than the wall
# clock with other work on the machine. The film is made once by
# make_1080p.sh and kept in the build folder.
# With BEFORE=/path/to/an/older/bench_player that build plays in the same turns.
# The floor of any player is decoding the same film into a fake sink at the
# clock's pace (gst-launch-1.0, no audio, no scaling, no window), also in turns.
#   bench/player/video_1080p.sh BUILD_DIR [RUNS]    (default 3 runs each, 20 s a run)
# Needs gst-play-1.0 (gstreamer1.0-plugins-base-apps), gstreamer1.0-x for its
# X video sink, /usr/bin/time and, without a display, xvfb-run.
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" sh "$0" "$build" "$runs"
fi
unset QT_QPA_PLATFORM  # both draw on the same display

film="$build/media/film-1080p.mp4"
if [ ! -f "$film" ]; then
    mkdir -p "$build/media"
    "$here/make_1080p.sh" "$film"
fi
player="$build/bench/player/bench_player"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu() { # name command... -> appends "cpu_s" to $work/name
    name=$1
    shift
    if ! /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1; then
        echo "$name failed: $*" >&2
    fi
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/time" >>"$work/$name"
}
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'
}

# Warm the plugin registry and the page cache.
gst-play-1.0 --no-interactive -q --videosink=fakesink --audiosink=fakesink "$film" >/dev/null 2>&1 || true
i=0
while [ "$i" -lt "$runs" ]; do
    cpu player "$player" "$film"
    cpu gst-play gst-play-1.0 --no-interactive -q "$film"
    [ -z "${BEFORE:-}" ] || cpu before "$BEFORE" "$film"
    cpu floor gst-launch-1.0 -q filesrc location="$film" ! qtdemux ! h264parse ! avdec_h264 ! \
        fakesink sync=true
    i=$((i + 1))
done

seconds=$(gst-discoverer-1.0 "$film" 2>/dev/null | awk '/Duration:/ { split($2, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3]; exit }')
echo "Playing a 1080p H.264/AAC film of ${seconds} s, CPU time, median of $runs runs (s)"
for name in player before gst-play floor; do
    [ -f "$work/$name" ] || continue
    printf '  %-10s %6.2f s  %4.0f%% of a core   (all: %s)\n' "$name" "$(median <"$work/$name")" \
        "$(median <"$work/$name" | awk -v s="$seconds" '{ print 100 * $1 / s }')" \
        "$(tr '\n' ' ' <"$work/$name")"
done
p=$(median <"$work/player")
g=$(median <"$work/gst-play")
awk -v p="$p" -v g="$g" 'BEGIN {
    r = p / g
    printf "  ratio %.2fx (goal < 1.2x)\n", r
    printf "| CPU playing a 1080p H.264 film, the player widget | %.2f s | gst-play-1.0, X video sink %.2f s | %.2fx | < 1.2x | %s |\n",
        p, g, r, (r < 1.2 ? "met" : "MISSED")
}'
f=$(median <"$work/floor")
awk -v p="$p" -v f="$f" 'BEGIN {
    r = p / f
    printf "| CPU playing a 1080p H.264 film, the player widget, against decoding it to a fake sink | %.2f s | gst-launch-1.0 ... avdec_h264 ! fakesink sync=true %.2f s | %.2fx | <= 1.2x | %s |\n",
        p, f, r, (r <= 1.2 ? "met" : "MISSED")
}'
if [ -f "$work/before" ]; then
    awk -v p="$(median <"$work/before")" -v g="$g" 'BEGIN {
    printf "| CPU playing a 1080p H.264 film, the player widget, before | %.2f s | gst-play-1.0, X video sink %.2f s | %.2fx | < 1.2x | - |\n", p, g, p / g }'
fi

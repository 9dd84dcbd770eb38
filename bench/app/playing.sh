#!/bin/sh
# The program playing a playlist of the mp3 or the mp4 fixture against
# gst-play-1.0 playing the same playlist beside a bare Qt window with gst_init
# (bare_window), on a private X server, one after the other, several runs:
# CPU time for the whole playlist and peak memory (VmHWM).
# The program gets its playlist as a user builds one: it starts in a folder
# holding links to the fixture, a click on the first name in its file list
# adds that one, and presses of Down add the others; its CPU time counts from
# the click to the end of the playlist (its start-up, playbin included, is
# not counted; gst-play's is). Both use the default audio output. gst-play's
# video is converted to the same RGBx frames as the program's and dropped
# (its default video sink here is an ASCII-art one that needs a terminal):
# what the program adds is Qt, the frame copy and the painting. The program
# moves to the next entry in an item's last second, as it should, so it plays
# a little less of each item than gst-play does.
#   bench/app/playing.sh BUILD_DIR [ENTRIES] [RUNS]    (default 5 entries, 3 runs)
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [ENTRIES] [RUNS]}" && pwd)
entries=${2:-5}
runs=${3:-3}
. "$(dirname "$0")/common.sh"
need "$dorvella" "$bare" xdotool gst-play-1.0 /usr/bin/time

work=$(mktemp -d)
app=""
base=""
trap 'stop_program "$app"; stop_program "$base"; stop_x; rm -rf "$work"' EXIT
start_x
# Warm GStreamer's registry and the page cache.
gst-play-1.0 --no-interactive -q --videosink=fakesink --audiosink=fakesink "$media/short.wav" \
    >/dev/null 2>&1 || true

# The first row of the file list (File1 at 10,363 px in the window, 156 px wide).
file1_x=40
file1_y=372

for ext in mp3 mp4; do
    folder="$work/$ext"
    mkdir "$folder"
    files=""
    downs=""
    n=1
    while [ "$n" -le "$entries" ]; do
        ln -s "$media/sample.$ext" "$folder/$(printf %02d "$n") sample.$ext"
        files="$files $media/sample.$ext"
        [ "$n" -gt 1 ] && downs="$downs Down"
        n=$((n + 1))
    done
    run=0
    while [ "$run" -lt "$runs" ]; do
        # gst-play beside the bare window; it ends by itself.
        "$bare" >/dev/null 2>&1 &
        base=$!
        [ -n "$(window_of "$base")" ] || { echo "bare_window: no window" >&2; exit 1; }
        # shellcheck disable=SC2086 # one word per entry
        /usr/bin/time -f "%e %U %S %M" -o "$work/time" gst-play-1.0 --no-interactive -q \
            --videosink="videoconvert ! video/x-raw,format=RGBx ! fakesink sync=true" $files \
            >/dev/null 2>&1 || { echo "gst-play-1.0 failed" >&2; exit 1; }
        wall=$(awk '{ print $1 }' "$work/time")
        echo "$(awk '{ printf "%.0f %d", ($2 + $3) * 1000, $4 }' "$work/time") $(peak_kb "$base") $wall" \
            >>"$work/$ext.gst"  # cpu_ms peak_kb bare_peak_kb wall_s
        stop_program "$base"
        base=""

        # The program, for as long as gst-play took, and a little more.
        (cd "$folder" && exec "$dorvella") >/dev/null 2>&1 &
        app=$!
        window=$(window_of "$app")
        [ -n "$window" ] || { echo "dorvella: no window" >&2; exit 1; }
        sleep 0.5
        before=$(cpu_ms "$app")
        xdotool mousemove --window "$window" "$file1_x" "$file1_y" click 1
        # shellcheck disable=SC2086 # one key per entry
        [ -z "$downs" ] || xdotool key --delay 40 $downs
        sleep 1
        if [ "$(ls "/proc/$app/task" | wc -l)" -lt 6 ]; then
            echo "dorvella did not start playing (the click missed the file list?)" >&2
            exit 1
        fi
        sleep "$(awk -v w="$wall" 'BEGIN { print w + 0.5 }')"
        echo "$(($(cpu_ms "$app") - before)) $(peak_kb "$app")" >>"$work/$ext.app"  # cpu_ms peak_kb
        stop_program "$app"
        app=""
        run=$((run + 1))
    done
done

col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
echo "Playing a playlist of $entries copies of the fixture, median of $runs runs"
printf '  %-4s %-22s %8s %9s\n' file program cpu_ms peak_MB
for ext in mp3 mp4; do
    awk -v e="$ext" -v ac="$(col "$ext.app" 1)" -v am="$(col "$ext.app" 2)" -v gc="$(col "$ext.gst" 1)" \
        -v gm="$(col "$ext.gst" 2)" -v bm="$(col "$ext.gst" 3)" -v wall="$(col "$ext.gst" 4)" \
        -v allc="$(awk '{ printf "%s ", $1 }' "$work/$ext.app")" \
        -v allg="$(awk '{ printf "%s ", $1 }' "$work/$ext.gst")" -v n="$entries" 'BEGIN {
        printf "  %-4s %-22s %8d %9.1f   (cpu runs: %s)\n", e, "dorvella", ac, am / 1024, allc
        printf "  %-4s %-22s %8d %9.1f   (cpu runs: %s; %.1f s)\n", e, "gst-play-1.0", gc, gm / 1024, allg, wall
        printf "  %-4s %-22s %8s %9.1f\n", e, "bare_window (idle)", "-", bm / 1024
        cr = (gc > 0 ? ac / gc : 0)
        mr = am / (gm + bm)
        printf "  %-4s ratios: cpu %.2fx gst-play (goal <= 1.2x); peak %.2fx gst-play, %.2fx gst-play + bare window (goal < 1.3x)\n",
            e, cr, am / gm, mr
        printf "| CPU playing %s x %d | %d ms | gst-play-1.0 %d ms | %.2fx | <= 1.2x | %s |\n",
            e, n, ac, gc, cr, (cr <= 1.2 ? "met" : "MISSED")
        printf "| peak memory playing %s | %.1f MB | gst-play %.1f + bare window %.1f MB | %.2fx | < 1.3x | %s |\n",
            e, am / 1024, gm / 1024, bm / 1024, mr, (mr < 1.3 ? "met" : "MISSED")
    }'
done

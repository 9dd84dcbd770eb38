#!/bin/sh
# The program playing the mp3 and the mp4 fixture against gst-play-1.0 playing
# the same file beside a bare Qt window with gst_init (bare_window), on a
# private X server, one after the other, several runs: CPU time over a stretch
# of steady playing (default 8 s, from 1 s after playing starts) and peak
# memory (VmHWM) at its end.
# The program gets its playlist as a user builds one: it starts in a folder
# holding twelve links to the fixture, a click on the first name in its file
# list adds that one, and eleven presses of Down add the others. Both use the
# default audio output. gst-play's video is converted to the same RGBx frames
# as the program's and dropped (its default video sink here is an ASCII-art
# one that needs a terminal): what the program adds is Qt, the frame copy and
# the painting.
#   bench/app/playing.sh BUILD_DIR [SECONDS] [RUNS]    (default 8 s, 3 runs)
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS] [RUNS]}" && pwd)
seconds=${2:-8}
runs=${3:-3}
. "$(dirname "$0")/common.sh"
need "$dorvella" "$bare" xdotool gst-play-1.0

work=$(mktemp -d)
app=""
base=""
gst=""
trap 'stop_program "$app"; stop_program "$base"; stop_program "$gst"; stop_x; rm -rf "$work"' EXIT
start_x
# Warm GStreamer's registry and the page cache.
gst-play-1.0 --no-interactive -q --videosink=fakesink --audiosink=fakesink "$media/short.wav" \
    >/dev/null 2>&1 || true

# The first row of the file list (File1 at 10,363 px in the window, 156 px wide).
file1_x=40
file1_y=372

threads() { ls "/proc/$1/task" | wc -l; }

for ext in mp3 mp4; do
    folder="$work/$ext"
    mkdir "$folder"
    files=""
    for n in 01 02 03 04 05 06 07 08 09 10 11 12; do
        ln -s "$media/sample.$ext" "$folder/$n sample.$ext"
        files="$files $media/sample.$ext"
    done
    run=0
    while [ "$run" -lt "$runs" ]; do
        # The program.
        (cd "$folder" && exec "$dorvella") >/dev/null 2>&1 &
        app=$!
        window=$(window_of "$app")
        [ -n "$window" ] || { echo "dorvella: no window" >&2; exit 1; }
        sleep 0.5
        xdotool mousemove --window "$window" "$file1_x" "$file1_y" click 1
        xdotool key --delay 40 Down Down Down Down Down Down Down Down Down Down Down
        sleep 1
        if [ "$(threads "$app")" -lt 6 ]; then
            echo "dorvella did not start playing (the click missed the file list?)" >&2
            exit 1
        fi
        before=$(cpu_ms "$app")
        sleep "$seconds"
        echo "$(($(cpu_ms "$app") - before)) $(peak_kb "$app")" >>"$work/$ext.app"
        stop_program "$app"
        app=""

        # gst-play beside the bare window.
        "$bare" >/dev/null 2>&1 &
        base=$!
        [ -n "$(window_of "$base")" ] || { echo "bare_window: no window" >&2; exit 1; }
        # shellcheck disable=SC2086 # one word per entry
        gst-play-1.0 --no-interactive -q \
            --videosink="videoconvert ! video/x-raw,format=RGBx ! fakesink sync=true" $files \
            >/dev/null 2>&1 &
        gst=$!
        sleep 1
        before=$(cpu_ms "$gst")
        sleep "$seconds"
        echo "$(($(cpu_ms "$gst") - before)) $(peak_kb "$gst") $(peak_kb "$base")" >>"$work/$ext.gst"
        stop_program "$gst"
        stop_program "$base"
        gst=""
        base=""
        run=$((run + 1))
    done
done

col() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
echo "Playing, $seconds s of steady playing, median of $runs runs (CPU ms over the stretch; peak MB)"
printf '  %-4s %-26s %8s %7s %9s\n' file program cpu_ms cpu_% peak_MB
for ext in mp3 mp4; do
    ac=$(col "$ext.app" 1)
    am=$(col "$ext.app" 2)
    gc=$(col "$ext.gst" 1)
    gm=$(col "$ext.gst" 2)
    bm=$(col "$ext.gst" 3)
    awk -v e="$ext" -v ac="$ac" -v am="$am" -v gc="$gc" -v gm="$gm" -v bm="$bm" -v s="$seconds" \
        -v allc="$(awk '{ printf "%s ", $1 }' "$work/$ext.app")" \
        -v allg="$(awk '{ printf "%s ", $1 }' "$work/$ext.gst")" 'BEGIN {
        printf "  %-4s %-26s %8d %7.2f %9.1f   (cpu runs: %s)\n", e, "dorvella", ac, ac / (s * 10), am / 1024, allc
        printf "  %-4s %-26s %8d %7.2f %9.1f   (cpu runs: %s)\n", e, "gst-play-1.0", gc, gc / (s * 10), gm / 1024, allg
        printf "  %-4s %-26s %8s %7s %9.1f\n", e, "bare_window (idle)", "-", "-", bm / 1024
        cr = (gc > 0 ? ac / gc : 0)
        mr = am / (gm + bm)
        printf "  %-4s ratios: cpu %.2fx gst-play (goal <= 1.2x), peak %.2fx gst-play, %.2fx gst-play + bare window (goal < 1.3x)\n",
            e, cr, am / gm, mr
        printf "| CPU playing %s (%d s) | %d ms (%.1f%%) | gst-play-1.0 %d ms | %.2fx | <= 1.2x | %s |\n",
            e, s, ac, ac / (s * 10), gc, cr, (cr <= 1.2 ? "met" : "MISSED")
        printf "| peak memory playing %s | %.1f MB | gst-play %.1f + bare window %.1f MB | %.2fx | < 1.3x | %s |\n",
            e, am / 1024, gm / 1024, bm / 1024, mr, (mr < 1.3 ? "met" : "MISSED")
    }'
done

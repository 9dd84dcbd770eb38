#!/bin/sh
# Builds the benchmarks (Release) and runs them all, each against its baseline
# measured in the same run; prints each one's details, then one table.
#   bench/run_all.sh [BUILD_DIR]        (default build/bench; about 10 minutes)
# Figures move with whatever else the machine is doing: run it on a quiet one.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}

"$root/scripts/deps.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target dorvella bare_window first_paint bench_tick bench_folder_lists \
    bench_playlist_adds bench_player bench_stall bench_frame_paint bench_stuck bench_open_calls
build=$(cd "$build" && pwd)
log="$build/bench-results.txt"
rows=$(mktemp)
out=$(mktemp)
trap 'rm -f "$rows" "$out"' EXIT

{
    echo "Dorvella benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "Machine: $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
        "$(awk '/^MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo);" \
        "load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$log"

# Runs one benchmark, shows its output (less the audio libraries' complaints
# about the missing sound card) and keeps its table rows.
section() { # title command...
    title=$1
    shift
    printf '\n== %s\n' "$title" | tee -a "$log"
    "$@" 2>&1 | grep -v -e '^QStandardPaths' -e '^ALSA lib' -e '^AL lib' -e '^WARNING' >"$out" || true
    tee -a "$log" <"$out"
    grep '^| ' "$out" >>"$rows" || echo "| $title | no figure: see its output | | | | |" >>"$rows"
}

section "Folder lists (bench/controls/bench_folder_lists)" "$build/bench/controls/bench_folder_lists" 9
section "One tick (bench/app/bench_tick)" "$build/bench/app/bench_tick"
section "Start-up (bench/app/startup.sh)" "$root/bench/app/startup.sh" "$build" 11
section "UI stalls (bench/app/bench_stall)" "$build/bench/app/bench_stall" 3
section "Idle (bench/app/idle.sh)" "$root/bench/app/idle.sh" "$build" 20 3
section "Playing (bench/app/playing.sh)" "$root/bench/app/playing.sh" "$build" 5 5
# 32,768 adds to the playlist; the baseline is its own first thousand adds.
playlist_adds() {
    "$build/bench/playlist/bench_playlist_adds" 5 2>&1 |
        awk '{ print } $1 == "total" { total = $2 } $1 == "first" { first = $4 }
            $1 == "last" { last = $4; ratio = $NF; sub(/\)$/, "", ratio) }
            END { if (total != "")
                printf "| 32,768 playlist adds (last 1000: %s ms) | %s ms | first 1000 adds %s ms | %sx (last/first) | - | - |\n",
                    last, total, first, ratio }'
}
section "Playlist adds (bench/playlist/bench_playlist_adds)" playlist_adds
# The player alone against gst-play; its ratio lines read
# "mp3    ratio      cpu 0.77x  peak 1.35x  (goal: cpu <= 1.2x)": made into rows here.
player_vs_gst_play() {
    sh "$root/bench/player/player_vs_gst_play.sh" "$build" 5 2>&1 |
        awk '{ print } $2 == "ratio" && $3 == "cpu" {
            cpu = $4; sub(/x$/, "", cpu)
            printf "| CPU playing %s x 5, the player widget alone | - | gst-play-1.0 | %sx (peak %s) | <= 1.2x | %s |\n",
                $1, cpu, $6, (cpu + 0 <= 1.2 ? "met" : "MISSED") }'
}
section "Player alone (bench/player/player_vs_gst_play.sh)" player_vs_gst_play
# One frame painted, in the sink's format against the one before (medians of 5).
frame_paint() {
    "$build/bench/player/bench_frame_paint" 2>&1 |
        awk '{ print } $1 ~ /^framesAsBGRx.*_median$/ { now = $2 } $1 ~ /^framesAsRGBxBefore.*_median$/ { before = $2 }
            END { if (now != "")
                printf "| one 640x360 frame painted (BGRx, Format_RGB32) | %s us | RGBx (Format_RGBX8888), as before, %s us | %.2fx | - | - |\n",
                    now, before, now / before }'
}
section "Frame paint (bench/player/bench_frame_paint)" frame_paint
section "Stuck pipelines (bench/player/bench_stuck)" "$build/bench/player/bench_stuck" 8
# One call into a pipeline's source or sound output counted (medians of 5).
open_calls() {
    "$build/bench/player/bench_open_calls" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true 2>&1 |
        awk '{ print } $1 == "enterAndLeave_median" { alone = $2 } $1 == "enterAndLeaveWhileRead_median" { read = $2 }
            END { if (alone != "")
                printf "| one call counted (enter and leave) | %s ns | - | - | - | read all the while by another thread: %s ns |\n",
                    alone, read }'
}
section "Calls counted (bench/player/bench_open_calls)" open_calls
section "1080p film (bench/player/video_1080p.sh)" sh "$root/bench/player/video_1080p.sh" "$build" 3

{
    printf '\n| benchmark | figure | baseline, same run | ratio | goal | |\n'
    printf '|---|---|---|---|---|---|\n'
    cat "$rows"
    printf '\nFull output: %s\n' "$log"
} | tee -a "$log"

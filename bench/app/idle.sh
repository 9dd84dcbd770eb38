#!/bin/sh
# The program idle with an empty playlist, beside a bare Qt window with
# gst_init (bare_window), the same waking up every 500 ms for nothing (the
# cost of a tick's wake-up alone), and the same with a playbin made (a
# player's memory floor), all on one private X server at the same time: CPU
# time and context switches over a quiet stretch (default 20 s) once the
# windows are up and settled, and peak memory (VmHWM). The 500 ms tick should
# cost nothing measurable beyond its wake-up, and nothing should wake up busily.
#   bench/app/idle.sh BUILD_DIR [SECONDS] [RUNS]    (default 20 s, 3 runs)
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS] [RUNS]}" && pwd)
seconds=${2:-20}
runs=${3:-3}
. "$(dirname "$0")/common.sh"
need "$dorvella" "$bare" xdotool

work=$(mktemp -d)
app=""
base=""
tick=""
play=""
trap 'stop_program "$app"; stop_program "$base"; stop_program "$tick"; stop_program "$play"; stop_x; rm -rf "$work"' EXIT
start_x
mkdir "$work/start"
cp "$media/sample.mp3" "$media/sample.mp4" "$work/start/"
cd "$work/start"

run=0
while [ "$run" -lt "$runs" ]; do
    "$dorvella" >/dev/null 2>&1 &
    app=$!
    "$bare" >/dev/null 2>&1 &
    base=$!
    "$bare" --timer >/dev/null 2>&1 &
    tick=$!
    "$bare" --playbin >/dev/null 2>&1 &
    play=$!
    for p in app base tick play; do
        eval "pid=\$$p"
        if [ -z "$(window_of "$pid")" ]; then
            echo "$p: no window" >&2
            exit 1
        fi
    done
    sleep 2  # let the start-up settle
    for p in app base tick play; do
        eval "pid=\$$p"
        echo "$(cpu_ns "$pid") $(switches "$pid")" >"$work/$p.before"
        thread_switches "$pid" | sort >"$work/$p.threads.before"
    done
    sleep "$seconds"
    for p in app base tick play; do
        eval "pid=\$$p"
        read -r ns vol inv <"$work/$p.before"
        # cpu_ms wakeups/s involuntary/s peak_kb threads anon_kb file_kb
        echo "$(cpu_ns "$pid") $(switches "$pid") $(peak_kb "$pid") $(ls "/proc/$pid/task" | wc -l)" \
            "$(awk '/^RssAnon/ { a = $2 } /^RssFile/ { f = $2 } END { print a, f }' "/proc/$pid/status")" |
            awk -v ns="$ns" -v v="$vol" -v n="$inv" -v s="$seconds" \
                '{ printf "%.3f %.2f %.2f %d %d %d %d\n", ($1 - ns) / 1e6, ($2 - v) / s, ($3 - n) / s, $4, $5, $6, $7 }' \
                >>"$work/$p.figures"
        thread_switches "$pid" | sort >"$work/$p.threads.after"
    done
    for p in app base tick play; do
        eval "pid=\$$p"
        stop_program "$pid"
    done
    app=""
    base=""
    tick=""
    play=""
    run=$((run + 1))
done

col() { awk -v c="$2" '{ print $c }' "$work/$1.figures" | median; }
all() { awk -v c="$2" '{ printf "%s ", $c }' "$work/$1.figures"; }
echo "Idle, empty playlist: $seconds s once settled, median of $runs runs side by side"
printf '  %-22s %9s %8s %10s %13s %8s %8s %8s %8s\n' program cpu_ms cpu_% wakeups/s involuntary/s \
    peak_MB anon_MB file_MB threads
for p in app base tick play; do
    case $p in
        app) name=dorvella ;;
        base) name=bare_window ;;
        tick) name="bare_window --timer" ;;
        play) name="bare_window --playbin" ;;
    esac
    printf '  %-22s %9.2f %8.4f %10.2f %13.2f %8.1f %8.1f %8.1f %8d\n' "$name" "$(col $p 1)" \
        "$(awk -v c="$(col $p 1)" -v s="$seconds" 'BEGIN { print c / (s * 10) }')" \
        "$(col $p 2)" "$(col $p 3)" "$(awk -v k="$(col $p 4)" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="$(col $p 6)" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="$(col $p 7)" 'BEGIN { print k / 1024 }')" "$(col $p 5)"
done
echo "  cpu_ms of each run: dorvella $(all app 1)/ waking bare window $(all tick 1)"
echo "  wake-ups (voluntary switches) per thread, last run:"
for p in app base tick play; do
    join "$work/$p.threads.before" "$work/$p.threads.after" 2>/dev/null |
        awk -v s="$seconds" -v who="$p" '$3 - $2 > 0 { printf "    %-5s %-18s %.2f/s\n", who, $1, ($3 - $2) / s }' || true
done

awk -v ac="$(col app 1)" -v bc="$(col base 1)" -v tc="$(col tick 1)" -v aw="$(col app 2)" \
    -v bw="$(col base 2)" -v tw="$(col tick 2)" -v am="$(col app 4)" -v bm="$(col base 4)" \
    -v pm="$(col play 4)" -v s="$seconds" 'BEGIN {
    extra = (ac - tc) / s
    printf "| idle CPU, empty playlist, %d s | %.1f ms (%.3f%% of a core) | bare window waking every 500 ms %.1f ms (not waking %.1f ms) | %+.2f ms/s | the tick costs nothing measurable beyond its wake-up (< 0.5 ms/s) | %s |\n",
        s, ac, ac / (s * 10), tc, bc, extra, (extra < 0.5 ? "met" : "MISSED")
    printf "| idle wake-ups | %.2f /s | bare window waking every 500 ms %.2f /s (not waking %.2f /s) | %+.2f /s | no busy wake-ups | %s |\n",
        aw, tw, bw, aw - tw, (aw - tw <= 1 ? "met" : "MISSED")
    printf "| idle peak memory | %.1f MB | bare window %.1f MB (with playbin %.1f MB) | %.2fx (%.2fx) | < 1.3x | %s |\n",
        am / 1024, bm / 1024, pm / 1024, am / bm, am / pm, (am / bm < 1.3 ? "met" : "MISSED")
}'

# Shared by the whole-process benchmarks (sourced, POSIX sh): a private X
# server started outside every timed part, and what /proc tells about a
# running process. The caller sets `build` (the build folder) first.

media=$(cd "$(dirname "$0")/../../tests/data/media" && pwd)
dorvella="$build/src/app/dorvella"
bare="$build/bench/app/bare_window"
first_paint="$build/bench/app/first_paint"
unset QT_QPA_PLATFORM  # both programs draw on the X server
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "$tool" ]; then
            echo "missing: $tool (scripts/deps.sh --test installs the tools; build first)" >&2
            exit 2
        fi
    done
}

# Xvfb on a free display, black root (first_paint looks for non-black pixels),
# kept as it is when its last client leaves (a reset refuses new clients).
# Ended by stop_x, which the callers run on exit.
xvfb_pid=""
start_x() {
    need Xvfb
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -br -noreset -nolisten tcp 3>"$displayfile" 2>/dev/null &
    xvfb_pid=$!
    tries=0
    while [ ! -s "$displayfile" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "Xvfb did not start" >&2
            exit 2
        fi
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$displayfile")"
    export DISPLAY
    rm -f "$displayfile"
}
stop_x() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}

# CPU time of a process in ms, from utime + stime (threads that ended count).
cpu_ms() {
    sed 's/.*) //' "/proc/$1/stat" | awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f\n", ($12 + $13) * 1000 / hz }'
}

# CPU time of a process's live threads in ns (finer than cpu_ms; use it while
# no thread starts or ends).
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# Context switches of all live threads: voluntary (the thread slept and was
# woken) and involuntary.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^voluntary_ctxt_switches/ { v += $2 } /^nonvoluntary_ctxt_switches/ { n += $2 } END { print v + 0, n + 0 }'
}

# "thread-name voluntary-switches" per live thread.
thread_switches() {
    for task in /proc/"$1"/task/*; do
        printf '%s %s\n' "$(tr ' ' '_' <"$task/comm" 2>/dev/null)" \
            "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)"
    done
}

# Peak resident memory in KiB.
peak_kb() {
    awk '/^VmHWM/ { print $2 }' "/proc/$1/status"
}

# The median of the numbers on stdin, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'
}

# The id of the first window a process shows (waits up to 30 s).
window_of() {
    timeout 30 xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n 1
}

# Ends a process this script started, and waits for it.
stop_program() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

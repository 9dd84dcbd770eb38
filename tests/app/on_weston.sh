#!/bin/sh
# Runs a command on a headless Weston of its own: a private runtime folder,
# its own socket, no configuration of the user's, the Wayland platform of Qt.
# Weston ends with the command.
set -eu
runtime=$(mktemp -d)
chmod 700 "$runtime"
log=$runtime/weston.log
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-test \
    --width=1280 --height=1024 --idle-time=0 --no-config >"$log" 2>&1 &
weston=$!
cleanup() {
    kill "$weston" 2>/dev/null || true
    wait "$weston" 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT
# Ready once it listens (up to 10 s).
tries=0
while [ ! -S "$runtime/wayland-test" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$weston" 2>/dev/null; then
        echo "on_weston: Weston did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
unset DISPLAY
status=0
"$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# Starts the real window under Xvfb and saves a screenshot of it.
#   scripts/screenshot.sh [out.png] [seconds to wait] [extra arguments for dorvella]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshot.png}"
wait="${2:-3}"
binary="${DORVELLA_BINARY:-build/debug/src/app/dorvella}"
[[ -x "$binary" ]] || binary=build/release/src/app/dorvella
xvfb-run -a -s "-screen 0 640x720x24" bash -c "
  '$binary' & pid=\$!
  sleep '$wait'
  import -window root -crop 431x654+0+0 '$out'
  kill \$pid"
echo "saved $out"

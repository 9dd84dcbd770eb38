#!/usr/bin/env bash
# Installs the Debian 12 packages Dorvella needs, if any are missing, and
# never removes a package to do so.
#   scripts/deps.sh            what building and running needs: debian/control's
#                              Build-Depends (debhelper left out), and the
#                              package's Depends and Recommends
#   scripts/deps.sh --package  what building and checking the Debian package
#                              needs (scripts/check_install.sh), and no more
#   scripts/deps.sh --suite    building, running and the test suite's tools
#                              (scripts/test.sh --quick and --loaded)
#   scripts/deps.sh --test     everything the full scripts/test.sh and CI need
# With DORVELLA_DEPS_DRY=1 it prints what it wants and what is missing, asks
# apt-get to simulate the installation, and changes nothing.
#
# debian/control is the one list of what Dorvella builds and runs with; the
# lists below hold only what the package does not need: the tools of the
# tests, of the package checks and of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every package build needs them (dpkg-dev's build-essential), so debian/control
# may not list them.
implied=(build-essential)
test=(
  xvfb xauth imagemagick             # a display without a screen, and screenshots
  poppler-utils                      # pdftotext, to read the help document back
  gstreamer1.0-tools                 # gst-launch-1.0 (makes the 1080p film), gst-inspect-1.0
  gstreamer1.0-plugins-base-apps     # gst-play-1.0, the benchmarks' baseline
  gstreamer1.0-x                     # gst-play-1.0's default X video sink
  libbenchmark-dev libx11-dev        # benchmarks: Google Benchmark; first_paint watches X
  xdotool time                       # benchmarks: clicks a playlist together; /usr/bin/time
  dbus-daemon                        # a private bus for the sleep inhibitor and the media controls
  playerctl                          # the media controls driven as a desktop's tools drive them
  weston                             # a headless Wayland compositor
  # A file system whose listing fails part-way. FUSE 2's library only: the
  # `fuse` tools conflict with Debian 12's fuse3, which desktops depend on.
  libfuse2 python3-fusepy
  pulseaudio pulseaudio-utils        # a private sound server that a test kills and restarts
  gstreamer1.0-pulseaudio            # the desktop output plays through it (pulsesink)
  stress-ng                          # the load beside scripts/test.sh --loaded
)
package=(
  lintian devscripts                 # lintian; hardening-check
  desktop-file-utils appstream       # validators for the desktop entry and metainfo
)
ci=(
  mingw-w64                          # cross-compiles the Windows platform files
  libz-mingw-w64-dev                 # zlib for the Windows build of Qt Core (scripts/win_qt.sh)
  wine64                             # runs the Windows tests (scripts/test_windows.sh)
  autopkgtest                        # runs debian/tests against the built package
)

# One field of a paragraph of debian/control, one comma-separated clause a
# line ("a (>= 1) | b" stays one clause). $1: "Source" for the first
# paragraph, else the binary package's name.
control_field() {
    awk -v para="$1" -v field="$2" '
        BEGIN { RS = ""; FS = "\n" }
        (para == "Source" && NR == 1) || $1 == "Package: " para {
            take = 0
            for (i = 1; i <= NF; i++) {
                line = $i
                if (line ~ /^#/) continue
                if (line ~ /^[^ \t]/) {
                    name = line
                    sub(/:.*/, "", name)
                    take = tolower(name) == tolower(field)
                    sub(/^[^:]*:/, "", line)
                }
                if (take) value = value " " line
            }
        }
        END {
            n = split(value, clauses, ",")
            for (i = 1; i <= n; i++) {
                c = clauses[i]
                gsub(/[ \t]+/, " ", c)
                sub(/^ /, "", c)
                sub(/ $/, "", c)
                if (c != "") print c
            }
        }' debian/control
}

# The clauses of debian/control that this mode wants: substitution variables
# (${shlibs:Depends}, filled in by the package build) left out, and debhelper
# only where the Debian package is built.
clauses=()
add_control() {
    local clause
    while IFS= read -r clause; do
        [[ $clause == *"\${"* ]] && continue
        [[ $clause == debhelper-compat* && $with_debhelper -eq 0 ]] && continue
        clauses+=("$clause")
    done < <(control_field "$@")
}

with_debhelper=0
case "${1:-}" in
    "") run=1 tools=("${implied[@]}") ;;
    --package) run=0 with_debhelper=1 tools=("${implied[@]}" "${package[@]}") ;;
    --suite) run=1 tools=("${implied[@]}" "${test[@]}") ;;
    --test) run=1 with_debhelper=1 tools=("${implied[@]}" "${test[@]}" "${package[@]}" "${ci[@]}") ;;
    *)
        echo "usage: scripts/deps.sh [--package | --suite | --test]" >&2
        exit 2
        ;;
esac
add_control Source Build-Depends
if ((run)); then
    add_control dorvella Depends
    add_control dorvella Recommends
fi
clauses+=("${tools[@]}")

# Whether a clause is met: dpkg-checkbuilddeps weighs versions, alternatives
# and packages that provide a name. Before dpkg-dev is there (a fresh
# machine), any alternative installed under its own name will do.
have_checker() { command -v dpkg-checkbuilddeps >/dev/null; }
met() {
    if have_checker; then
        dpkg-checkbuilddeps -d "$1" /dev/null >/dev/null 2>&1
        return
    fi
    local alt
    local -a alts
    IFS='|' read -ra alts <<<"$1"
    for alt in "${alts[@]}"; do
        dpkg-query -W -f='${Status}' "$(package_of "$alt")" 2>/dev/null | grep -q "install ok installed" &&
            return 0
    done
    return 1
}
# What apt-get installs for a clause: its first alternative, without version
# or architecture; debhelper-compat is provided by debhelper.
package_of() {
    local name
    read -r name _ <<<"${1%%|*}"
    name=${name%%:*}
    [[ $name == debhelper-compat ]] && name=debhelper
    echo "$name"
}

joined=$(printf '%s, ' "${clauses[@]}")
missing=()
if ! have_checker || ! dpkg-checkbuilddeps -d "${joined%, }" /dev/null >/dev/null 2>&1; then
    for clause in "${clauses[@]}"; do
        met "$clause" || missing+=("$(package_of "$clause")")
    done
fi

dry=${DORVELLA_DEPS_DRY:-0}
if [[ $dry != 0 ]]; then
    echo "deps.sh: wants: ${joined%, }"
    echo "deps.sh: missing: ${missing[*]:-(nothing)}"
fi
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi

# Names each missing package that apt-get could install only by removing
# others (fuse against fuse3, say), and what it would remove.
explain_refusal() {
    local p removed found=0
    for p in "${missing[@]}"; do
        removed=$(apt-get -s -q install --no-install-recommends "$p" 2>/dev/null |
            sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
        if [[ -n $removed ]]; then
            echo "deps.sh: $p conflicts with installed packages; installing it would remove: ${removed% }" >&2
            found=1
        fi
    done
    if ((found)); then
        echo "deps.sh: nothing was installed or removed; resolve the conflict by hand" >&2
    fi
}

install=(apt-get install -y -q --no-install-recommends --no-remove)
if [[ $dry != 0 ]]; then
    # A simulation changes nothing and needs no root.
    if ! apt-get "${install[@]:1}" -s "${missing[@]}" >/dev/null 2>&1; then
        explain_refusal
        echo "deps.sh: apt-get would not install: ${missing[*]}" >&2
        exit 1
    fi
    echo "deps.sh: apt-get would install them without removing anything"
    exit 0
fi

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${install[@]}" "${missing[@]}"; then
    explain_refusal
    echo "deps.sh: apt-get did not install: ${missing[*]}" >&2
    exit 1
fi
# A version too old for debian/control's bounds shows here.
if have_checker && ! dpkg-checkbuilddeps -d "${joined%, }" /dev/null; then
    echo "deps.sh: installed, but what debian/control asks for is still not met" >&2
    exit 1
fi

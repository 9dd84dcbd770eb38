#!/usr/bin/env bash
# Installs the Debian 12 packages Dorvella needs, if any are missing.
#   scripts/deps.sh          what building and running needs
#   scripts/deps.sh --test   also what the tests and CI need
#   scripts/deps.sh --package
#                            what building and checking the Debian package
#                            needs (scripts/check_install.sh), and no more
set -euo pipefail

build=(
  build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  # fonts for the window and the help document
  fonts-dejavu-core
)
run=(
  # decoders for mp3, mp4 (H.264/AAC), wav, m4a, avi, mid, au, snd
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav timgm6mb-soundfont
  # Qt's Wayland platform: the window runs natively on a Wayland desktop
  qt6-wayland
  # a display without a screen, and screenshots
  xvfb xauth imagemagick
)
package=(
  debhelper                          # builds the package (dpkg-buildpackage, dh)
  lintian devscripts                 # lintian; hardening-check
  desktop-file-utils appstream       # validators for the desktop entry and metainfo
)
autopkgtest=(
  autopkgtest                        # runs debian/tests against the built package
)
test=(
  poppler-utils                      # pdftotext, to read the help document back
  mingw-w64                          # cross-compiles the Windows platform files
  gstreamer1.0-tools                 # gst-launch-1.0 (makes the 1080p film), gst-inspect-1.0
  gstreamer1.0-plugins-base-apps     # gst-play-1.0, the benchmarks' baseline
  gstreamer1.0-x                     # gst-play-1.0's default X video sink
  libbenchmark-dev libx11-dev        # benchmarks: Google Benchmark; first_paint watches X
  xdotool time                       # benchmarks: clicks a playlist together; /usr/bin/time
  dbus-daemon                        # a private bus for the sleep inhibitor and the media controls
  playerctl                          # the media controls driven as a desktop's tools drive them
  weston                             # a headless Wayland compositor
  fuse python3-fusepy                # a file system whose listing fails part-way
  pulseaudio pulseaudio-utils        # a private sound server that a test kills and restarts
  gstreamer1.0-pulseaudio            # the desktop output plays through it (pulsesink)
)

case "${1:-}" in
  "") packages=("${build[@]}" "${run[@]}") ;;
  --package) packages=("${build[@]}" "${package[@]}") ;;
  --test) packages=("${build[@]}" "${run[@]}" "${package[@]}" "${autopkgtest[@]}" "${test[@]}") ;;
  *)
    echo "usage: scripts/deps.sh [--package | --test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

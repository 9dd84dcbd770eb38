#!/bin/sh
# Writes a 1080p H.264/AAC mp4, the size of a real film's picture, for the
# video benchmark: a moving test picture with a tone, encoded by openh264enc
# (gstreamer1.0-plugins-bad) and avenc_aac (gstreamer1.0-libav).
#   bench/player/make_1080p.sh OUT.mp4 [SECONDS]    (default 20 s)
# Kept as a script rather than a file: it is some 20 MB, and takes under a
# minute to make.
set -eu
out=${1:?usage: $0 OUT.mp4 [SECONDS]}
seconds=${2:-20}
frames=$((seconds * 30))
tmp="$out.part"
trap 'rm -f "$tmp"' EXIT
gst-launch-1.0 -q -e \
    videotestsrc num-buffers="$frames" pattern=smpte horizontal-speed=3 \
    ! video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 \
    ! openh264enc bitrate=4000000 complexity=low ! h264parse ! queue ! mp4mux name=mux \
    ! filesink location="$tmp" \
    audiotestsrc num-buffers=$((seconds * 44100 / 1024)) samplesperbuffer=1024 wave=sine freq=440 \
    ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_aac ! aacparse ! queue ! mux.
mv "$tmp" "$out"
trap - EXIT

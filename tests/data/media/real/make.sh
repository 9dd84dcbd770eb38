#!/bin/sh
# Makes the files "other tools wrote" that the playback tests play: each the
# way ffmpeg or sox writes it, 3 s long (the cut mp4 promises 3 s and holds
# less; the long film is 30 s). Needs ffmpeg (with libx264 and libmp3lame)
# and sox. Run from anywhere:
#   sh tests/data/media/real/make.sh
set -eu
cd "$(dirname "$0")"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
tone() { # seconds: a rising tone, so that a wrong position is audible
    sox -n -r 22050 -c 1 -b 16 -e signed -t raw - synth "$1" sine 440-880 gain -6
}
raw="-f s16le -ar 22050 -ac 1"

# mp3 without a Xing/Info header: the length is known only once the parser
# has seen enough frames (constant bit rate), and moves while it plays
# (variable bit rate).
tone 3 | ff $raw -i - -map_metadata -1 -c:a libmp3lame -b:a 32k -write_xing 0 cbr-noxing.mp3
tone 3 | ff $raw -i - -map_metadata -1 -c:a libmp3lame -q:a 6 -write_xing 0 vbr-noxing.mp3

# mp3 with a large ID3v2 tag: a 150 kB cover picture (noise does not compress).
ff -f lavfi -i "nullsrc=size=320x320,geq=r=random(1)*255:g=random(2)*255:b=random(3)*255" \
    -frames:v 1 -pix_fmt rgb24 cover.png
tone 3 | ff $raw -i - -i cover.png -map 0:a -map 1:v -map_metadata -1 -c:a libmp3lame -b:a 32k \
    -c:v copy -id3v2_version 3 -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" \
    cover.mp3
rm cover.png

# mp4 (H.264 + AAC) and m4a (AAC) with the index after the data (ffmpeg's
# default), and fragmented as ffmpeg writes them to a pipe (a fragment from
# each key frame on; one key frame in these 3 s, as with ffmpeg's default of
# one every 250 frames). Fragments of a second or less show a limit of
# GStreamer 1.22: see docs/formats.md.
video="-f lavfi -i smptebars=size=160x120:rate=10:duration=3"
h264="-c:v libx264 -preset veryslow -crf 34 -pix_fmt yuv420p -profile:v baseline"
aac="-c:a aac -ac 1 -ar 22050 -b:a 24k"
tone 3 | ff $raw -i - $video -map 1:v -map 0:a -map_metadata -1 $h264 $aac -shortest index-last.mp4
tone 3 | ff $raw -i - -map_metadata -1 $aac index-last.m4a
tone 3 | ff $raw -i - $video -map 1:v -map 0:a -map_metadata -1 $h264 $aac -shortest \
    -f mp4 -movflags +frag_keyframe+empty_moov - | cat >fragmented.mp4
tone 3 | ff $raw -i - -map_metadata -1 $aac -f mp4 -movflags +frag_keyframe+empty_moov - |
    cat >fragmented.m4a

# A 30 s film, index after the data, a key frame every second: seeked far
# into before its drive stops answering.
tone 30 | ff $raw -i - -f lavfi -i smptebars=size=160x120:rate=10:duration=30 -map 1:v -map 0:a \
    -map_metadata -1 $h264 -g 10 $aac -shortest long.mp4

# An mp4 cut short: its index (at the front) promises 3 s, the file holds
# about the first half of its data.
tone 3 | ff $raw -i - $video -map 1:v -map 0:a -map_metadata -1 $h264 $aac -shortest \
    -movflags +faststart cut-full.mp4
size=$(wc -c <cut-full.mp4)
head -c $((size / 2)) cut-full.mp4 >cut.mp4
rm cut-full.mp4

# wav and au written to a pipe: the tools cannot go back to fill in the
# sizes, which stay 0xffffffff ("unknown").
tone 3 | ff $raw -i - -map_metadata -1 -c:a pcm_s16le -f wav - | cat >unknown-size.wav
tone 3 | sox -t raw -r 22050 -c 1 -b 16 -e signed - -t au -e mu-law - | cat >unknown-size.au

# A wav named .mp3: the type comes from what is inside.
tone 3 | ff $raw -i - -map_metadata -1 -c:a pcm_u8 -ar 8000 -f wav wav-inside.mp3

# What GStreamer 1.22 cannot play (docs/formats.md): a big-endian
# RIFX wav, and a wav whose data chunk has an odd size and no pad byte after it.
sox -n -r 8000 -c 1 -b 16 -e signed -B -t wav rifx.wav synth 1 sine 440 gain -6
sox -n -r 8001 -c 1 -b 8 -e unsigned -t wav odd-padded.wav synth 1 sine 440 gain -6
head -c $(($(wc -c <odd-padded.wav) - 1)) odd-padded.wav >odd-unpadded.wav
rm odd-padded.wav

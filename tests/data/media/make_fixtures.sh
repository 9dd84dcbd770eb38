#!/bin/sh
# Makes the small media files the playback tests play: one per format of the
# browser's filter, a short one, and four that cannot be played.
# Needs ffmpeg (with libx264 and libmp3lame), sox and perl. Run from anywhere:
#   sh tests/data/media/make_fixtures.sh
set -eu
cd "$(dirname "$0")"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# A rising tone, so that a wrong position is audible.
tone() { # seconds
    sox -n -r 22050 -c 1 -b 16 -e signed -t raw - synth "$1" sine 440-880 gain -6
}
raw="-f s16le -ar 22050 -ac 1"

tone 3 | ff $raw -i - -map_metadata -1 -c:a libmp3lame -b:a 32k sample.mp3
tone 3 | ff $raw -i - -map_metadata -1 -c:a aac -b:a 24k sample.m4a
sox -n -r 8000 -c 1 -b 8 -e unsigned sample.wav synth 2 sine 440 gain -6
sox -n -r 8000 -c 1 -b 8 -e unsigned short.wav synth 1 sine 660 gain -6
# .au and .snd as mu-law: 16-bit linear PCM .au cannot be seeked in GStreamer 1.22.
sox -n -r 8000 -c 1 -e mu-law -t au sample.au synth 3 sine 330 gain -6
sox -n -r 8000 -c 1 -e mu-law -t au sample.snd synth 2 sine 550 gain -6

# 160x120 colour bars (non-black to the edges) and a tone, 2 s.
ff -f lavfi -i smptebars=size=160x120:rate=10:duration=2 -f lavfi -i sine=frequency=440:duration=2 \
    -map_metadata -1 -c:v libx264 -preset veryslow -crf 34 -pix_fmt yuv420p -profile:v baseline \
    -c:a aac -ac 1 -ar 22050 -b:a 24k -movflags +faststart -shortest sample.mp4
ff -f lavfi -i smptebars=size=160x120:rate=10:duration=2 -f lavfi -i sine=frequency=440:duration=2 \
    -map_metadata -1 -c:v mpeg4 -q:v 12 -c:a libmp3lame -ac 1 -ar 22050 -b:a 32k -shortest \
    sample.avi

# General MIDI, format 0, 480 ticks a quarter at 120 bpm: four quarter notes, 2 s.
{
    printf 'MThd\000\000\000\006\000\000\000\001\001\340'
    printf 'MTrk\000\000\000\062'
    printf '\000\377\121\003\007\241\040'   # tempo 500000 us a quarter
    printf '\000\300\000'                   # program 0, piano
    for note in '\074' '\100' '\103' '\110'; do  # C4 E4 G4 C5
        printf "\\000\\220${note}\\144"     # note on, velocity 100
        printf "\\203\\140\\200${note}\\100" # 480 ticks later, note off
    done
    printf '\000\377\057\000'               # end of track
} >sample.mid

# An AVI whose video no decoder takes: MPEG-4 video with its codec code
# ("FMP4", in the stream header and the format block) changed to one that
# nobody registers, so the demuxer gives video/x-avi-unknown. 32x24, 1 s.
ff -f lavfi -i smptebars=size=32x24:rate=5:duration=1 -map_metadata -1 -c:v mpeg4 -q:v 20 \
    nodecoder.avi
LC_ALL=C perl -0777 -pi -e 's/FMP4/DRV0/g' nodecoder.avi

# Files that cannot be played: random bytes, nothing at all, text named .mid.
LC_ALL=C awk 'BEGIN { srand(1995); for (i = 0; i < 4096; i++) printf "%c", int(rand() * 256) }' \
    </dev/null >broken.mp3
: >empty.mp3
printf 'This is not a MIDI file.\n' >text.mid

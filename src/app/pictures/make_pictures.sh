#!/bin/sh
# Renders the window's pictures from the sources beside this script.
#
# Sources: dorvella.mvg, banner.mvg, logo.mvg, help.mvg (ImageMagick vector
# drawings), help32.xpm, help16.xpm, hand.xpm (16-colour pixel drawings).
# Each picture the window shows has a NAME@2x variant drawn from its vector
# source at twice the density; above 100 % the window uses it (see
# `picture()` in ../pictures.cpp), so the pictures stay as crisp as the text.
# Needs ImageMagick 6 (`convert`), python3 and fonts-dejavu-core. The outputs
# are committed; run this again after changing a source.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pack() { python3 ./pack_pictures.py "$@"; }
# No time stamps, so that the same sources give the same bytes.
png() {
    out=$1
    shift
    convert "$@" -strip -define png:exclude-chunks=date,time "$out"
}

# Window and executable icon: one 24-bit 143 x 131 image. The PNG is what Qt
# loads; @2x serves high-density screens.
convert -density 96 mvg:dorvella.mvg -alpha off -depth 8 "$tmp/dorvella.png"
png PNG24:dorvella.png "$tmp/dorvella.png"
png PNG24:dorvella@2x.png -density 192 mvg:dorvella.mvg -alpha off -depth 8
pack ico dorvella.ico dorvella.png:24

# Banner and logo: one-frame GIF89a, 256-entry palette, no transparency.
for name in banner logo; do
    for density in 96:$name 192:$name@2x; do
        convert -density "${density%%:*}" mvg:$name.mvg -alpha off -dither FloydSteinberg \
            -colors 256 -interlace none "$tmp/${density#*:}.gif"
        pack gif "$tmp/${density#*:}.gif" "${density#*:}.gif"
    done
done

# Help picture: a 32 x 32 and a 16 x 16 image, 16 colours each, and the
# 64 x 64 one from the same drawing in outlines.
png PNG32:help32.png help32.xpm
png PNG32:help32@2x.png -density 192 -background none mvg:help.mvg -depth 8
png PNG32:help16.png help16.xpm
pack ico help.ico help32.xpm:4 help16.xpm:4

# Pointing hand: a 16-colour 32 x 32 icon; the cursor file carries the hot
# spot at the fingertip (11, 0), which Qt is given with hand.png.
png PNG32:hand.png hand.xpm
pack ico hand.ico hand.xpm:4
pack cur hand.cur hand.xpm:4:11:0

# The sizes the window relies on.
check() {
    actual=$(identify -format '%wx%h ' "$1" | sed 's/ $//')
    [ "$actual" = "$2" ] || { echo "$1: $actual, expected $2" >&2; exit 1; }
}
check dorvella.png 143x131
check dorvella.ico 143x131
check banner.gif 263x93
check banner@2x.gif 526x186
check logo.gif 250x60
check logo@2x.gif 500x120
check help.ico '32x32 16x16'
check help32.png 32x32
check help32@2x.png 64x64
check hand.ico 32x32
check hand.png 32x32
echo "pictures written to $(pwd)"

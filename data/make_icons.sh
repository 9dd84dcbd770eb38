#!/bin/sh
# Renders the desktop icons (hicolor theme sizes). From 32 px up they are the
# window icon's drawing, src/app/pictures/dorvella.mvg, so that the menu, the
# dock and the window show the same picture: the 143 x 131 artwork is drawn
# at four times its size, scaled to fit each square and centred on a
# transparent canvas. At 16 to 24 px its lettering would be a blur: those are
# rendered from the scalable icon, icons/dorvella.svg, the same picture
# without the word.
#
# Needs ImageMagick 6 (`convert`) and fonts-dejavu-core, like the window's
# pictures, and rsvg-convert (librsvg2-bin). The outputs
# (icons/dorvella-<size>.png) are committed; run this again after changing a
# drawing. The install rules give them, and the scalable icon, the
# application id as their name.
set -eu
cd "$(dirname "$0")"
source=../src/app/pictures/dorvella.mvg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 4 x 96 dpi: 572 x 524, large enough for every size below.
convert -density 384 "mvg:$source" -alpha off -depth 8 "$tmp/master.png"

mkdir -p icons
for size in 16 22 24 32 48 64 128 256; do
    # No time stamps, so that the same drawing gives the same bytes.
    if [ "$size" -lt 32 ]; then
        rsvg-convert -w "$size" -h "$size" icons/dorvella.svg -o "$tmp/$size.png"
        convert "$tmp/$size.png" -strip -define png:exclude-chunks=date,time \
            "PNG32:icons/dorvella-$size.png"
    else
        convert "$tmp/master.png" -resize "${size}x${size}" -alpha set \
            -background none -gravity center -extent "${size}x${size}" \
            -strip -define png:exclude-chunks=date,time "PNG32:icons/dorvella-$size.png"
    fi
    actual=$(identify -format '%wx%h' "icons/dorvella-$size.png")
    [ "$actual" = "${size}x${size}" ] || { echo "icons/dorvella-$size.png: $actual" >&2; exit 1; }
done
echo "icons written to $(pwd)/icons"

#!/usr/bin/env python3
"""Writes the Windows icon and cursor files and tidies the GIFs.

ImageMagick writes icons as 32-bit images with alpha and adds its own
application block to GIFs; the window wants classic icons (24-bit, or 16
colours with a transparency mask) and plain GIFs, so those two steps are done
here. Pixels are read through ImageMagick's `convert` as raw RGBA.

  pack_pictures.py ico OUT.ico IMAGE:BITS [IMAGE:BITS ...]
  pack_pictures.py cur OUT.cur IMAGE:BITS:HOTX:HOTY
  pack_pictures.py gif IN.gif OUT.gif
"""
import struct
import subprocess
import sys

# The sixteen colours of the classic 4-bit palette, in their usual order.
VGA16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def read_rgba(path):
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path + "[0]", "-depth", "8", "RGBA:-"], check=True,
                         capture_output=True).stdout
    if len(raw) != width * height * 4:
        sys.exit(f"{path}: unexpected pixel data size")
    pixels = [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]
    return width, height, pixels


def row_stride(width, bits):
    return (width * bits + 31) // 32 * 4


def icon_image(path, bits):
    """One icon image: BITMAPINFOHEADER, palette, colour rows and mask, bottom-up."""
    width, height, pixels = read_rgba(path)
    xor_stride, and_stride = row_stride(width, bits), row_stride(width, 1)
    xor_rows, and_rows = [], []
    for y in reversed(range(height)):
        xor_row, and_row = bytearray(xor_stride), bytearray(and_stride)
        for x in range(width):
            r, g, b, a = pixels[y * width + x]
            if a not in (0, 255):
                sys.exit(f"{path}: pixel {x},{y} is neither opaque nor transparent")
            if a == 0:
                and_row[x // 8] |= 0x80 >> (x % 8)
                r = g = b = 0
            if bits == 24:
                xor_row[x * 3:x * 3 + 3] = bytes((b, g, r))
            elif bits == 4:
                try:
                    index = VGA16.index((r, g, b))
                except ValueError:
                    sys.exit(f"{path}: colour #{r:02X}{g:02X}{b:02X} at {x},{y} "
                             "is not in the 16-colour palette")
                xor_row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            else:
                sys.exit(f"unsupported depth {bits}")
        xor_rows.append(bytes(xor_row))
        and_rows.append(bytes(and_row))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA16) if bits == 4 else b""
    image_size = xor_stride * height + and_stride * height
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, image_size, 0, 0,
                         16 if bits == 4 else 0, 0)
    data = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    return width, height, bits, data


def write_icon_file(out, kind, images):
    """kind 1 = icon, 2 = cursor; images are (width, height, bits, data, hotspot or None)."""
    directory = struct.pack("<HHH", 0, kind, len(images))
    offset = len(directory) + 16 * len(images)
    entries, blobs = b"", b""
    for width, height, bits, data, hotspot in images:
        colours = 16 if bits == 4 else 0
        planes, bitcount = hotspot if hotspot else (1, bits)
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, planes,
                               bitcount, len(data), offset)
        offset += len(data)
        blobs += data
    with open(out, "wb") as f:
        f.write(directory + entries + blobs)


def clean_gif(src, out):
    """Copies a GIF keeping only the header, palette, image and trailer."""
    d = open(src, "rb").read()
    if d[:6] != b"GIF89a":
        sys.exit(f"{src}: not a GIF89a file")
    p = 13 + (3 * 2 ** ((d[10] & 7) + 1) if d[10] & 0x80 else 0)
    result = bytearray(d[:p])
    while True:
        block = d[p]
        if block == 0x3B:
            result += b"\x3b"
            break
        if block == 0x21:  # extension: dropped
            p += 2
            while d[p]:
                p += d[p] + 1
            p += 1
        elif block == 0x2C:  # image descriptor, local palette, LZW data
            start = p
            flags = d[p + 9]
            p += 10 + (3 * 2 ** ((flags & 7) + 1) if flags & 0x80 else 0) + 1
            while d[p]:
                p += d[p] + 1
            p += 1
            result += d[start:p]
        else:
            sys.exit(f"{src}: unexpected block 0x{block:02x}")
    with open(out, "wb") as f:
        f.write(result)


def main(argv):
    if len(argv) >= 3 and argv[0] == "ico":
        images = []
        for item in argv[2:]:
            path, bits = item.rsplit(":", 1)
            images.append(icon_image(path, int(bits)) + (None,))
        write_icon_file(argv[1], 1, images)
    elif len(argv) == 3 and argv[0] == "cur":
        path, bits, hot_x, hot_y = argv[2].rsplit(":", 3)
        images = [icon_image(path, int(bits)) + ((int(hot_x), int(hot_y)),)]
        write_icon_file(argv[1], 2, images)
    elif len(argv) == 3 and argv[0] == "gif":
        clean_gif(argv[1], argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Turns Bramblet's SVG icon into the Windows icon group and the desktop PNGs.

    make_icons.py SVG OUTPUT_DIR

writes OUTPUT_DIR/Bramblet.ico and OUTPUT_DIR/bramblet-<size>.png. The
icon group holds 48, 32, 24 and 16 px, each in 16 colours, 256 colours and
32-bit colour with alpha, then 256 px as PNG. Every picture is drawn from the
SVG at its own size by rsvg-convert ($RSVG_CONVERT, or the one on PATH). The
same SVG and rsvg-convert give the same bytes: palettes come from a
deterministic median cut, without dithering.
"""

import os
import pathlib
import struct
import subprocess
import sys
import zlib

ICON_SIZES = (48, 32, 24, 16)
ICON_BIT_COUNTS = (4, 8, 32)
PNG_ICON_SIZE = 256
DESKTOP_SIZES = (16, 24, 32, 48, 64, 128, 256)
OPAQUE = 128  # palettized pictures have 1-bit transparency: alpha below this is clear


def render_png(svg, size):
    command = [os.environ.get("RSVG_CONVERT", "rsvg-convert"), "--width", str(size), "--height", str(size),
               "--format", "png", str(svg)]
    return subprocess.run(command, check=True, capture_output=True).stdout


# ---------------------------------------------------------------------------
# PNG decoding: rsvg-convert writes 8-bit RGBA, non-interlaced.

def png_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    return (left, up, up_left)[distances.index(min(distances))]


def unfilter_rows(raw, width, height, bytes_per_pixel=4):
    stride = width * bytes_per_pixel
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - bytes_per_pixel] if i >= bytes_per_pixel else 0
            up_left = previous[i - bytes_per_pixel] if i >= bytes_per_pixel else 0
            predictor = (0, left, previous[i], (left + previous[i]) // 2, paeth(left, previous[i], up_left))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        rows.append(line)
        previous = line
    return rows


def decode_rgba(data):
    """Returns the pixels as rows of (r, g, b, a), top row first."""
    idat = b""
    for kind, body in png_chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError("expected 8-bit RGBA without interlacing")
        elif kind == b"IDAT":
            idat += body
    rows = unfilter_rows(zlib.decompress(idat), width, height)
    return [[tuple(row[x:x + 4]) for x in range(0, len(row), 4)] for row in rows]


# ---------------------------------------------------------------------------
# Palettes

def median_cut(colours, count):
    """Up to `count` colours that stand for `colours` (a list of (r, g, b))."""
    boxes = [sorted(colours)]
    while len(boxes) < count:
        splittable = [i for i, box in enumerate(boxes) if spread(box) > 0]
        if not splittable:
            break
        # The widest spread, whatever its pixel count, so that small spots of
        # strong colour (the red light) do not merge into their neighbours.
        box = boxes.pop(max(splittable, key=lambda i: spread(boxes[i])))
        channel = max(range(3), key=lambda c: channel_range(box, c))
        box.sort(key=lambda colour: (colour[channel], colour))
        middle = len(box) // 2
        while middle > 1 and box[middle - 1][channel] == box[middle][channel]:
            middle -= 1
        boxes += [box[:middle], box[middle:]]
    return sorted(tuple(round(sum(c[i] for c in box) / len(box)) for i in range(3)) for box in boxes)


def spread(box):
    return max(channel_range(box, c) for c in range(3))


def channel_range(box, channel):
    values = [colour[channel] for colour in box]
    return max(values) - min(values)


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], colour)))


# ---------------------------------------------------------------------------
# Icon images: BITMAPINFOHEADER, palette, colour rows and the 1-bit AND mask,
# rows bottom-up, each padded to 4 bytes.

def padded(row):
    return row + b"\0" * (-len(row) % 4)


def pack_bits(values, bits):
    per_byte, out = 8 // bits, bytearray()
    for at in range(0, len(values), per_byte):
        byte = 0
        for i, value in enumerate(values[at:at + per_byte]):
            byte |= value << (8 - bits * (i + 1))
        out.append(byte)
    return bytes(out)


def and_mask(pixels):
    return b"".join(padded(pack_bits([int(a < OPAQUE) for _, _, _, a in row], 1)) for row in reversed(pixels))


def palettized_rows(pixels, bits):
    """Colour table and rows for 4 or 8 bits; entry 0 is black, which clear pixels use."""
    opaque = [(r, g, b) for row in pixels for r, g, b, a in row if a >= OPAQUE]
    palette = [(0, 0, 0)] + median_cut(opaque, (1 << bits) - 1)
    lookup = {colour: nearest(palette, colour) for colour in set(opaque)}
    rows = [padded(pack_bits([lookup[(r, g, b)] if a >= OPAQUE else 0 for r, g, b, a in row], bits))
            for row in reversed(pixels)]
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    return b"".join(bytes((b, g, r, 0)) for r, g, b in palette), b"".join(rows)


def bgra_rows(pixels):
    return b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for r, g, b, a in row)


def bitmap_icon_image(pixels, bits):
    size = len(pixels)
    colour_table, rows = palettized_rows(pixels, bits) if bits < 32 else (b"", bgra_rows(pixels))
    mask = and_mask(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, len(rows) + len(mask), 0, 0,
                         1 << bits if bits < 32 else 0, 0)
    return header + colour_table + rows + mask


# ---------------------------------------------------------------------------
# The .ico file: ICONDIR, one ICONDIRENTRY per image, then the images.

def ico_file(images):
    """`images` is a list of (size, bit count, image bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, bodies = b"", b""
    for size, bits, image in images:
        colours = 1 << bits if bits < 8 else 0
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(image), offset)
        bodies += image
        offset += len(image)
    return directory + entries + bodies


def main(svg, output_dir):
    output_dir.mkdir(parents=True, exist_ok=True)
    rendered = {size: render_png(svg, size) for size in {*ICON_SIZES, PNG_ICON_SIZE, *DESKTOP_SIZES}}
    images = []
    for size in ICON_SIZES:
        pixels = decode_rgba(rendered[size])
        images += [(size, bits, bitmap_icon_image(pixels, bits)) for bits in ICON_BIT_COUNTS]
    images.append((PNG_ICON_SIZE, 32, rendered[PNG_ICON_SIZE]))
    (output_dir / "Bramblet.ico").write_bytes(ico_file(images))
    for size in DESKTOP_SIZES:
        (output_dir / f"bramblet-{size}.png").write_bytes(rendered[size])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_icons.py SVG OUTPUT_DIR")
    main(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]))

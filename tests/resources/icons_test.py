#!/usr/bin/env python3
"""Checks the icons drawn from bramblet.svg: drawing them again gives the same
bytes, the desktop PNGs have their sizes, and the 16- and 256-colour images of
the icon group show the picture of the 32-bit ones.

    icons_test.py --make-icons make_icons.py --svg bramblet.svg --built DIR
"""

import argparse
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest

DESKTOP_SIZES = (16, 24, 32, 48, 64, 128, 256)
BITMAP_SIZES = (48, 32, 24, 16)
# Mean distance per colour channel, over the opaque pixels, that each palette may leave.
MAX_MEAN_ERROR = {4: 12.0, 8: 3.0}

ARGS = None  # set in __main__


def align4(offset):
    return (offset + 3) & ~3


def png_header(data):
    """(width, height, bit depth, colour type) of a PNG file."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n") or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack_from(">IIBB", data, 16)


def ico_images(data):
    """{(size, bits): image bytes} of an .ico file."""
    _, _, count = struct.unpack_from("<HHH", data)
    images = {}
    for i in range(count):
        width, _, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images[(width or 256, bits)] = data[offset:offset + size]
    return images


def decode_bitmap_image(image):
    """Rows of ((r, g, b), alpha or None, opaque by the mask), top row first."""
    _, width, double_height, _, bits = struct.unpack_from("<IiiHH", image)
    height, at = double_height // 2, 40
    palette = []
    if bits <= 8:
        palette = [(image[p + 2], image[p + 1], image[p]) for p in range(at, at + (4 << bits), 4)]  # BGR0
        at += 4 << bits
    stride, mask_stride = align4((width * bits + 7) // 8), align4((width + 7) // 8)
    mask_at = at + height * stride
    rows = []
    for y in range(height):
        row_at, row_mask_at = at + (height - 1 - y) * stride, mask_at + (height - 1 - y) * mask_stride
        row = []
        for x in range(width):
            opaque = not (image[row_mask_at + x // 8] >> (7 - x % 8) & 1)
            if bits == 32:
                blue, green, red, alpha = image[row_at + 4 * x:row_at + 4 * x + 4]
                row.append(((red, green, blue), alpha, opaque))
            else:
                per_byte = 8 // bits
                index = image[row_at + x // per_byte] >> (8 - bits * (x % per_byte + 1)) & ((1 << bits) - 1)
                row.append((palette[index], None, opaque))
        rows.append(row)
    return rows


class Icons(unittest.TestCase):
    def test_drawing_again_gives_the_same_bytes(self):
        built = pathlib.Path(ARGS.built)
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([sys.executable, ARGS.make_icons, ARGS.svg, scratch], check=True)
            again = {path.name: path.read_bytes() for path in pathlib.Path(scratch).iterdir()}
        self.assertEqual(sorted(again), sorted(path.name for path in built.iterdir()))
        for name, data in again.items():
            self.assertEqual(data, (built / name).read_bytes(), name)

    def test_desktop_pngs_have_their_sizes(self):
        for size in DESKTOP_SIZES:
            data = (pathlib.Path(ARGS.built) / f"bramblet-{size}.png").read_bytes()
            self.assertEqual(png_header(data), (size, size, 8, 6), size)  # 8-bit RGBA

    def test_palettized_images_show_the_picture_of_the_32_bit_ones(self):
        images = ico_images((pathlib.Path(ARGS.built) / "Bramblet.ico").read_bytes())
        for size in BITMAP_SIZES:
            full = [pixel for row in decode_bitmap_image(images[(size, 32)]) for pixel in row]
            self.assertEqual(len(full), size * size)
            opaque = [pixel[2] for pixel in full]
            self.assertEqual(opaque, [alpha >= 128 for _, alpha, _ in full], f"{size} px mask follows alpha")
            self.assertTrue(0 < sum(opaque) < len(opaque), f"{size} px has clear and opaque pixels")
            for bits, max_error in MAX_MEAN_ERROR.items():
                with self.subTest(size=size, bits=bits):
                    reduced = [pixel for row in decode_bitmap_image(images[(size, bits)]) for pixel in row]
                    self.assertEqual([pixel[2] for pixel in reduced], opaque)
                    errors = [abs(a - b) for (want, _, shown), (got, _, _) in zip(full, reduced) if shown
                              for a, b in zip(want, got)]
                    self.assertLessEqual(sum(errors) / len(errors), max_error)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--make-icons", required=True)
    parser.add_argument("--svg", required=True)
    parser.add_argument("--built", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])

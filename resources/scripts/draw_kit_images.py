#!/usr/bin/env python3
"""Draws the kits' placeholder images into their bundles as small RGBA PNG files.

Usage: draw_kit_images.py BUNDLES_DIR
Writes OrvaneKitCore.bundle/*.png and OrvaneKitContentViews.bundle/*.png below BUNDLES_DIR.
"""

import os
import struct
import sys
import zlib


def png(width, height, pixel):
    """PNG bytes of an RGBA image whose pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def solid(rgba):
    return lambda x, y: rgba


def rounded(width, height, radius, rgba):
    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        inside = (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
        return rgba if inside else (0, 0, 0, 0)
    return pixel


def box(size, border, fill, checked):
    def pixel(x, y):
        edge = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
        if edge:
            return border
        if checked:
            # A tick: the short stroke down to the left, the long one up to the right.
            on_short = abs((y - 11) - (x - 5)) <= 1 and 5 <= x <= 9
            on_long = abs((y - 15) + (x - 9)) <= 1 and 9 <= x <= 17
            if on_short or on_long:
                return (255, 255, 255, 255)
            return fill
        return (0, 0, 0, 0)
    return pixel


BLUE = (76, 144, 249, 255)
RED = (225, 76, 65, 255)

IMAGES = {
    "OrvaneKitCore.bundle": {
        "checkbox": (22, 22, box(22, (117, 117, 117, 255), None, False)),
        "checkbox_checked": (22, 22, box(22, BLUE, BLUE, True)),
        "cell_background_selected_dark": (3, 3, solid((34, 34, 34, 255))),
        "cell_divider": (1, 1, solid((224, 224, 224, 255))),
        "cell_disclosure_accessory": (
            8, 13, lambda x, y: (117, 117, 117, 255) if abs(x - (6 - abs(y - 6))) <= 1
            else (0, 0, 0, 0)),
        "checkmark": (16, 12, lambda x, y: BLUE if abs(y - (11 - abs(x - 5))) <= 1
                      else (0, 0, 0, 0)),
        "vertical_divider": (1, 9, lambda x, y: (224, 224, 224, 255 - abs(y - 4) * 60)),
        "button_blue": (9, 11, rounded(9, 11, 3, BLUE)),
        "button_blue_highlighted": (9, 11, rounded(9, 11, 3, (51, 103, 214, 255))),
        "button_red": (9, 11, rounded(9, 11, 3, RED)),
        "button_red_highlighted": (9, 11, rounded(9, 11, 3, (197, 57, 41, 255))),
        "button_light": (9, 11, rounded(9, 11, 3, (250, 250, 250, 255))),
        "button_light_highlighted": (9, 11, rounded(9, 11, 3, (224, 224, 224, 255))),
        "button_dark": (9, 11, rounded(9, 11, 3, (66, 66, 66, 255))),
        "button_dark_highlighted": (9, 11, rounded(9, 11, 3, (33, 33, 33, 255))),
    },
    "OrvaneKitContentViews.bundle": {
        "ic_report_problem_red": (
            24, 24, lambda x, y: RED if y >= 3 and abs(x - 11.5) <= (y - 3) / 2 + 0.5
            else (0, 0, 0, 0)),
    },
}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    for bundle, images in IMAGES.items():
        folder = os.path.join(argv[1], bundle)
        os.makedirs(folder, exist_ok=True)
        for name, (width, height, pixel) in images.items():
            with open(os.path.join(folder, name + ".png"), "wb") as out:
                out.write(png(width, height, pixel))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Draws the bundle's images as PNG files, at 1x and 2x.

Run from the repository root: python3 resources/scripts/draw_images.py
The shapes are described in points; each pixel is sampled 4 x 4 times for smooth edges. Only the
standard library is used, so the images can be redrawn anywhere.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)


def write_png(path, width, height, rgba_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width_pt, height_pt, scale, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 or None, at a point in point coordinates."""
    width, height = width_pt * scale, height_pt * scale
    samples = 4
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / scale
                    y = (py + (sy + 0.5) / samples) / scale
                    c = shade(x, y)
                    if c is None:
                        continue
                    r, g, b, a = c
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha <= 0:
                row += [0, 0, 0, 0]
                continue
            # PNG stores straight (not premultiplied) colour.
            row += [round(acc[i] / acc[3] * 255) for i in range(3)] + [round(alpha * 255)]
        rows.append(row)
    return width, height, rows


def marker(x, y):
    # A pin: a circle of radius 9 centred at (10, 10) narrowing to a point at (10, 33).
    cx, cy, r = 10.0, 10.0, 9.0
    d = math.hypot(x - cx, y - cy)
    inside = d <= r
    if not inside and cy <= y <= 33.0:
        half = r * (33.0 - y) / (33.0 - cy) * 0.75
        inside = abs(x - cx) <= half
    if not inside:
        return None
    if d <= 3.0:
        return (0.45, 0.05, 0.05, 1.0)
    return (0.92, 0.26, 0.21, 1.0)


def my_location(x, y):
    # An arrow pointing up and to the right inside a 24 x 24 point square.
    pts = [(19.0, 5.0), (5.0, 11.0), (12.0, 12.0), (13.0, 19.0)]

    def side(a, b, p):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])

    p = (x, y)
    t1 = [pts[0], pts[1], pts[2]]
    t2 = [pts[0], pts[2], pts[3]]
    for tri in (t1, t2):
        s = [side(tri[i], tri[(i + 1) % 3], p) for i in range(3)]
        if all(v >= 0 for v in s) or all(v <= 0 for v in s):
            return (0.2, 0.2, 0.2, 1.0)
    return None


def bubble(mirror):
    # One half of the info-window frame, 24 x 56 points: a rounded body with the half pointer
    # at the bottom edge of the inner side.
    def shade(x, y):
        if mirror:
            x = 24.0 - x
        body_bottom = 46.0
        radius = 8.0
        if y <= body_bottom:
            if x < 1.0 or y < 1.0:
                return None
            if x < 1.0 + radius and y < 1.0 + radius:
                if math.hypot(x - 1.0 - radius, y - 1.0 - radius) > radius:
                    return None
            if x < 1.0 + radius and y > body_bottom - radius:
                if math.hypot(x - 1.0 - radius, y - body_bottom + radius) > radius:
                    return None
            edge = min(x - 1.0, y - 1.0, body_bottom - y)
            grey = 0.55 if edge < 1.0 else 1.0
            return (grey, grey, grey, 1.0)
        # The pointer: a right triangle against the inner edge (x = 24).
        depth = y - body_bottom
        if depth <= 9.0 and x >= 24.0 - (9.0 - depth):
            return (1.0, 1.0, 1.0, 1.0)
        return None

    return shade


IMAGES = [
    ("OrvaneMaps/default_marker", 20, 34, marker),
    ("ic_qu_direction_mylocation", 24, 24, my_location),
    ("bubble_left", 24, 56, bubble(False)),
    ("bubble_right", 24, 56, bubble(True)),
]


def main():
    for name, w, h, shade in IMAGES:
        for scale, suffix in ((1, ""), (2, "@2x")):
            width, height, rows = render(w, h, scale, shade)
            write_png(os.path.join(RESOURCES, name + suffix + ".png"), width, height, rows)


if __name__ == "__main__":
    main()

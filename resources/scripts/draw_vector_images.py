#!/usr/bin/env python3
"""Draws the vector map's images: the road alpha levels, the route colour textures and the
sprite atlases (location dots, direction pointer, measles, navigation chevrons).

Run from the repository root: python3 resources/scripts/draw_vector_images.py
The sprite rectangles written here are the ones listed in vector/sprite_atlas_tables.cc; the
script prints them so that the two can be compared after any change of layout.
"""

import math
import os

from draw_images import RESOURCES, render, write_png



def supersample(width, height, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 or None at a pixel position; rows of straight RGBA."""
    return render(width, height, 1, shade)[2]


# --- Road alpha profile ----------------------------------------------------------------------
# The stroke spans s = 0.25 .. 0.75 (left edge at 0.75, right edge at 0.25) and t = 0 at the far
# edge of a cap to t = 0.5 .. 0.8 along the body. The profile is opaque inside, with a soft edge
# of about one texel of the largest level, and rounds off towards t = 0.

ROAD_LEVELS = [(256, 64), (128, 32), (64, 16), (32, 8), (16, 4), (8, 2), (4, 1), (2, 1), (1, 1)]


def road_alpha(s, t, soft):
    dx = abs(s - 0.5) / 0.25
    dy = max(0.0, 0.5 - t) / 0.5
    d = math.hypot(dx, dy)
    return max(0.0, min(1.0, (1.0 - d) / soft + 0.5))


def road_level(width, height):
    soft = max(1.0 / (width * 0.25), 0.02)
    rows = supersample(width, height,
                       lambda x, y: (1.0, 1.0, 1.0, road_alpha(x / width, y / height, soft)))
    # Fully transparent texels keep a white colour like the rest of the level.
    return [[255 if i % 4 != 3 and row[i - i % 4 + 3] == 0 else v for i, v in enumerate(row)]
            for row in rows]


# --- Route colours: one row per route state, across the line from edge to edge ---------------

ROUTE_COLORS = [(0.20, 0.45, 0.95), (0.55, 0.60, 0.70), (0.95, 0.55, 0.10), (0.85, 0.15, 0.15)]


def route_texture(dim):
    width, height = 16, 4
    rows = []
    for y in range(height):
        r, g, b = ROUTE_COLORS[y]
        if dim:
            r, g, b = (0.5 * r + 0.25, 0.5 * g + 0.25, 0.5 * b + 0.25)
        row = []
        for x in range(width):
            edge = x in (0, width - 1)
            k = 0.7 if edge else 1.0
            row += [round(r * k * 255), round(g * k * 255), round(b * k * 255), 255]
        rows.append(row)
    return width, height, rows


# --- Sprites -----------------------------------------------------------------------------------


def disc(size, fill, ring=None, ring_width=0.0):
    c = size / 2.0

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > c - 0.5:
            return None
        if ring is not None and d > c - 0.5 - ring_width:
            return ring + (1.0,)
        return fill + (1.0,)

    return shade


def pointer(width, height):
    def shade(x, y):
        # A triangle pointing up: apex at the top centre.
        half = (y / height) * (width / 2.0)
        if abs(x - width / 2.0) <= half:
            return (0.16, 0.45, 0.95, 1.0)
        return None

    return shade


def chevron(size, color):
    c = size / 2.0

    def shade(x, y):
        # An arrow head pointing up inside the disc's square.
        u = (x - c) / c
        v = (y - c) / c
        if v < -0.7 or v > 0.6:
            return None
        outer = abs(u) <= (v + 0.7) * 0.55
        notch = v > 0.25 and abs(u) < (v - 0.25) * 1.6
        return color + (1.0,) if outer and not notch else None

    return shade


MEASLE_COLORS = [
    (0.86, 0.27, 0.22), (0.95, 0.55, 0.10), (0.95, 0.80, 0.15), (0.35, 0.70, 0.30),
    (0.15, 0.60, 0.65), (0.20, 0.45, 0.90), (0.45, 0.30, 0.80), (0.75, 0.30, 0.70),
    (0.55, 0.40, 0.30), (0.40, 0.40, 0.40),
]
MEASLE_NAMES = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]

BASE_ORDER = (["Blue_dot_off", "Direction_pointer", "Gray_dot_old_location"]
              + ["Measle_" + n for n in MEASLE_NAMES] + ["Measle_blank", "Measle_dot"])


def base_layout(scale):
    """Rectangles (x, y, w, h) by sprite name, and the atlas size, for one scale."""
    dot = 32 * scale
    pw, ph = {1: (8, 6), 2: (16, 12), 3: (26, 18)}[scale]
    m = 30 * scale
    rects = {}
    if scale == 1:
        # Two dots in a column, the pointer beside them, measles in two columns below.
        rects["Gray_dot_old_location"] = (1, 1, dot, dot)
        rects["Blue_dot_off"] = (1, dot + 2, dot, dot)
        rects["Direction_pointer"] = (dot + 2, 1, pw, ph)
        left = ["Measle_dot", "Measle_blank", "Measle_j", "Measle_i", "Measle_h", "Measle_g"]
        right = ["Measle_f", "Measle_e", "Measle_d", "Measle_c", "Measle_b", "Measle_a"]
        for column, names in ((1, left), (m + 2, right)):
            for k, name in enumerate(names):
                rects[name] = (column, 2 * dot + 3 + k * (m + 1), m, m)
        return (64, 254), rects
    measles = ["Measle_" + n for n in MEASLE_NAMES] + ["Measle_blank", "Measle_dot"]
    rects["Gray_dot_old_location"] = (1, 1, dot, dot)
    rects["Blue_dot_off"] = (1, dot + 2, dot, dot)
    if scale == 2:
        # Seven measles in a column beside the dots, then the pointer; five below the dots.
        for k in range(7):
            rects[measles[k]] = (dot + 2, 1 + k * (m + 1), m, m)
        rects["Direction_pointer"] = (dot + 2, 1 + 7 * (m + 1), pw, ph)
        for k in range(5):
            rects[measles[7 + k]] = (1, 2 * dot + 3 + k * (m + 1), m, m)
        return (128, 442), rects
    # Scale 3: four columns of three measles beside the dots, the pointer at the right.
    for k in range(12):
        column, row = k % 4, k // 4
        rects[measles[k]] = (dot + 2 + column * (m + 1), 1 + row * (m + 1), m, m)
    rects["Direction_pointer"] = (dot + 2 + 4 * (m + 1), 1, pw, ph)
    return (512, 274), rects


def base_shade(name, scale):
    size = 32 * scale
    if name == "Gray_dot_old_location":
        return disc(size, (0.62, 0.62, 0.62), (1.0, 1.0, 1.0), 2.5 * scale)
    if name == "Blue_dot_off":
        return disc(size, (0.16, 0.45, 0.95), (1.0, 1.0, 1.0), 2.5 * scale)
    if name == "Direction_pointer":
        pw, ph = {1: (8, 6), 2: (16, 12), 3: (26, 18)}[scale]
        return pointer(pw, ph)
    m = 30 * scale
    if name == "Measle_blank":
        return disc(m, (1.0, 1.0, 1.0), (0.55, 0.55, 0.55), 1.5 * scale)
    if name == "Measle_dot":
        return disc(m, (0.86, 0.27, 0.22), (1.0, 1.0, 1.0), 3.0 * scale)
    color = MEASLE_COLORS[MEASLE_NAMES.index(name.split("_")[1])]
    return disc(m, color, (1.0, 1.0, 1.0), 1.5 * scale)


NAV_SIZES = {1: (128, 142), 2: (256, 280), 3: (256, 418)}


def nav_layout(scale):
    size = 69 * scale
    return NAV_SIZES[scale], {"disc": (1, 1, size, size), "chevron": (1, size + 2, size, size)}


def draw_atlas(size, rects, shade_for):
    width, height = size
    canvas = [[0] * (4 * width) for _ in range(height)]
    for name, (x, y, w, h) in rects.items():
        assert x + w <= width and y + h <= height, (name, x, y, w, h, size)
        pixels = supersample(w, h, shade_for(name))
        for row in range(h):
            canvas[y + row][4 * x:4 * (x + w)] = pixels[row]
    return width, height, canvas


def main():
    for (w, h) in ROAD_LEVELS:
        write_png(os.path.join(RESOURCES, "road_%d-%d.png" % (w, h)), w, h, road_level(w, h))
    for dim, suffix in ((False, ""), (True, "_dim")):
        width, height, rows = route_texture(dim)
        write_png(os.path.join(RESOURCES, "polyline_colors_texture%s.png" % suffix), width,
                  height, rows)
    for scale in (1, 2, 3):
        size, rects = base_layout(scale)
        image = draw_atlas(size, rects, lambda name: base_shade(name, scale))
        write_png(os.path.join(RESOURCES, "KRVSprites-0-%dx.png" % scale), *image)
        print("KRVSprites %dx %s" % (scale, size))
        for name in BASE_ORDER:
            print('  {"KRVSprites%s", %d, %d, %d, %d}' % ((name,) + rects[name]))
        for family, day in (("KRVNavSprites", True), ("KRVNavNightModeSprites", False)):
            size, rects = nav_layout(scale)
            chevron_color = (0.16, 0.45, 0.95) if day else (0.45, 0.75, 1.0)
            disc_fill = (1.0, 1.0, 1.0) if day else (0.15, 0.17, 0.22)
            s = 69 * scale
            shades = {"disc": disc(s, disc_fill, (0.55, 0.55, 0.55), 1.5 * scale),
                      "chevron": chevron(s, chevron_color)}
            image = draw_atlas(size, rects, lambda name: shades[name])
            write_png(os.path.join(RESOURCES, "%s-0-%dx.png" % (family, scale)), *image)
            print("%s %dx %s disc %s chevron %s" % (family, scale, size, rects["disc"],
                                                    rects["chevron"]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the interface art and writes it as RGBA PNG files.

Output (relative to the repository root):
  content/Pictures/UI/*.png            panels, buttons, frames, bars, toggles,
                                       touch controls, sights and the glyphs
                                       of the menu and battle buttons
  content/Pictures/UI/slices.json      the 9-slice borders of the stretchable
                                       UI pieces (see SLICES below)
  content/Pictures/Icons/*.png         currencies, reward boxes, battle stats,
                                       item kinds
  content/Pictures/Items/item_<id>.png one per entry of content/items.json
  content/Pictures/Maps/map_<n>.png    a landscape tile per map (256x160)
  content/Pictures/Aircraft/aero_<n>.png  side view per aircraft (256x128)
  content/Pictures/Aircraft/skins/<name>.png  the side view of aircraft 0
                                       wearing each skin of content/items.json
                                       (its "mySpriteMat"; 256x128)

Run:  python3 tools/make_interface_art.py   (from anywhere; Python 3 standard
library only). It reads content/items.json for the ids, slot types and
rarities of the items and rewrites every picture above. The skin pictures
paint the aircraft's body with the skin textures under
content/Pictures/Textures/skins/, so after a texture changes run
tools/paint_textures first and this tool after it.

The shapes, the supersampled rasteriser and the PNG encoder are the ones of
make_pictures.py next to this file, so both tools draw alike. As there, the
output must be byte-identical from run to run: the only "randomness" (camo
blobs, stars, rain) comes from random.Random seeded per picture, read only
through random() (whose sequence Python keeps stable), and every colour is
rounded to an integer before it reaches a pixel.
"""

import json
import math
import pathlib
import random
import struct
import sys
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_pictures import (  # noqa: E402  (the path above must come first)
    SUPERSAMPLE, Canvas, Capsule, Circle, Ellipse, HalfPlane, Outline, Polygon, Rect, Union,
    _paeth, encode_png, shade, star_points,
)

ROOT = pathlib.Path(__file__).resolve().parent.parent
CONTENT = ROOT / "content"
PICTURES = CONTENT / "Pictures"

INK = (26, 30, 42)            # outline of every glyph and icon
WHITE = (250, 250, 252)
GLYPH_SHADE = (218, 223, 232)  # lower half of white glyphs
OUT_W = 4.5                   # outline width of 128 px icons (px)

# Rarity 0..4: common grey, green, blue, purple, gold.
RARITY = [(168, 176, 188), (92, 196, 92), (70, 150, 238), (172, 100, 232), (252, 180, 44)]
GOLD = ((255, 226, 106), (222, 164, 24), (120, 80, 6))   # light, mid, dark

# 9-slice borders in output pixels, [left, bottom, right, top] (the order the
# renderer's slicing takes). The corners stay as drawn; the edge strips
# stretch along one axis and the centre along both, so every piece below is
# drawn with nothing but straight, axis-parallel edges inside its middle
# rows and columns: a stretched strip then repeats identical pixels.
SLICES = {
    "UI/panel.png": [24, 24, 24, 24],
    "UI/panel_light.png": [24, 24, 24, 24],
    "UI/button.png": [24, 28, 24, 22],
    "UI/frame.png": [28, 28, 28, 28],
    "UI/bar_back.png": [14, 13, 14, 13],
    "UI/bar_fill.png": [14, 13, 14, 13],
    "UI/touchpad.png": [40, 40, 40, 40],
}


# --------------------------------------------------------------------------
# Canvas with compositing and gradients
# --------------------------------------------------------------------------

class ArtCanvas(Canvas):
    """Canvas.fill replaces what is under a shape; blend lays a translucent
    colour over it (source-over), which glows, shadows and reflections need."""

    def _covered(self, shape):
        """(row, first sample, end sample) runs the shape covers."""
        s = SUPERSAMPLE
        first = max(0, math.ceil(shape.ymin * s - 0.5))
        last = min(self.rows_n - 1, math.floor(shape.ymax * s - 0.5))
        for row in range(first, last + 1):
            for x0, x1 in shape.spans((row + 0.5) / s):
                i0 = max(0, math.ceil(x0 * s - 0.5)) if x0 > -math.inf else 0
                i1 = min(self.n, math.ceil(x1 * s - 0.5)) if x1 < math.inf else self.n
                if i1 > i0:
                    yield row, i0, i1

    def blend(self, shape, colour):
        colour = tuple(colour) + ((255,) if len(colour) == 3 else ())
        r, g, b, a = colour
        runs = list(self._covered(shape))
        # Only colours that lie under the shape get a blended twin, which
        # keeps the palette (255 colours at most) for what is really drawn.
        present = set()
        for row, i0, i1 in runs:
            present.update(self.rows[row][i0:i1])
        table = bytearray(range(256))
        for k in sorted(present):
            pr, pg, pb, pa = self.palette[k]
            # Integer source-over, alpha scaled by 255 * 255.
            out_a = a * 255 + pa * (255 - a)
            if out_a == 0:
                continue
            mix = []
            for c, pc in ((r, pr), (g, pg), (b, pb)):
                mix.append((c * a * 255 + pc * pa * (255 - a) + out_a // 2) // out_a)
            table[k] = self._index((*mix, (out_a + 127) // 255))
        table = bytes(table)
        for row, i0, i1 in runs:
            line = self.rows[row]
            line[i0:i1] = line[i0:i1].translate(table)

    def vgradient(self, shape, y0, y1, top, bottom, steps=16):
        """Fills shape with bands from colour `top` at y0 to `bottom` at y1
        (the first and last band reach past y0 / y1 to the shape's ends)."""
        for k in range(steps):
            ya = y0 + (y1 - y0) * k / steps
            yb = y0 + (y1 - y0) * (k + 1) / steps
            if k == 0:
                ya = -1e4
            if k == steps - 1:
                yb = 1e4
            t = (k + 0.5) / steps
            colour = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            self.fill(shape & Rect(-1e4, ya, 1e4, yb), colour)


def band(y0, y1):
    return Rect(-1e4, y0, 1e4, y1)


def below(y):
    """Everything with a y greater than `y` (lower on screen)."""
    return HalfPlane(0, -1, -y)


def above(y):
    return HalfPlane(0, 1, y)


def right_of(x):
    return HalfPlane(-1, 0, -x)


def RoundRect(x0, y0, x1, y1, r):
    if r <= 0:
        return Rect(x0, y0, x1, y1)
    return Union([Rect(x0 + r, y0, x1 - r, y1), Rect(x0, y0 + r, x1, y1 - r),
                  Circle(x0 + r, y0 + r, r), Circle(x1 - r, y0 + r, r),
                  Circle(x0 + r, y1 - r, r), Circle(x1 - r, y1 - r, r)])


def Ring(cx, cy, r_out, r_in):
    return Circle(cx, cy, r_out) - Circle(cx, cy, r_in)


def rotate(points, cx, cy, angle):
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def Wedge(cx, cy, a0, a1, radius=400.0):
    """The sector between angles a0 < a1 (radians, clockwise on screen)."""
    steps = max(2, int((a1 - a0) / 0.2) + 1)
    pts = [(cx, cy)] + [(cx + radius * math.cos(a0 + (a1 - a0) * i / steps),
                         cy + radius * math.sin(a0 + (a1 - a0) * i / steps)) for i in range(steps + 1)]
    return Polygon(pts)


def Polyline(points, r):
    return Union([Capsule(*points[i], *points[i + 1], r) for i in range(len(points) - 1)])


def bezier(p0, p1, p2, steps=12):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / steps for i in range(steps + 1))]


# Shapes that grow: each builder takes g (px) and returns the shape with its
# edge moved outward by g, which gives the dark outline of an icon as the
# same shape grown by OUT_W and filled first.

def gPoly(points):
    return lambda g: Polygon(points) if g <= 0 else Polygon(points) | Outline(points, g)


def gRound(x0, y0, x1, y1, r):
    return lambda g: RoundRect(x0 - g, y0 - g, x1 + g, y1 + g, r + g)


def gCircle(cx, cy, r):
    return lambda g: Circle(cx, cy, r + g)


def gEllipse(cx, cy, rx, ry, angle=0.0):
    return lambda g: Ellipse(cx, cy, rx + g, ry + g, angle)


def gCapsule(x0, y0, x1, y1, r):
    return lambda g: Capsule(x0, y0, x1, y1, r + g)


def gUnion(*builders):
    return lambda g: Union([b(g) for b in builders])


def outlined(c, builder, colour, lower=None, width=OUT_W, split=None):
    """The shape with a dark outline; its lower part (below y = split) in
    `lower` when given, which reads as light from above."""
    c.fill(builder(width), INK)
    shape = builder(0)
    c.fill(shape, colour)
    if lower is not None:
        c.fill(shape & below(split), lower)
    return shape


def glyph(c, builder, split=64):
    return outlined(c, builder, WHITE, GLYPH_SHADE, split=split)


def star_shape(cx, cy, r, inner=0.45, turn=0.0):
    return gPoly(star_points(cx, cy, r, r * inner, turn))


def faceted_star(c, cx, cy, r, light, dark, edge=INK, width=OUT_W):
    pts = star_points(cx, cy, r, r * 0.45)
    c.fill(Polygon(pts) | Outline(pts, width), edge)
    for i in range(0, 10, 2):
        tip, left, right = pts[i], pts[(i - 1) % 10], pts[i + 1]
        c.fill(Polygon([(cx, cy), left, tip]), light)
        c.fill(Polygon([(cx, cy), tip, right]), dark)


def sparkle(c, cx, cy, r, colour=(255, 255, 255)):
    """A four-pointed glint."""
    k = r * 0.22
    c.fill(Polygon([(cx, cy - r), (cx + k, cy - k), (cx + r, cy), (cx + k, cy + k),
                    (cx, cy + r), (cx - k, cy + k), (cx - r, cy), (cx - k, cy - k)]), colour)


def heart(cx, cy, s):
    """A heart of half width about s around (cx, cy)."""
    pts = [(cx - s * 1.0, cy - s * 0.12), (cx, cy + s * 1.0), (cx + s * 1.0, cy - s * 0.12), (cx, cy - s * 0.2)]
    lobe = s * 0.56
    return gUnion(gCircle(cx - s * 0.48, cy - s * 0.3, lobe), gCircle(cx + s * 0.48, cy - s * 0.3, lobe), gPoly(pts))


# --------------------------------------------------------------------------
# UI pieces
# --------------------------------------------------------------------------

def draw_panel(light):
    c = ArtCanvas(96, 96)
    if light:
        rim, face, top = (168, 180, 202, 255), (236, 240, 247, 244), (250, 252, 255, 244)
    else:
        rim, face, top = (112, 132, 164, 235), (22, 30, 44, 214), (34, 44, 62, 214)
    c.fill(RoundRect(1, 1, 95, 95, 20), rim)
    inner = RoundRect(3, 3, 93, 93, 18)
    c.fill(inner, face)
    # A lit band under the top rim, kept inside the top border.
    c.fill(inner & band(0, 12), top)
    return c


def draw_button():
    c = ArtCanvas(128, 64)
    c.fill(RoundRect(2, 6, 126, 63, 18), (0, 0, 0, 64))          # drop shadow
    c.fill(RoundRect(2, 3, 126, 60, 18), (188, 193, 204))         # raised lip
    face = RoundRect(2, 1, 126, 54, 18)
    c.fill(face, (246, 247, 250))
    c.fill(face & band(0, 11), (255, 255, 255))
    c.fill(face & band(44, 100), (230, 233, 240))
    return c


def draw_button_round():
    c = ArtCanvas()
    c.fill(Circle(64, 68, 60), (0, 0, 0, 64))
    c.fill(Circle(64, 65, 59), (188, 193, 204))
    face = Circle(64, 61, 57)
    c.fill(face, (246, 247, 250))
    c.fill(face - Circle(64, 69, 57), (255, 255, 255))
    c.fill(face & Circle(64, 40, 80) - Circle(64, 32, 80), (232, 235, 241))
    return c


def draw_frame():
    c = ArtCanvas()
    c.fill(RoundRect(4, 4, 124, 124, 20) - RoundRect(12, 12, 116, 116, 13), (255, 255, 255))
    c.fill(RoundRect(12, 12, 116, 116, 13) - RoundRect(14, 14, 114, 114, 11), (214, 219, 228))
    c.fill(RoundRect(14, 14, 114, 114, 11), (255, 255, 255, 34))
    return c


def draw_slot():
    c = ArtCanvas()
    box = RoundRect(6, 6, 122, 122, 18)
    c.fill(box, (12, 16, 26, 176))
    c.fill(box & band(0, 16), (0, 0, 0, 200))                      # inner shadow at the top
    c.fill(box - RoundRect(9, 9, 119, 119, 15), (255, 255, 255, 70))
    c.fill(Capsule(64, 46, 64, 82, 5) | Capsule(46, 64, 82, 64, 5), (255, 255, 255, 64))
    return c


def draw_bar(fill):
    c = ArtCanvas(64, 32)
    if fill:
        inner = RoundRect(3, 4, 61, 28, 8)
        c.fill(inner, (236, 238, 243))
        c.fill(inner & band(0, 11), (255, 255, 255))
        c.fill(inner & band(22, 40), (204, 208, 218))
    else:
        c.fill(RoundRect(1, 2, 63, 30, 10), (8, 10, 16, 232))
        inner = RoundRect(3, 4, 61, 28, 8)
        c.fill(inner, (42, 48, 62, 232))
        c.fill(inner & band(0, 10), (28, 32, 44, 232))
    return c


def draw_knob():
    c = ArtCanvas(64, 64)
    c.fill(Circle(32, 35, 28), (0, 0, 0, 72))
    c.fill(Circle(32, 32, 27), (112, 120, 136))
    face = Circle(32, 32, 24.5)
    c.fill(face, (244, 245, 249))
    c.fill(face - Circle(32, 37, 24.5), (255, 255, 255))
    c.fill(Ring(32, 32, 9, 6.5), (200, 205, 215))
    return c


def draw_toggle(on):
    c = ArtCanvas(128, 64)
    track = RoundRect(4, 10, 124, 54, 22)
    c.fill(RoundRect(4, 13, 124, 57, 22), (0, 0, 0, 60))
    c.fill(track, (46, 150, 74) if on else (70, 76, 90))
    inset = RoundRect(7, 13, 121, 51, 19)
    c.fill(inset, (76, 196, 104) if on else (120, 128, 144))
    c.fill(inset & band(0, 20), (56, 168, 84) if on else (100, 108, 124))
    if on:
        c.fill(Capsule(36, 24, 36, 40, 3.2), (255, 255, 255))
        kx = 92
    else:
        c.fill(Ring(92, 32, 9, 5.5), (236, 238, 244))
        kx = 36
    c.fill(Circle(kx, 35, 21), (0, 0, 0, 70))
    c.fill(Circle(kx, 32, 21), (150, 156, 170))
    face = Circle(kx, 32, 19)
    c.fill(face, (246, 247, 250))
    c.fill(face - Circle(kx, 36, 19), (255, 255, 255))
    return c


def draw_checkmark():
    c = ArtCanvas(64, 64)
    pts = [(13, 34), (26, 47), (51, 18)]
    c.fill(Polyline(pts, 8.5), INK)
    c.fill(Polyline(pts, 5.5), WHITE)
    return c


def draw_joystick_base():
    c = ArtCanvas(256, 256)
    c.fill(Circle(128, 128, 122), (255, 255, 255, 110))
    c.fill(Circle(128, 128, 116), (10, 14, 24, 84))
    c.fill(Ring(128, 128, 80, 77), (255, 255, 255, 60))
    for k in range(4):
        a = k * math.pi / 2
        arrow = rotate([(128, 22), (146, 44), (110, 44)], 128, 128, a)
        c.fill(Polygon(arrow) | Outline(arrow, 2.0), (255, 255, 255, 150))
    return c


def draw_joystick_knob():
    c = ArtCanvas()
    c.fill(Circle(64, 64, 58), (20, 24, 34, 120))
    face = Circle(64, 64, 52)
    c.fill(face, (255, 255, 255, 176))
    c.fill(face - Circle(64, 72, 52), (255, 255, 255, 220))
    c.fill(Ring(64, 64, 34, 30), (20, 24, 34, 60))
    return c


def draw_touchpad():
    c = ArtCanvas(256, 256)
    c.fill(RoundRect(4, 4, 252, 252, 32), (255, 255, 255, 110))
    c.fill(RoundRect(7, 7, 249, 249, 29), (10, 14, 24, 60))
    c.fill(RoundRect(7, 7, 249, 249, 29) - RoundRect(11, 11, 245, 245, 25), (255, 255, 255, 40))
    return c


def draw_crosshair():
    c = ArtCanvas()
    ticks = [(64, 16, 64, 46), (64, 82, 64, 112), (16, 64, 46, 64), (82, 64, 112, 64)]
    dark, light = (0, 0, 0, 150), (255, 255, 255)
    c.fill(Union([Capsule(*t, 4.5) for t in ticks]) | Ring(64, 64, 11, 5), dark)
    c.fill(Circle(64, 64, 4.5), dark)
    c.fill(Union([Capsule(*t, 2.2) for t in ticks]) | Ring(64, 64, 9, 7), light)
    c.fill(Circle(64, 64, 2.4), (255, 70, 60))
    return c


def draw_scope():
    c = ArtCanvas(256, 256)
    c.fill(Rect(0, 0, 256, 256) - Circle(128, 128, 114), (6, 8, 12, 236))
    c.fill(Ring(128, 128, 114, 106), (24, 28, 36, 255))
    c.fill(Ring(128, 128, 106, 104), (255, 255, 255, 80))
    for k in range(24):
        a = k * math.pi / 12
        r0 = 92 if k % 2 == 0 else 97
        x0, y0 = 128 + r0 * math.cos(a), 128 + r0 * math.sin(a)
        x1, y1 = 128 + 103 * math.cos(a), 128 + 103 * math.sin(a)
        c.fill(Capsule(x0, y0, x1, y1, 1.1), (255, 255, 255, 130))
    # Hair lines that stop short of the centre, where the crosshair sits.
    for x0, y0, x1, y1 in ((24, 128, 100, 128), (156, 128, 232, 128), (128, 24, 128, 100), (128, 156, 128, 232)):
        c.fill(Capsule(x0, y0, x1, y1, 1.0), (0, 0, 0, 190))
    return c


# Button glyphs, white with a dark outline so they read on light and dark.

def draw_fire():
    c = ArtCanvas()
    outlined(c, star_shape(64, 64, 55, 0.66, math.pi / 12), (255, 132, 36))
    c.fill(Polygon(star_points(64, 64, 40, 26, 0.0)), (255, 214, 72))
    bullet = gUnion(gRound(54, 52, 74, 92, 2), gEllipse(64, 52, 10, 22))
    c.fill(bullet(3.5), INK)
    shape = bullet(0)
    c.fill(shape, WHITE)
    c.fill(shape & right_of(64), GLYPH_SHADE)
    c.fill(Rect(52, 84, 76, 92), (200, 206, 216))
    return c


def draw_reload():
    c = ArtCanvas()
    a0, a1 = math.radians(-50), math.radians(230)
    arc = lambda g: (Ring(64, 64, 42 + g, 26 - g) & Wedge(64, 64, a0 - g * 0.01, a1))
    tip_a = a0
    bx, by = 64 + 34 * math.cos(tip_a), 64 + 34 * math.sin(tip_a)
    # Arrow head at the arc's start, pointing along the turning direction.
    tx, ty = -math.sin(tip_a), math.cos(tip_a)
    nx, ny = math.cos(tip_a), math.sin(tip_a)
    head = [(bx + nx * 22, by + ny * 22), (bx - nx * 22, by - ny * 22), (bx - tx * 24, by - ty * 24)]
    shape = gUnion(arc, gPoly(head))
    glyph(c, shape)
    return c


def draw_pause():
    c = ArtCanvas()
    glyph(c, gUnion(gRound(34, 26, 56, 102, 7), gRound(72, 26, 94, 102, 7)))
    return c


def draw_play():
    c = ArtCanvas()
    pts = [(46, 30), (100, 64), (46, 98)]
    glyph(c, lambda g: Polygon(pts) | Outline(pts, 7 + g))
    return c


def draw_back():
    c = ArtCanvas()
    pts = [(20, 64), (60, 24), (60, 46), (106, 46), (106, 82), (60, 82), (60, 104)]
    glyph(c, lambda g: Polygon(pts) | Outline(pts, 3 + g))
    return c


def draw_close():
    c = ArtCanvas()
    glyph(c, gUnion(gCapsule(34, 34, 94, 94, 11), gCapsule(94, 34, 34, 94, 11)))
    return c


def gear(cx, cy, r_body, r_tooth, r_hole, teeth=8, tooth_w=20):
    def build(g):
        parts = [Circle(cx, cy, r_body + g)]
        for k in range(teeth):
            a = k * 2 * math.pi / teeth
            w = tooth_w / 2
            pts = rotate([(cx - w + 2, cy - r_tooth), (cx + w - 2, cy - r_tooth),
                          (cx + w, cy - r_body + 4), (cx - w, cy - r_body + 4)], cx, cy, a)
            parts.append(Polygon(pts) | Outline(pts, 2 + g))
        return Union(parts) - Circle(cx, cy, r_hole - g)
    return build


def draw_settings():
    c = ArtCanvas()
    glyph(c, gear(64, 64, 39, 54, 17))
    return c


def draw_shop():
    c = ArtCanvas()
    handle = [(12, 28), (28, 28), (42, 88), (100, 88)]
    c.fill(Polyline(handle, 5 + OUT_W), INK)
    basket = [(30, 40), (112, 40), (100, 78), (40, 78)]
    outlined(c, gPoly(basket), (70, 196, 126), (52, 164, 104), split=60)
    for x in (52, 70, 88):
        # Slats that lean outward with the basket's sides.
        c.fill(Capsule(x, 46, x + (x - 70) / 9, 72, 2.2), (38, 128, 80))
    c.fill(Polyline(handle, 5), (204, 210, 222))
    for x in (50, 92):
        outlined(c, gCircle(x, 102, 9), (90, 96, 112))
        c.fill(Circle(x, 102, 3.5), (204, 210, 222))
    return c


def draw_hangar():
    c = ArtCanvas()
    outlined(c, gRound(6, 96, 122, 108, 3), (108, 116, 130))
    roof = lambda g: Ellipse(64, 98, 56 + g, 60 + g) & above(98 + g)
    outlined(c, roof, (134, 154, 182), (112, 132, 160), split=72)
    for x in (28, 46, 82, 100):
        c.fill(roof(0) & Rect(x - 1.5, 0, x + 1.5, 98) - Rect(30, 54, 98, 98), (96, 114, 140))
    c.fill(RoundRect(32, 54, 96, 98, 6) & above(98), INK)
    c.fill(RoundRect(36, 58, 92, 98, 4) & above(98), (44, 50, 66))
    # A plane's nose in the doorway.
    c.fill(Ellipse(64, 84, 20, 9), (200, 78, 66))
    c.fill(Ellipse(64, 86, 44, 3), (160, 60, 52))
    c.fill(Circle(64, 84, 4), (230, 230, 230))
    return c


def draw_quests():
    c = ArtCanvas()
    outlined(c, gRound(26, 18, 102, 118, 9), (176, 118, 64), (154, 100, 52), split=68)
    c.fill(Rect(35, 30, 93, 108), (252, 250, 244))
    outlined(c, gRound(46, 10, 82, 28, 6), (178, 186, 200), width=3.5)
    for k, y in enumerate((46, 68, 90)):
        c.fill(RoundRect(41, y - 7, 55, y + 7, 3), (200, 206, 218))
        c.fill(RoundRect(60, y - 3, 86, y + 3, 3), (176, 182, 196))
        if k < 2:
            c.fill(Polyline([(43, y - 1), (48, y + 5), (58, y - 9)], 3.0), (56, 176, 88))
    return c


def draw_map():
    c = ArtCanvas()
    panels = [[(14, 30), (46, 20), (46, 100), (14, 110)], [(46, 20), (82, 30), (82, 110), (46, 100)],
              [(82, 30), (114, 20), (114, 100), (82, 110)]]
    c.fill(Union([Polygon(p) | Outline(p, OUT_W) for p in panels]), INK)
    for k, p in enumerate(panels):
        c.fill(Polygon(p), (132, 206, 146) if k != 1 else (106, 182, 124))
    c.fill(Polyline([(24, 92), (40, 76), (58, 84), (72, 66)], 2.4), (236, 244, 236))
    pin = gUnion(gCircle(76, 46, 16), gPoly([(62, 54), (90, 54), (76, 80)]))
    outlined(c, pin, (232, 64, 60), (200, 48, 48), split=50)
    c.fill(Circle(76, 46, 6), (255, 255, 255))
    return c


def draw_leaderboard():
    c = ArtCanvas()
    blocks = [((16, 62, 46, 110), (204, 210, 222), 2), ((46, 42, 82, 110), (252, 200, 60), 1),
              ((82, 74, 112, 110), (218, 142, 82), 3)]
    c.fill(Union([RoundRect(x0 - OUT_W, y0 - OUT_W, x1 + OUT_W, y1 + OUT_W, 3 + OUT_W)
                  for (x0, y0, x1, y1), _, _ in blocks]), INK)
    for (x0, y0, x1, y1), colour, place in blocks:
        c.fill(RoundRect(x0, y0, x1, y1, 3), colour)
        c.fill(Rect(x0, y0 + 10, x1, y1) & RoundRect(x0, y0, x1, y1, 3), shade(colour, 0.88))
        cx = (x0 + x1) / 2
        for i in range(place):
            c.fill(Circle(cx + (i - (place - 1) / 2) * 8, y0 + 22, 3), shade(colour, 0.6))
    faceted_star(c, 64, 24, 16, GOLD[0], GOLD[1], width=3.5)
    return c


def draw_daily():
    c = ArtCanvas()
    outlined(c, gRound(16, 24, 112, 114, 10), (252, 252, 250))
    c.fill(RoundRect(16, 24, 112, 50, 10) | Rect(16, 36, 112, 50), (228, 72, 64))
    for x in (42, 86):
        outlined(c, gCapsule(x, 14, x, 32, 5), (178, 186, 200), width=3.5)
    for row in range(3):
        for col in range(4):
            x, y = 28 + col * 20, 58 + row * 17
            colour = (255, 206, 64) if (row, col) == (1, 2) else (210, 216, 228)
            c.fill(RoundRect(x, y, x + 14, y + 12, 3), colour)
    c.fill(Polyline([(70, 81), (75, 86), (83, 75)], 2.2), (156, 100, 10))
    return c


def draw_gift():
    c = ArtCanvas()
    box = gRound(22, 58, 106, 114, 5)
    lid = gRound(16, 42, 112, 62, 5)
    bow = gUnion(gEllipse(50, 32, 16, 10, 0.45), gEllipse(78, 32, 16, 10, -0.45))
    c.fill(Union([box(OUT_W), lid(OUT_W), bow(OUT_W)]), INK)
    c.fill(bow(0), (252, 208, 64))
    c.fill(Ellipse(50, 32, 7, 4, 0.45) | Ellipse(78, 32, 7, 4, -0.45), (214, 160, 30))
    c.fill(box(0), (214, 56, 68))
    c.fill(box(0) & right_of(64), (190, 44, 58))
    c.fill(lid(0), (238, 84, 90))
    c.fill(Rect(56, 42, 72, 114), (252, 208, 64))
    c.fill(Rect(64, 42, 72, 114), (232, 180, 40))
    c.fill(Circle(64, 38, 7), (246, 196, 50))
    return c


def draw_ads():
    c = ArtCanvas()
    outlined(c, gRound(12, 22, 116, 98, 14), (128, 88, 224))
    c.fill(RoundRect(21, 31, 107, 89, 8), (62, 40, 124))
    tri = [(54, 44), (82, 60), (54, 76)]
    c.fill(Polygon(tri) | Outline(tri, 4), (255, 255, 255))
    outlined(c, gRound(46, 100, 82, 110, 4), (128, 88, 224), width=3.5)
    # The "watch" badge: a gold circle with a plus, top right.
    outlined(c, gCircle(104, 28, 15), (255, 200, 48), width=3.5)
    c.fill(Capsule(98, 28, 110, 28, 2.6) | Capsule(104, 22, 104, 34, 2.6), (255, 255, 255))
    return c


def draw_lock():
    c = ArtCanvas()
    shackle = lambda g: (Ring(64, 50, 29 + g, 18 - g) & above(54)) | Rect(35 - g, 50, 46 + g, 66) | Rect(82 - g, 50, 93 + g, 66)
    outlined(c, shackle, (182, 190, 204))
    outlined(c, gRound(24, 60, 104, 116, 11), (248, 194, 58), (226, 168, 36), split=88)
    keyhole = Circle(64, 82, 8) | Polygon([(59, 84), (69, 84), (72, 102), (56, 102)])
    c.fill(keyhole, (96, 64, 16))
    return c


def draw_star():
    c = ArtCanvas()
    faceted_star(c, 64, 68, 58, GOLD[0], GOLD[1])
    return c


def draw_share():
    c = ArtCanvas()
    nodes = [(92, 30), (34, 64), (92, 98)]
    links = gUnion(gCapsule(*nodes[0], *nodes[1], 5), gCapsule(*nodes[1], *nodes[2], 5))
    dots = gUnion(*[gCircle(x, y, 17) for x, y in nodes])
    c.fill(links(OUT_W) | dots(OUT_W), INK)
    c.fill(links(0), (236, 240, 248))
    c.fill(dots(0), (84, 172, 250))
    for x, y in nodes:
        c.fill(Circle(x - 5, y - 5, 5), (170, 214, 255))
    return c


def draw_rate():
    c = ArtCanvas()
    bubble = gUnion(gRound(12, 16, 116, 92, 22), gPoly([(32, 84), (28, 114), (60, 88)]))
    outlined(c, bubble, WHITE, GLYPH_SHADE, split=84)
    faceted_star(c, 64, 56, 30, GOLD[0], GOLD[1], width=3.5)
    return c


def draw_premium():
    c = ArtCanvas()
    pts = [(14, 40), (40, 68), (64, 26), (88, 68), (114, 40), (104, 102), (24, 102)]
    outlined(c, gPoly(pts), GOLD[0], GOLD[1], split=72)
    c.fill(Rect(22, 88, 106, 102) & Polygon(pts), (200, 140, 20))
    for (x, y), colour in zip(((14, 40), (64, 26), (114, 40)), ((232, 60, 70), (70, 160, 250), (232, 60, 70))):
        outlined(c, gCircle(x, y, 8), colour, width=3.5)
    outlined(c, gEllipse(64, 95, 9, 5), (70, 200, 120), width=2.5)
    return c


def draw_hp_heart():
    c = ArtCanvas()
    h = heart(64, 64, 50)
    outlined(c, h, (232, 52, 72), (204, 36, 58), split=80)
    c.fill(Ellipse(44, 42, 12, 7, -0.6), (255, 160, 170))
    return c


def wrench(cx, cy, length, angle):
    """A wrench centred on (cx, cy), drawn upright (head at the top) and
    turned by angle about its centre."""
    half = length / 2
    turn = lambda pts: rotate(pts, cx, cy, angle)
    (hx, hy), (ex, ey), (tx, ty), (kx, ky) = turn([(cx, cy - half), (cx, cy - half + 10), (cx, cy + half),
                                                   (cx, cy + half - 4)])

    def build(g):
        slot = Polygon(turn([(cx - 8 + g, cy - half - 40), (cx + 8 - g, cy - half - 40),
                             (cx + 8 - g, cy - half - 4 + g), (cx - 8 + g, cy - half - 4 + g)]))
        return (Circle(hx, hy, 22 + g) | Capsule(ex, ey, tx, ty, 9 + g)) - slot - Circle(kx, ky, 4 - g)
    return build


def draw_repair():
    c = ArtCanvas()
    build = wrench(64, 64, 72, math.radians(45))
    outlined(c, build, (186, 196, 212), (150, 162, 182), split=64)
    return c


# --------------------------------------------------------------------------
# Icons
# --------------------------------------------------------------------------

def coin(c, cx, cy, r):
    c.fill(Circle(cx, cy, r + OUT_W), INK)
    c.fill(Circle(cx, cy, r), (214, 148, 24))
    c.fill(Circle(cx, cy - 3, r - 3), (252, 200, 52))
    c.fill(Ring(cx, cy - 3, r - 10, r - 14), (222, 160, 30))
    # An embossed diamond.
    d = r * 0.32
    c.fill(Polygon([(cx, cy - 3 - d), (cx + d * 0.7, cy - 3), (cx, cy - 3 + d), (cx - d * 0.7, cy - 3)]), (255, 236, 140))
    c.fill(Polygon([(cx, cy - 3 - d), (cx + d * 0.7, cy - 3), (cx, cy - 3 + d)]), (236, 176, 40))
    c.fill(Ellipse(cx - r * 0.45, cy - r * 0.5, r * 0.2, r * 0.1, -0.7), (255, 248, 210))


def draw_money():
    c = ArtCanvas()
    coin(c, 64, 66, 52)
    return c


def ingot(c, x, y, w, h):
    top = [(x + 10, y), (x + w - 10, y), (x + w, y + h), (x, y + h)]
    c.fill(Polygon(top) | Outline(top, OUT_W), INK)
    c.fill(Polygon(top), GOLD[1])
    face = [(x + 10, y), (x + w - 10, y), (x + w - 16, y + h * 0.45), (x + 16, y + h * 0.45)]
    c.fill(Polygon(face), GOLD[0])
    c.fill(Polygon([(x + 16, y + 4), (x + 26, y + 4), (x + 22, y + h * 0.4), (x + 14, y + h * 0.4)]), (255, 250, 220))


def draw_gold():
    c = ArtCanvas()
    ingot(c, 14, 72, 50, 34)
    ingot(c, 64, 72, 50, 34)
    ingot(c, 39, 36, 50, 34)
    sparkle(c, 102, 28, 12)
    return c


BOXES = [
    # body, body shade, band, band shade
    ((178, 116, 62), (150, 94, 48), (118, 124, 136), (92, 98, 110)),     # wooden, iron bands
    ((64, 132, 220), (48, 108, 190), (216, 224, 236), (176, 186, 204)),  # blue, silver bands
    ((156, 72, 214), (128, 54, 184), GOLD[0], GOLD[1]),                  # purple, gold bands
]


def draw_box(kind):
    c = ArtCanvas()
    body, body_dark, band_c, band_dark = BOXES[kind]
    if kind == 2:
        for k in range(12):
            a0 = k * math.pi / 6
            c.blend(Wedge(64, 66, a0, a0 + math.pi / 14, 62), (255, 220, 120, 90))
        c.blend(Circle(64, 66, 50), (255, 230, 150, 70))
    lid = gRound(14, 34, 114, 62, 8)
    chest = gRound(18, 58, 110, 114, 6)
    c.fill(lid(OUT_W) | chest(OUT_W), INK)
    c.fill(chest(0), body)
    c.fill(chest(0) & below(92), body_dark)
    c.fill(lid(0), shade(body, 1.12))
    c.fill(lid(0) & below(52), body)
    if kind == 0:
        for y in (74, 92):
            c.fill(Rect(18, y, 110, y + 2.5), body_dark if y != 92 else shade(body_dark, 0.85))
    for x in (30, 88):
        c.fill(Rect(x, 34, x + 10, 114), band_c)
        c.fill(Rect(x + 6, 34, x + 10, 114), band_dark)
    c.fill(Rect(14, 58, 114, 63), INK)
    plate = gRound(54, 52, 74, 76, 4)
    outlined(c, plate, band_c, band_dark, width=3.0, split=66)
    c.fill(Circle(64, 63, 3.2) | Rect(62.5, 63, 65.5, 70), INK)
    if kind >= 1:
        for x, y in ((22, 40), (106, 40), (22, 106), (106, 106)):
            c.fill(Circle(x, y, 2.6), band_c)
    if kind == 2:
        sparkle(c, 108, 20, 12)
        sparkle(c, 20, 24, 8)
    return c


def letter_x(x, y, h, r):
    return gUnion(gCapsule(x, y, x + h * 0.6, y + h, r), gCapsule(x + h * 0.6, y, x, y + h, r))


def letter_p(x, y, h, r):
    bowl = h * 0.28
    def build(g):
        stem = Capsule(x, y, x, y + h, r + g)
        ring = (Ring(x + h * 0.22, y + bowl, bowl + r + g, bowl - r - g) & right_of(x + h * 0.22)) \
            | Rect(x, y - r - g, x + h * 0.22, y + r + g) | Rect(x, y + 2 * bowl - r - g, x + h * 0.22, y + 2 * bowl + r + g)
        return stem | ring
    return build


def draw_xp():
    c = ArtCanvas()
    # A seal: a disc with a scalloped edge.
    seal = [(64 + (56 if k % 2 == 0 else 49) * math.cos(k * math.pi / 16),
             64 + (56 if k % 2 == 0 else 49) * math.sin(k * math.pi / 16)) for k in range(32)]
    outlined(c, gPoly(seal), (60, 146, 236), (44, 120, 210), split=70)
    text = gUnion(letter_x(30, 44, 40, 5.5), letter_p(76, 44, 40, 5.5))
    c.fill(text(3.0), INK)
    c.fill(text(0), WHITE)
    return c


def plane_top(cx, cy, s):
    """A plane seen from above, nose up, span about 2 s."""
    wing = [(cx - s, cy + s * 0.05), (cx + s, cy + s * 0.05), (cx + s, cy + s * 0.25), (cx - s, cy + s * 0.25)]
    tail = [(cx - s * 0.4, cy + s * 0.75), (cx + s * 0.4, cy + s * 0.75), (cx + s * 0.4, cy + s * 0.88),
            (cx - s * 0.4, cy + s * 0.88)]
    return gUnion(gEllipse(cx, cy + s * 0.1, s * 0.16, s * 0.85), gPoly(wing), gPoly(tail))


def draw_kills():
    c = ArtCanvas()
    # A plane in the sights: the ring stands around it, the ticks outside.
    ticks = ((64, 6, 64, 18), (64, 110, 64, 122), (6, 64, 18, 64), (110, 64, 122, 64))
    c.fill(Ring(64, 64, 52, 42) | Union([Capsule(*t, 5.5) for t in ticks]), INK)
    c.fill(Ring(64, 64, 49.5, 44.5) | Union([Capsule(*t, 3) for t in ticks]), (240, 60, 56))
    outlined(c, plane_top(64, 58, 34), (196, 206, 222), (160, 172, 192), width=3.5, split=66)
    return c


def draw_accuracy():
    c = ArtCanvas()
    c.fill(Circle(60, 68, 52 + OUT_W), INK)
    for r, colour in ((52, (236, 64, 60)), (41, (252, 250, 246)), (30, (236, 64, 60)), (19, (252, 250, 246)),
                      (9, (236, 64, 60))):
        c.fill(Circle(60, 68, r), colour)
    dart = gUnion(gCapsule(62, 66, 104, 24, 3.2), gPoly([(96, 22), (116, 12), (106, 32)]))
    c.fill(dart(3.0), INK)
    c.fill(dart(0), (70, 80, 100))
    c.fill(Polygon([(96, 22), (116, 12), (106, 32)]), (84, 172, 250))
    return c


def draw_damage():
    c = ArtCanvas()
    outlined(c, star_shape(64, 64, 60, 0.58, 0.1), (246, 98, 40), (222, 74, 32), split=72)
    c.fill(Polygon(star_points(64, 64, 40, 24, 0.35)), (255, 176, 52))
    c.fill(Polygon(star_points(64, 64, 22, 12, 0.0)), (255, 240, 150))
    return c


def shield_points(cx, top, w, h):
    """A heater shield: flat top of width w, sides curving to a point h below."""
    l, r = cx - w / 2, cx + w / 2
    side = top + h * 0.42
    pts = [(l, top), (r, top), (r, side)]
    pts += bezier((r, side), (r, top + h * 0.82), (cx, top + h))[1:]
    pts += bezier((cx, top + h), (l, top + h * 0.82), (l, side))[1:]
    return pts


def draw_armor_icon():
    c = ArtCanvas()
    pts = shield_points(64, 14, 88, 102)
    outlined(c, gPoly(pts), (112, 152, 204))
    inner = [(64 + (x - 64) * 0.8, 60 + (y - 60) * 0.8) for x, y in pts]
    c.fill(Polygon(inner), (150, 186, 230))
    c.fill(Polygon(inner) & right_of(64), (124, 160, 210))
    return c


def draw_hitpoints_icon():
    c = ArtCanvas()
    outlined(c, heart(64, 66, 50), (232, 52, 72), (204, 36, 58), split=82)
    cross = gUnion(gRound(56, 38, 72, 86, 3), gRound(40, 54, 88, 70, 3))
    c.fill(cross(3.0), (150, 20, 40))
    c.fill(cross(0), (255, 255, 255))
    return c


def draw_skin_icon():
    c = ArtCanvas()
    board = lambda g: Ellipse(60, 68, 52 + g, 42 + g, -0.2) - Circle(40, 88, 9 - g)
    outlined(c, board, (226, 184, 128), (206, 160, 104), split=86)
    for (x, y), colour in zip(((38, 52), (60, 42), (84, 48), (92, 70)),
                              ((232, 64, 60), (252, 200, 52), (64, 160, 240), (80, 190, 100))):
        c.fill(Circle(x, y, 9), colour)
    brush = gUnion(gCapsule(76, 112, 110, 78, 4), gEllipse(110, 76, 9, 5, -0.785))
    c.fill(brush(3.0), INK)
    c.fill(brush(0), (150, 96, 52))
    c.fill(Ellipse(112, 74, 7, 4, -0.785), (232, 64, 60))
    return c


# --------------------------------------------------------------------------
# Items
# --------------------------------------------------------------------------

# The camouflage of the aircraft skins: base, then the three blob colours.
SKIN_COLOURS = {
    "skins/desert": [(214, 186, 130), (232, 212, 166), (176, 140, 88), (132, 98, 60)],
    "skins/arctic": [(232, 238, 244), (196, 206, 218), (146, 160, 178), (92, 104, 120)],
    "skins/jungle": [(92, 118, 60), (130, 146, 84), (56, 80, 42), (96, 74, 46)],
    "skins/navy": [(56, 80, 124), (86, 112, 156), (32, 48, 84), (130, 142, 164)],
    "skins/night": [(40, 42, 54), (64, 68, 84), (22, 22, 30), (84, 74, 116)],
}
SKIN_ORDER = ["skins/desert", "skins/arctic", "skins/jungle", "skins/navy", "skins/night"]


def rarity_backdrop(c, rare):
    """What stands behind an item: nothing for common ones, a glow from
    rarity 1, rays from 3, so a rarer item reads as richer at a glance."""
    colour = RARITY[rare]
    if rare >= 3:
        for k in range(12):
            a0 = k * math.pi / 6 + 0.1
            c.blend(Wedge(64, 62, a0, a0 + math.pi / 12, 64), (*colour, 70 if rare == 3 else 96))
    if rare >= 1:
        c.blend(Circle(64, 62, 54), (*colour, 46))
        c.blend(Circle(64, 62, 40), (*colour, 56 + 12 * rare))


def rarity_pips(c, rare):
    """rare + 1 diamonds along the bottom: rarity without relying on colour."""
    colour = RARITY[rare]
    n = rare + 1
    for i in range(n):
        x = 64 + (i - (n - 1) / 2) * 13
        d = [(x, 112), (x + 5, 117), (x, 122), (x - 5, 117)]
        c.fill(Polygon(d) | Outline(d, 2.2), INK)
        c.fill(Polygon(d), colour)


def rarity_sparkles(c, rare):
    if rare == 4:
        sparkle(c, 108, 18, 11)
        sparkle(c, 18, 30, 8)
        sparkle(c, 110, 94, 6)


def shell(c, x, y, h, brass, tip):
    body = gRound(x - 4.5, y, x + 4.5, y + h, 1.5)
    nose = gEllipse(x, y, 4.5, 8)
    c.fill(body(2.5) | (nose(2.5) & above(y)), INK)
    c.fill(body(0), brass)
    c.fill(nose(0) & above(y), tip)
    c.fill(Rect(x - 4.5, y + h - 3, x + 4.5, y + h), shade(brass, 0.8))


def draw_weapon(rare):
    c = ArtCanvas()
    rarity_backdrop(c, rare)
    steel = [(150, 158, 170), (120, 128, 142), (88, 100, 124), (84, 88, 100), (82, 86, 98)][rare]
    steel_dark = shade(steel, 0.78)
    trim = GOLD[1] if rare == 4 else RARITY[rare] if rare >= 2 else steel_dark
    wood = (156, 100, 54) if rare < 4 else (120, 60, 36)
    brass, tip = (222, 176, 84), (204, 116, 64)
    if rare == 4:
        brass, tip = GOLD[0], GOLD[1]
    twin = rare >= 3
    stock = gPoly([(8, 58), (30, 54), (30, 78), (14, 86), (6, 80)])
    receiver = gRound(28, 50, 74, 78, 5)
    jacket = gRound(72, 55, 104, 73, 4)
    barrel = gRound(100, 60, 118, 68, 1)
    muzzle = gRound(114, 56, 122, 72, 2)
    grip = gPoly([(40, 76), (54, 76), (50, 98), (37, 98)])
    box = gRound(56, 76, 76, 94, 3)
    parts = [stock, receiver, jacket, barrel, muzzle, grip, box]
    if twin:
        upper = gRound(74, 44, 112, 52, 1)
        upper_muzzle = gRound(108, 41, 116, 55, 2)
        parts += [upper, upper_muzzle]
    if rare >= 2:
        scope = gRound(34, 36, 64, 45, 4)
        mount = gRound(44, 44, 54, 51, 1)
        parts += [scope, mount]
    c.fill(Union([p(OUT_W) for p in parts]), INK)
    c.fill(stock(0), wood)
    c.fill(stock(0) & below(70), shade(wood, 0.85))
    c.fill(grip(0), steel_dark)
    c.fill(box(0), (104, 118, 74))
    c.fill(box(0) & below(86), (86, 98, 60))
    c.fill(receiver(0), steel)
    c.fill(receiver(0) & below(66), steel_dark)
    c.fill(Rect(28, 60, 74, 64) & receiver(0), trim)
    c.fill(jacket(0), steel_dark)
    for x in (79, 88, 97):
        c.fill(Circle(x, 64, 2.6), INK)
    c.fill(barrel(0), steel)
    c.fill(muzzle(0), trim if rare >= 3 else steel_dark)
    if twin:
        c.fill(upper(0), steel)
        c.fill(upper_muzzle(0), trim)
    if rare >= 2:
        c.fill(mount(0), steel_dark)
        c.fill(scope(0), (52, 58, 72))
        c.fill(Ellipse(62, 40.5, 2.5, 3.5), (130, 210, 250))
    # The belt: one shell for a common gun, up to five for the rarest.
    for i in range(min(5, rare + 1)):
        shell(c, 86 + i * 9, 86, 14, brass, tip)
    rarity_sparkles(c, rare)
    rarity_pips(c, rare)
    return c


def draw_armor_item(rare):
    c = ArtCanvas()
    rarity_backdrop(c, rare)
    pts = shield_points(64, 12, 84, 94)
    face = [(150, 158, 172), (156, 168, 184), (140, 168, 214), (150, 128, 200), (200, 206, 218)][rare]
    rim = GOLD[1] if rare == 4 else shade(face, 0.7)
    outlined(c, gPoly(pts), rim)
    inner = [(64 + (x - 64) * 0.84, 56 + (y - 56) * 0.84) for x, y in pts]
    c.fill(Polygon(inner), face)
    c.fill(Polygon(inner) & right_of(64), shade(face, 0.86))
    if rare >= 2:
        stripe = RARITY[rare] if rare < 4 else (232, 60, 70)
        c.fill(Polygon(inner) & Rect(56, 0, 72, 128), stripe)
        c.fill(Polygon(inner) & Rect(64, 0, 72, 128), shade(stripe, 0.86))
    if rare >= 1:
        for x, y in ((30, 22), (98, 22), (30, 50), (98, 50)):
            c.fill(Circle(x, y, 3.2), shade(rim, 0.7) if rare < 4 else GOLD[2])
            c.fill(Circle(x - 0.8, y - 0.8, 1.6), shade(face, 1.3))
    if rare == 3:
        chev = [(40, 52), (64, 38), (88, 52), (88, 62), (64, 48), (40, 62)]
        c.fill(Polygon(chev) | Outline(chev, 2.5), INK)
        c.fill(Polygon(chev), (255, 255, 255))
    if rare == 4:
        faceted_star(c, 64, 52, 20, GOLD[0], GOLD[1], width=3.0)
    rarity_sparkles(c, rare)
    rarity_pips(c, rare)
    return c


def wing_shape(side, cx, cy):
    feathers = []
    for k, (dx, dy, l) in enumerate(((28, -20, 22), (32, -6, 20), (30, 8, 16))):
        x0, y0 = cx + side * dx * 0.6, cy + dy
        x1, y1 = cx + side * (dx + l), cy + dy - 12 + k * 4
        feathers.append(gCapsule(x0, y0, x1, y1, 7 - k))
    return gUnion(*feathers)


def draw_hp_item(rare):
    c = ArtCanvas()
    rarity_backdrop(c, rare)
    if rare >= 3:
        wings = gUnion(wing_shape(-1, 64, 50), wing_shape(1, 64, 50))
        c.fill(wings(OUT_W), INK)
        c.fill(wings(0), (250, 250, 252) if rare == 3 else GOLD[0])
    size = 36 + rare * 2
    h = heart(64, 58, size)
    if rare == 4:
        c.fill(h(OUT_W + 5), INK)
        c.fill(h(5), GOLD[1])
        c.fill(h(0), (232, 44, 66))
    else:
        outlined(c, h, (220, 56, 72))
    c.fill(h(0) & below(70), shade((232, 44, 66) if rare == 4 else (220, 56, 72), 0.86))
    if rare >= 2:
        c.fill(Ellipse(46, 40, 10, 6, -0.6), (255, 170, 180))
    if rare >= 1:
        cross = gUnion(gRound(58, 38, 70, 74, 2), gRound(46, 50, 82, 62, 2))
        c.fill(cross(2.5), (140, 20, 40))
        c.fill(cross(0), (255, 255, 255))
    rarity_sparkles(c, rare)
    rarity_pips(c, rare)
    return c


def draw_skin_item(rare, skin, seed):
    c = ArtCanvas()
    rarity_backdrop(c, rare)
    base, *blobs = SKIN_COLOURS[skin]
    rim = GOLD[1] if rare == 4 else RARITY[rare] if rare >= 1 else (110, 118, 132)
    outer = gRound(18, 14, 110, 106, 14)
    c.fill(outer(OUT_W), INK)
    c.fill(outer(0), rim)
    if rare >= 2:
        c.fill(outer(0) & below(60), shade(rim, 0.82))
    inner = RoundRect(25, 21, 103, 99, 8)
    c.fill(inner, base)
    rnd = random.Random(seed)
    for k in range(22):
        colour = blobs[k % 3]
        x = 25 + rnd.random() * 78
        y = 21 + rnd.random() * 78
        rx = 6 + rnd.random() * 10
        ry = 4 + rnd.random() * 7
        ang = rnd.random() * math.pi
        blob = Ellipse(x, y, rx, ry, ang) | Ellipse(x + rx * 0.6, y + ry * 0.5, rx * 0.7, ry * 0.8, ang + 0.6)
        c.fill(blob & inner, colour)
    if rare >= 3:
        c.blend(inner & Polygon([(25, 60), (64, 21), (84, 21), (25, 80)]), (255, 255, 255, 60))
    if rare >= 2:
        for x, y in ((21.5, 17.5), (106.5, 17.5), (21.5, 102.5), (106.5, 102.5)):
            c.fill(Circle(x, y, 2.4), shade(rim, 1.4))
    rarity_sparkles(c, rare)
    rarity_pips(c, rare)
    return c


def draw_item(item, skin_index):
    rare = item["rare"]
    kind = item["mySlotType"]
    if kind == "WEAPON":
        return draw_weapon(rare)
    if kind == "ARMOR":
        return draw_armor_item(rare)
    if kind == "HITPOINTS":
        return draw_hp_item(rare)
    skin = SKIN_ORDER[skin_index % len(SKIN_ORDER)]
    return draw_skin_item(rare, skin, 1000 + item["id"])


# --------------------------------------------------------------------------
# Map tiles (256 x 160)
# --------------------------------------------------------------------------

MAP_W, MAP_H = 256, 160
ALL = Rect(0, 0, MAP_W, MAP_H)


def ridge(y_base, amplitude, waves, x0=0.0, x1=MAP_W, floor=MAP_H):
    """A hill line: y = y_base - sum of sines (waves = [(cycles, phase, share)])."""
    pts = []
    steps = 64
    for i in range(steps + 1):
        x = x0 + (x1 - x0) * i / steps
        t = x / MAP_W
        y = y_base - amplitude * sum(share * math.sin(2 * math.pi * (cycles * t + phase)) for cycles, phase, share in waves)
        pts.append((x, y))
    return Polygon(pts + [(x1, floor), (x0, floor)])


def cloud(cx, cy, w, h):
    parts = [Ellipse(cx, cy + h * 0.2, w * 0.5, h * 0.35)]
    for dx, dy, r in ((-0.28, 0.05, 0.42), (0.0, -0.2, 0.55), (0.28, 0.02, 0.4)):
        parts.append(Circle(cx + dx * w, cy + dy * h, r * h))
    return Union(parts) & above(cy + h * 0.55)


def draw_map_coast():
    c = ArtCanvas(MAP_W, MAP_H)
    c.vgradient(ALL, 0, 92, (86, 160, 232), (196, 228, 250), 14)
    c.blend(Circle(196, 36, 30), (255, 250, 210, 80))
    c.fill(Circle(196, 36, 17), (255, 240, 150))
    for cx, cy, w, h in ((60, 30, 64, 22), (132, 52, 48, 16), (236, 66, 40, 14)):
        c.fill(cloud(cx, cy + 2, w, h), (206, 222, 238))
        c.fill(cloud(cx, cy, w, h), (255, 255, 255))
    sea = Rect(0, 92, MAP_W, MAP_H)
    c.vgradient(sea, 92, 160, (52, 140, 206), (24, 92, 160), 10)
    c.fill(ridge(96, 14, [(1.0, 0.05, 0.7), (2.6, 0.3, 0.3)], 0, 150, 96.5) & below(70), (130, 170, 150))
    for y, x0, x1 in ((104, 150, 190), (114, 190, 240), (126, 130, 176), (140, 200, 248)):
        c.fill(Capsule(x0, y, x1, y, 1.2), (230, 244, 255, 180))
    sand = Polygon([(0, 116), (40, 112), (90, 124), (130, 140), (150, 160), (0, 160)])
    c.fill(sand, (236, 214, 160))
    c.fill(Polygon([(0, 116), (40, 112), (90, 124), (130, 140), (150, 160), (146, 160), (126, 142),
                    (88, 128), (40, 117), (0, 121)]), (250, 240, 210))
    hill = ridge(118, 22, [(1.2, 0.1, 0.8), (3.0, 0.6, 0.2)], 0, 96, 160) & HalfPlane(1, 0.0, 96)
    c.fill(hill & (Polygon([(0, 0), (96, 0), (60, 160), (0, 160)])), (84, 166, 88))
    c.fill(hill & Polygon([(0, 0), (96, 0), (60, 160), (0, 160)]) & below(120), (66, 140, 72))
    # A lighthouse on the hill.
    c.fill(Polygon([(34, 76), (42, 76), (44, 104), (32, 104)]), (250, 250, 250))
    c.fill(Rect(32.5, 84, 43.5, 89) | Rect(31.8, 96, 44.2, 101), (220, 60, 60))
    c.fill(Rect(33, 70, 43, 76), (60, 60, 70))
    c.fill(Circle(38, 73, 2.5), (255, 240, 150))
    return c


def draw_map_canyon():
    c = ArtCanvas(MAP_W, MAP_H)
    c.vgradient(ALL, 0, 100, (244, 150, 86), (255, 222, 164), 14)
    c.blend(Circle(170, 82, 40), (255, 240, 200, 70))
    c.fill(Circle(170, 82, 22), (255, 236, 190))
    far = Polygon([(0, 96), (30, 96), (36, 78), (70, 78), (76, 96), (120, 96), (128, 84), (150, 84), (156, 96),
                   (210, 96), (216, 72), (246, 72), (252, 96), (256, 96), (256, 160), (0, 160)])
    c.fill(far, (218, 134, 92))
    c.fill(Rect(0, 86, MAP_W, 88) & far, (200, 116, 78))
    c.fill(Rect(0, 104, MAP_W, MAP_H), (230, 168, 108))
    left = Polygon([(0, 40), (26, 40), (34, 60), (52, 62), (60, 96), (78, 126), (92, 160), (0, 160)])
    right = Polygon([(256, 30), (226, 30), (218, 54), (200, 58), (188, 100), (170, 130), (160, 160), (256, 160)])
    for wall in (left, right):
        c.fill(wall, (176, 86, 56))
        for y in (58, 84, 112, 138):
            c.fill(wall & band(y, y + 5), (150, 70, 46))
    c.fill(left & Polygon([(0, 40), (26, 40), (30, 50), (0, 50)]), (206, 112, 74))
    c.fill(right & Polygon([(256, 30), (226, 30), (222, 40), (256, 40)]), (206, 112, 74))
    c.fill(Polygon([(112, 106), (136, 106), (150, 160), (96, 160)]), (96, 160, 200))
    c.fill(Polygon([(118, 108), (130, 108), (136, 160), (112, 160)]), (126, 186, 220))
    return c


def draw_map_clouds():
    c = ArtCanvas(MAP_W, MAP_H)
    c.vgradient(ALL, 0, 110, (30, 84, 186), (150, 200, 246), 16)
    c.blend(Circle(64, 40, 40), (255, 255, 230, 60))
    c.blend(Circle(64, 40, 26), (255, 255, 230, 80))
    c.fill(Circle(64, 40, 15), (255, 252, 220))
    rows = [(104, (214, 228, 246), (188, 206, 232)), (122, (236, 242, 252), (208, 220, 240)),
            (142, (255, 255, 255), (222, 232, 246))]
    for r, (y, top, under) in enumerate(rows):
        parts = [Rect(0, y + 6, MAP_W, MAP_H)]
        x = -10 + r * 13
        k = 0
        while x < MAP_W + 30:
            rad = 14 + ((k * 7 + r * 3) % 5) * 3
            parts.append(Circle(x, y + 4, rad))
            x += rad * 1.5
            k += 1
        shape = Union(parts)
        c.fill(shape, top)
        c.fill(shape & below(y + 12), under)
    c.fill(cloud(196, 58, 56, 18), (255, 255, 255))
    return c


def draw_map_night():
    c = ArtCanvas(MAP_W, MAP_H)
    c.vgradient(ALL, 0, 96, (8, 14, 40), (34, 54, 104), 12)
    rnd = random.Random(4)
    for _ in range(40):
        x, y = rnd.random() * MAP_W, rnd.random() * 86
        r = 0.6 + rnd.random() * 0.9
        c.fill(Circle(x, y, r), (255, 255, 255, 120 + int(rnd.random() * 130)))
    c.blend(Circle(176, 40, 30), (220, 230, 255, 40))
    c.fill(Circle(176, 40, 16), (244, 244, 226))
    for x, y, r in ((171, 36, 3.5), (181, 46, 2.5), (180, 33, 2)):
        c.fill(Circle(x, y, r), (218, 220, 206))
    sea = Rect(0, 96, MAP_W, MAP_H)
    c.vgradient(sea, 96, 160, (18, 34, 72), (6, 14, 34), 8)
    for k in range(9):
        y = 100 + k * 6.5
        half = 18 - k * 1.2 + (k % 2) * 6
        c.fill(Capsule(176 - half, y, 176 + half, y, 1.3), (240, 240, 206, 150 - k * 10))
    c.fill(ridge(96, 6, [(1.0, 0.1, 1.0)], 0, 110, 97) & below(82), (14, 22, 46))
    return c


def draw_map_storm():
    c = ArtCanvas(MAP_W, MAP_H)
    c.vgradient(ALL, 0, 104, (46, 52, 66), (104, 112, 126), 12)
    bolt = [(150, 20), (168, 20), (158, 70), (172, 70), (138, 120), (148, 80), (134, 80)]
    c.blend(Circle(156, 78, 44), (255, 250, 220, 50))
    for layer, (y, colour) in enumerate(((18, (70, 76, 92)), (8, (52, 56, 70)), (-4, (38, 42, 54)))):
        parts = [Rect(0, -10, MAP_W, y)]
        x = -20 + layer * 17
        k = 0
        while x < MAP_W + 30:
            rad = 16 + ((k * 5 + layer) % 4) * 5
            parts.append(Circle(x, y + 8 + layer * 4, rad))
            x += rad * 1.4
            k += 1
        c.fill(Union(parts), colour)
        if layer == 0:
            # The bolt comes out of the lowest cloud layer.
            c.fill(Polygon(bolt) | Outline(bolt, 2.0), (255, 248, 190))
    rnd = random.Random(9)
    rain = []
    for _ in range(36):
        x, y = rnd.random() * (MAP_W + 40), 30 + rnd.random() * 80
        rain.append(Capsule(x, y, x - 8, y + 22, 0.7))
    c.blend(Union(rain), (200, 214, 234, 110))
    sea = Rect(0, 112, MAP_W, MAP_H)
    c.vgradient(sea, 112, 160, (58, 74, 88), (30, 42, 54), 8)
    for k in range(10):
        x = 12 + k * 26 + (k % 3) * 5
        y = 120 + (k * 13 % 34)
        c.fill(Polygon([(x - 8, y + 2), (x, y - 2), (x + 8, y + 2)]), (190, 204, 214))
    return c


MAPS = [draw_map_coast, draw_map_canyon, draw_map_clouds, draw_map_night, draw_map_storm]


# --------------------------------------------------------------------------
# Aircraft side views (256 x 128, nose to the right)
# --------------------------------------------------------------------------

# --------------------------------------------------------------------------
# Skin pictures: the aircraft side view wearing a skin texture
# --------------------------------------------------------------------------

def read_png(path):
    """(width, height, rows of RGBA bytes) of an 8-bit, non-interlaced RGB or
    RGBA PNG, the kind the texture painter writes. Anything else is an error
    that names the file."""
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, header, packed = 8, None, bytearray()
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError(f"{path}: no IHDR chunk")
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlace is read")
    bpp = 4 if colour_type == 6 else 3
    raw = zlib.decompress(bytes(packed))
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{path}: image data of the wrong size")
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 255
            elif kind != 0:
                raise ValueError(f"{path}: unknown filter type {kind} in row {y}")
        prev = line
        if bpp == 3:
            line = b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3))
        rows.append(bytes(line))
    return width, height, rows


class SkinCanvas(ArtCanvas):
    """An ArtCanvas whose paint() colours stand for the skin texture: each
    becomes a marker in the palette, and pixels() replaces every marked
    sample by the texel under it, darkened or lightened like the flat colour
    it replaces is against the body colour. The texture repeats every
    `repeat_px` output pixels, about the size it has on the 3D aircraft.
    Texels are reduced to LEVELS steps per channel, which keeps the picture
    a few kilobytes and still reads as the skin."""

    LEVELS = 12

    def __init__(self, texture, width=256, height=128, repeat_px=80):
        super().__init__(width, height)
        self.tex_w, self.tex_h, self.tex_rows = texture
        self.repeat_px = repeat_px
        self.marks = {}   # palette index -> (lighten, factor)

    def paint(self, colour, base):
        mean = sum(colour[:3]) / 3
        base_mean = max(1.0, sum(base[:3]) / 3)
        ratio = mean / base_mean
        # A marker colour no flat fill uses: alpha 254, the mark's number in red.
        marker = (len(self.marks) + 1, 0, 0, 254)
        index = self._index(marker)
        self.marks[index] = (max(0.0, min(1.0, ratio - 1.0)), min(1.0, ratio))
        return marker

    def _texel(self, sx, sy):
        s = SUPERSAMPLE
        u = ((sx + 0.5) / s / self.repeat_px) % 1.0
        v = ((sy + 0.5) / s / self.repeat_px) % 1.0
        tx = min(self.tex_w - 1, int(u * self.tex_w))
        ty = min(self.tex_h - 1, int(v * self.tex_h))
        row = self.tex_rows[ty]
        return row[tx * 4], row[tx * 4 + 1], row[tx * 4 + 2]

    def _painted(self, index, sx, sy):
        lighten, factor = self.marks[index]
        step = 255 / (self.LEVELS - 1)
        out = []
        for t in self._texel(sx, sy):
            t = t * factor + (255 - t * factor) * lighten
            out.append(int(round(round(t / step) * step)))
        return (*out, 255)

    def pixels(self):
        s = SUPERSAMPLE
        count = s * s
        cache = {}
        out = []
        for oy in range(self.height):
            block_rows = self.rows[oy * s:(oy + 1) * s]
            line = bytearray()
            for ox in range(self.width):
                key = b"".join(r[ox * s:(ox + 1) * s] for r in block_rows)
                marked = any(k in self.marks for k in key)
                px = None if marked else cache.get(key)
                if px is None:
                    sa = sr = sg = sb = 0
                    for n, k in enumerate(key):
                        if k in self.marks:
                            r, g, b, a = self._painted(k, ox * s + n % s, oy * s + n // s)
                        else:
                            r, g, b, a = self.palette[k]
                        sa += a
                        sr += r * a
                        sg += g * a
                        sb += b * a
                    if sa == 0:
                        px = bytes(4)
                    else:
                        px = bytes(((sr + sa // 2) // sa, (sg + sa // 2) // sa,
                                    (sb + sa // 2) // sa, (sa + count // 2) // count))
                    if not marked:
                        cache[key] = px
                line += px
            out.append(bytes(line))
        return out


def skin_picture_path(texture_name):
    """Where the hangar picture of a skin lives, by the skin's texture name
    ("skins/desert" -> "Aircraft/skins/desert.png" under content/Pictures)."""
    return f"Aircraft/{texture_name}.png"


def draw_skin_picture(texture_name):
    texture = read_png(PICTURES / "Textures" / f"{texture_name}.png")
    return draw_aircraft(True, SkinCanvas(texture))


def draw_aircraft(heavy, canvas=None):
    """The side view of aircraft 0 (heavy) or 1. A SkinCanvas passed in
    paints the body panels (fuselage, belly, fin, stabiliser, wing) with its
    texture instead of the flat body colours; the rest stays as drawn."""
    c = canvas or ArtCanvas(256, 128)
    if isinstance(c, SkinCanvas):
        paint = lambda colour: c.paint(colour, body)  # noqa: E731
    else:
        paint = lambda colour: colour  # noqa: E731
    if heavy:
        body, belly, accent = (104, 122, 70), (160, 170, 118), (220, 64, 56)
        body_shape = lambda g: Ellipse(138, 66, 82 + g, 19 + g) | Polygon(
            [(70, 51 - g), (20, 60 - g), (18, 68 + g), (70, 84 + g)])
        fin = [(20, 62), (28, 24), (46, 24), (66, 56)]
        wing = (128, 78, 46, 7)
        nose_x = 214
    else:
        body, belly, accent = (118, 138, 162), (194, 204, 216), (246, 200, 56)
        body_shape = lambda g: Ellipse(142, 66, 90 + g, 14 + g) | Polygon(
            [(70, 54 - g), (16, 62 - g), (14, 68 + g), (70, 80 + g)])
        fin = [(16, 64), (20, 20), (34, 22), (62, 58)]
        wing = (138, 74, 42, 5)
        nose_x = 224
    # Propeller disc (a blur) behind the outline so the nose overlaps it.
    prop_x = nose_x + 12
    c.blend(Ellipse(prop_x, 66, 4, 50), (210, 214, 222, 110))
    fin_b = gPoly(fin)
    stab = gEllipse(40, 66, 24, 4.5)
    wing_b = gEllipse(*wing)
    turret_x = 108 if heavy else 72
    turret = lambda g: Ellipse(turret_x, 50 if heavy else 54, 16 + g, 13 + g) & above(52 if heavy else 56)
    guns = gUnion(gCapsule(turret_x - 4, 42 if heavy else 46, turret_x - 36, 30 if heavy else 36, 2.2),
                  gCapsule(turret_x - 2, 46 if heavy else 50, turret_x - 34, 36 if heavy else 42, 2.2))
    canopy_x = 168 if heavy else 176
    canopy = lambda g: Ellipse(canopy_x, 52 if heavy else 55, 22 + g, 11 + g) & above(54 if heavy else 57)
    cowl = gRound(nose_x - 22, 48 if heavy else 53, nose_x + 2, 84 if heavy else 79, 8)
    spinner = gEllipse(nose_x + 6, 66, 9, 7 if heavy else 6)
    parts = [fin_b, stab, wing_b, body_shape, turret, guns, canopy, cowl, spinner]
    c.fill(Union([p(3.5) for p in parts]), INK)
    c.fill(fin_b(0), paint(body))
    c.fill(stab(0), paint(shade(body, 0.8)))
    c.fill(body_shape(0), paint(body))
    c.fill(body_shape(0) & below(70), paint(belly))
    c.fill(body_shape(0) & band(62, 70) & right_of(60), paint(shade(body, 0.9)))
    c.fill(wing_b(0), paint(shade(body, 0.78)))
    c.fill(guns(0), (54, 58, 66))
    c.fill(turret(0), (160, 214, 240))
    c.fill(turret(0) & Ellipse(turret_x - 5, 44 if heavy else 48, 6, 4), (236, 248, 255))
    c.fill(canopy(0), (160, 214, 240))
    c.fill(canopy(0) & Rect(canopy_x - 2, 0, canopy_x + 2, 128), (54, 62, 74))
    c.fill(canopy(0) & Ellipse(canopy_x - 8, 46 if heavy else 50, 7, 3.5), (236, 248, 255))
    c.fill(cowl(0), (74, 80, 90))
    c.fill(cowl(0) & Rect(nose_x - 22, 0, nose_x - 14, 128), accent)
    c.fill(spinner(0), accent)
    for k in range(3):
        x = nose_x - 32 - k * 7
        c.fill(RoundRect(x, 72 if heavy else 70, x + 4, 77 if heavy else 75, 1.5), (54, 58, 66))
    # Blades, one up and one down, inside the blur.
    c.fill(Capsule(prop_x, 20, prop_x, 58, 3) | Capsule(prop_x, 74, prop_x, 112, 3), (60, 64, 72))
    if heavy:
        c.fill(Circle(88, 68, 9), (38, 62, 140))
        c.fill(Circle(88, 68, 6), (250, 250, 250))
        c.fill(Circle(88, 68, 3), accent)
    else:
        c.fill(Polygon(star_points(92, 66, 8, 3.6)), (250, 250, 250))
        c.fill(Rect(40, 60, 64, 63) & body_shape(0), accent)
    c.fill(Capsule(nose_x - 60, 58 if heavy else 61, nose_x - 40, 58 if heavy else 61, 0.8), shade(body, 0.75))
    return c


# --------------------------------------------------------------------------
# Output
# --------------------------------------------------------------------------

def write(relative, canvas):
    path = PICTURES / relative
    data = encode_png(canvas.pixels())
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(f"wrote {path.relative_to(ROOT)} ({len(data)} bytes)")
    return len(data)


UI = {
    "panel": lambda: draw_panel(False),
    "panel_light": lambda: draw_panel(True),
    "button": draw_button,
    "button_round": draw_button_round,
    "frame": draw_frame,
    "slot": draw_slot,
    "bar_back": lambda: draw_bar(False),
    "bar_fill": lambda: draw_bar(True),
    "knob": draw_knob,
    "toggle_off": lambda: draw_toggle(False),
    "toggle_on": lambda: draw_toggle(True),
    "checkmark": draw_checkmark,
    "joystick_base": draw_joystick_base,
    "joystick_knob": draw_joystick_knob,
    "touchpad": draw_touchpad,
    "crosshair": draw_crosshair,
    "scope": draw_scope,
    "fire": draw_fire,
    "reload": draw_reload,
    "pause": draw_pause,
    "play": draw_play,
    "back": draw_back,
    "close": draw_close,
    "settings": draw_settings,
    "shop": draw_shop,
    "hangar": draw_hangar,
    "quests": draw_quests,
    "map": draw_map,
    "leaderboard": draw_leaderboard,
    "daily": draw_daily,
    "gift": draw_gift,
    "ads": draw_ads,
    "lock": draw_lock,
    "star": draw_star,
    "share": draw_share,
    "rate": draw_rate,
    "premium": draw_premium,
    "hp_heart": draw_hp_heart,
    "repair": draw_repair,
}

ICONS = {
    "money": draw_money,
    "gold": draw_gold,
    "box_0": lambda: draw_box(0),
    "box_1": lambda: draw_box(1),
    "box_2": lambda: draw_box(2),
    "xp": draw_xp,
    "kills": draw_kills,
    "accuracy": draw_accuracy,
    "damage": draw_damage,
    "armor": draw_armor_icon,
    "hitpoints": draw_hitpoints_icon,
    "skin": draw_skin_icon,
}


def write_slices():
    lines = ",\n".join(f'  "Pictures/{path}": [{", ".join(str(v) for v in border)}]'
                       for path, border in SLICES.items())
    path = PICTURES / "UI" / "slices.json"
    path.write_text("{\n" + lines + "\n}\n")
    print(f"wrote {path.relative_to(ROOT)}")


def main():
    only = set(sys.argv[1:])   # picture names to redraw; all when none given
    want = lambda name: not only or name in only
    total = 0
    for name, draw in UI.items():
        if want(name):
            total += write(f"UI/{name}.png", draw())
    write_slices()
    for name, draw in ICONS.items():
        if want(name):
            total += write(f"Icons/{name}.png", draw())
    items = json.loads((CONTENT / "items.json").read_text())["items"]
    skins = 0
    for item in items:
        name = f"item_{item['id']}"
        if want(name):
            total += write(f"Items/{name}.png", draw_item(item, skins))
        if item["mySlotType"] == "SKIN":
            skins += 1
    for n, draw in enumerate(MAPS):
        if want(f"map_{n}"):
            total += write(f"Maps/map_{n}.png", draw())
    for n in range(2):
        if want(f"aero_{n}"):
            total += write(f"Aircraft/aero_{n}.png", draw_aircraft(n == 0))
    for item in items:
        texture = item["myAeroplaneMat"]
        if item["mySlotType"] == "SKIN" and texture and want(texture):
            total += write(skin_picture_path(texture), draw_skin_picture(texture))
    print(f"{total} bytes of pictures")


if __name__ == "__main__":
    main()

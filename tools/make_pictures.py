#!/usr/bin/env python3
"""Draws the pilot avatars and the rank insignia and writes them as PNG files.

Output (relative to the repository root):
  content/Pictures/Avatars/avatar_0.png .. avatar_7.png      pilot portraits
  content/Pictures/LevelIcons/level_0.png .. level_6.png     rank insignia

Every picture is 128x128 RGBA. Shapes are filled on a grid SUPERSAMPLE times
finer than the output and each output pixel averages its block in
premultiplied alpha, which gives anti-aliased edges without colour fringes
around transparent areas.

The output must be byte-identical from run to run so that regenerating the
pictures never shows up as a change: there is no randomness, no time stamp
and no floating-point result reaches the file without being rounded through
integer arithmetic first.

Python 3 standard library only (zlib + struct); run it from anywhere.
"""

import math
import pathlib
import struct
import zlib

SIZE = 128          # output edge in pixels
SUPERSAMPLE = 4     # samples per output pixel along each axis

ROOT = pathlib.Path(__file__).resolve().parent.parent
AVATAR_DIR = ROOT / "content" / "Pictures" / "Avatars"
LEVEL_DIR = ROOT / "content" / "Pictures" / "LevelIcons"


# --------------------------------------------------------------------------
# Shapes. All coordinates are in output pixels (0..SIZE, y down). A shape
# answers, for the horizontal line at height y, the sorted, disjoint list of
# [x0, x1) intervals it covers, and the height range outside which it covers
# nothing (so painting only visits rows that can change).
# --------------------------------------------------------------------------

def _merge(intervals):
    intervals = sorted(iv for iv in intervals if iv[1] > iv[0])
    merged = []
    for x0, x1 in intervals:
        if merged and x0 <= merged[-1][1]:
            if x1 > merged[-1][1]:
                merged[-1] = (merged[-1][0], x1)
        else:
            merged.append((x0, x1))
    return merged


def _intersect(a, b):
    out = []
    i = j = 0
    while i < len(a) and j < len(b):
        x0 = max(a[i][0], b[j][0])
        x1 = min(a[i][1], b[j][1])
        if x1 > x0:
            out.append((x0, x1))
        if a[i][1] < b[j][1]:
            i += 1
        else:
            j += 1
    return out


def _subtract(a, b):
    out = []
    for x0, x1 in a:
        start = x0
        for y0, y1 in b:
            if y1 <= start or y0 >= x1:
                continue
            if y0 > start:
                out.append((start, y0))
            start = max(start, y1)
            if start >= x1:
                break
        if start < x1:
            out.append((start, x1))
    return out


class Shape:
    ymin = -math.inf
    ymax = math.inf

    def spans(self, y):
        raise NotImplementedError

    def __or__(self, other):
        return Union([self, other])

    def __and__(self, other):
        return Intersection(self, other)

    def __sub__(self, other):
        return Difference(self, other)


class Ellipse(Shape):
    """An ellipse with radii rx, ry, turned by angle (radians, clockwise on
    screen because y points down)."""

    def __init__(self, cx, cy, rx, ry=None, angle=0.0):
        ry = rx if ry is None else ry
        self.cx, self.cy = cx, cy
        c, s = math.cos(angle), math.sin(angle)
        ia, ib = 1.0 / (rx * rx), 1.0 / (ry * ry)
        self.a = c * c * ia + s * s * ib
        self.bf = 2.0 * c * s * (ia - ib)
        self.cf = s * s * ia + c * c * ib
        # Vertical half extent of the turned ellipse.
        half = math.sqrt((rx * s) ** 2 + (ry * c) ** 2)
        self.ymin, self.ymax = cy - half, cy + half

    def spans(self, y):
        dy = y - self.cy
        b = self.bf * dy
        c = self.cf * dy * dy - 1.0
        disc = b * b - 4.0 * self.a * c
        if disc <= 0.0:
            return []
        root = math.sqrt(disc)
        return [(self.cx + (-b - root) / (2.0 * self.a),
                 self.cx + (-b + root) / (2.0 * self.a))]


def Circle(cx, cy, r):
    return Ellipse(cx, cy, r, r)


class Polygon(Shape):
    """A closed polygon filled by the nonzero winding rule."""

    def __init__(self, points):
        self.points = [(float(x), float(y)) for x, y in points]
        ys = [p[1] for p in self.points]
        self.ymin, self.ymax = min(ys), max(ys)

    def spans(self, y):
        crossings = []
        pts = self.points
        for i in range(len(pts)):
            x0, y0 = pts[i]
            x1, y1 = pts[(i + 1) % len(pts)]
            if y0 == y1:
                continue
            if (y0 <= y < y1) or (y1 <= y < y0):
                x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                crossings.append((x, 1 if y1 > y0 else -1))
        crossings.sort()
        out = []
        winding = 0
        start = 0.0
        for x, d in crossings:
            before = winding
            winding += d
            if before == 0 and winding != 0:
                start = x
            elif before != 0 and winding == 0:
                out.append((start, x))
        return _merge(out)


def Rect(x0, y0, x1, y1):
    return Polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


class HalfPlane(Shape):
    """Points with nx * x + ny * y <= d."""

    def __init__(self, nx, ny, d):
        self.nx, self.ny, self.d = nx, ny, d

    def spans(self, y):
        rest = self.d - self.ny * y
        if self.nx == 0:
            return [(-math.inf, math.inf)] if rest >= 0 else []
        x = rest / self.nx
        return [(-math.inf, x)] if self.nx > 0 else [(x, math.inf)]


class Union(Shape):
    def __init__(self, parts):
        self.parts = list(parts)
        self.ymin = min(p.ymin for p in self.parts)
        self.ymax = max(p.ymax for p in self.parts)

    def spans(self, y):
        out = []
        for p in self.parts:
            if p.ymin <= y <= p.ymax:
                out.extend(p.spans(y))
        return _merge(out)


class Intersection(Shape):
    def __init__(self, a, b):
        self.a, self.b = a, b
        self.ymin = max(a.ymin, b.ymin)
        self.ymax = min(a.ymax, b.ymax)

    def spans(self, y):
        return _intersect(self.a.spans(y), self.b.spans(y))


class Difference(Shape):
    def __init__(self, a, b):
        self.a, self.b = a, b
        self.ymin, self.ymax = a.ymin, a.ymax

    def spans(self, y):
        first = self.a.spans(y)
        if not first or not (self.b.ymin <= y <= self.b.ymax):
            return first
        return _subtract(first, self.b.spans(y))


def Capsule(x0, y0, x1, y1, r):
    """A stroke of half width r from (x0, y0) to (x1, y1) with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    parts = [Circle(x0, y0, r), Circle(x1, y1, r)]
    if length > 0:
        nx, ny = -dy / length * r, dx / length * r
        parts.append(Polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                              (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]))
    return Union(parts)


def Outline(points, r):
    """The closed outline of a polygon stroked with half width r."""
    n = len(points)
    return Union([Capsule(*points[i], *points[(i + 1) % n], r) for i in range(n)])


def Mirror(points):
    return [(SIZE - x, y) for x, y in points]


# --------------------------------------------------------------------------
# Canvas: one palette index per sample; index 0 is fully transparent.
# --------------------------------------------------------------------------

class Canvas:
    """A picture of width x height output pixels (128 x 128 unless told)."""

    def __init__(self, width=SIZE, height=SIZE):
        self.width, self.height = width, height
        self.n = width * SUPERSAMPLE          # samples per row
        self.rows_n = height * SUPERSAMPLE    # sample rows
        self.rows = [bytearray(self.n) for _ in range(self.rows_n)]
        self.palette = [(0, 0, 0, 0)]

    def _index(self, colour):
        colour = tuple(colour) + ((255,) if len(colour) == 3 else ())
        if colour not in self.palette:
            if len(self.palette) == 256:
                raise ValueError("more than 255 colours in one picture")
            self.palette.append(colour)
        return self.palette.index(colour)

    def fill(self, shape, colour):
        index = self._index(colour)
        s = SUPERSAMPLE
        first = max(0, math.ceil(shape.ymin * s - 0.5))
        last = min(self.rows_n - 1, math.floor(shape.ymax * s - 0.5))
        for row in range(first, last + 1):
            y = (row + 0.5) / s
            line = self.rows[row]
            for x0, x1 in shape.spans(y):
                # A sample at column i sits at x = (i + 0.5) / s.
                i0 = max(0, math.ceil(x0 * s - 0.5)) if x0 > -math.inf else 0
                i1 = min(self.n, math.ceil(x1 * s - 0.5)) if x1 < math.inf else self.n
                if i1 > i0:
                    line[i0:i1] = bytes((index,)) * (i1 - i0)

    def pixels(self):
        """The output picture as rows of RGBA bytes (straight alpha)."""
        s = SUPERSAMPLE
        count = s * s
        cache = {}
        out = []
        for oy in range(self.height):
            block_rows = self.rows[oy * s:(oy + 1) * s]
            line = bytearray()
            for ox in range(self.width):
                key = b"".join(r[ox * s:(ox + 1) * s] for r in block_rows)
                px = cache.get(key)
                if px is None:
                    sa = sr = sg = sb = 0
                    for k in key:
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
                    cache[key] = px
                line += px
            out.append(bytes(line))
        return out


# --------------------------------------------------------------------------
# PNG output
# --------------------------------------------------------------------------

def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(kind, row, prev, bpp=4):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            pred = _paeth(a, b, c)
        out[i] = (x - pred) & 0xFF
    return bytes(out)


def encode_png(rows):
    """8-bit RGBA PNG. Flat art with anti-aliased edges compresses best with
    one filter type for the whole picture, so every type is tried and the
    smallest result kept (ties go to the lowest type, so the choice is as
    deterministic as the pixels)."""
    height, width = len(rows), len(rows[0]) // 4
    best = None
    for kind in range(5):
        prev = bytes(len(rows[0]))
        filtered = []
        for row in rows:
            filtered.append(bytes((kind,)) + _filter_row(kind, row, prev))
            prev = row
        packed = zlib.compress(b"".join(filtered), 9)
        if best is None or len(packed) < len(best):
            best = packed
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", best) + _chunk(b"IEND", b""))


# --------------------------------------------------------------------------
# Colour helpers
# --------------------------------------------------------------------------

def shade(colour, factor):
    """factor < 1 darkens, > 1 lightens toward white."""
    if factor <= 1.0:
        return tuple(int(round(c * factor)) for c in colour)
    t = factor - 1.0
    return tuple(int(round(c + (255 - c) * t)) for c in colour)


# --------------------------------------------------------------------------
# Pilot avatars
# --------------------------------------------------------------------------

# One portrait per entry, in file order (avatar_0 first). Colours are RGB;
# "up" wears the goggles on the forehead so the eyes show, otherwise they
# cover the eyes. Neighbouring entries differ in badge, helmet and scarf so
# no two portraits read alike at a glance.
AVATARS = [
    dict(badge=(52, 120, 205), helmet=(122, 74, 38), skin=(244, 205, 170),
         hair=(92, 60, 34), scarf=(242, 242, 236), jacket=(96, 62, 36),
         lens=(150, 210, 240), up=False, moustache=False, smile=True),
    dict(badge=(200, 62, 56), helmet=(86, 92, 52), skin=(214, 160, 115),
         hair=(40, 30, 24), scarf=(250, 204, 60), jacket=(70, 52, 36),
         lens=(150, 210, 240), up=True, moustache=True, smile=False),
    dict(badge=(70, 162, 92), helmet=(54, 48, 46), skin=(142, 92, 62),
         hair=(28, 22, 20), scarf=(210, 48, 48), jacket=(110, 70, 40),
         lens=(250, 190, 80), up=False, moustache=False, smile=False),
    dict(badge=(236, 142, 42), helmet=(184, 134, 82), skin=(250, 222, 198),
         hair=(170, 80, 36), scarf=(60, 110, 200), jacket=(92, 58, 34),
         lens=(150, 210, 240), up=True, moustache=True, smile=True),
    dict(badge=(132, 82, 172), helmet=(62, 72, 92), skin=(232, 182, 142),
         hair=(60, 40, 26), scarf=(70, 200, 196), jacket=(62, 70, 58),
         lens=(170, 230, 200), up=True, moustache=False, smile=True),
    dict(badge=(40, 152, 162), helmet=(112, 112, 118), skin=(106, 70, 50),
         hair=(24, 20, 18), scarf=(244, 130, 40), jacket=(84, 54, 32),
         lens=(250, 190, 80), up=False, moustache=True, smile=True),
    dict(badge=(42, 62, 124), helmet=(142, 52, 36), skin=(226, 176, 132),
         hair=(150, 150, 150), scarf=(60, 150, 80), jacket=(100, 66, 40),
         lens=(150, 210, 240), up=False, moustache=True, smile=False),
    dict(badge=(212, 172, 52), helmet=(72, 102, 62), skin=(192, 132, 92),
         hair=(50, 34, 24), scarf=(170, 30, 60), jacket=(76, 50, 30),
         lens=(170, 230, 200), up=True, moustache=False, smile=False),
]

OUTLINE_DARK = (34, 30, 36)
FRAME = (70, 70, 76)
FUR = (236, 222, 196)
MOUTH = (120, 46, 40)


def draw_goggles(canvas, cy, lens, clip):
    strap = (48, 40, 36)
    canvas.fill(Rect(38, cy - 3.2, 90, cy + 3.2) & clip, strap)
    canvas.fill(Capsule(58, cy, 70, cy, 2.6), FRAME)
    for cx in (55.5, 72.5):
        canvas.fill(Circle(cx, cy, 9.0), FRAME)
        canvas.fill(Circle(cx, cy, 6.6), lens)
        # Lower half of the lens a touch darker: reads as glass in flat art.
        canvas.fill(Circle(cx, cy, 6.6) & HalfPlane(0, -1, -(cy + 1.0)), shade(lens, 0.82))
        canvas.fill(Circle(cx - 2.6, cy - 2.4, 1.9), (255, 255, 255))


def draw_avatar(p):
    c = Canvas()
    badge = p["badge"]
    inner = Circle(64, 64, 57.5)

    # Badge: dark rim, colour field, light crescent at the top left.
    c.fill(Circle(64, 64, 62.5), shade(badge, 0.55))
    c.fill(inner, badge)
    c.fill(inner - Circle(71, 71, 58), shade(badge, 1.22))

    skin, skin_dark = p["skin"], shade(p["skin"], 0.80)
    helmet, helmet_dark = p["helmet"], shade(p["helmet"], 0.70)
    jacket = p["jacket"]

    # Shoulders: leather jacket with a fur collar, clipped to the badge.
    shoulders = Ellipse(64, 132, 54, 38) & inner
    c.fill(shoulders, jacket)
    c.fill(shoulders & HalfPlane(-1, 0, -64), shade(jacket, 0.80))
    c.fill(Ellipse(49, 101, 14, 6.5, 0.30) | Ellipse(79, 101, 14, 6.5, -0.30), FUR)
    c.fill((Ellipse(49, 101, 14, 6.5, 0.30) | Ellipse(79, 101, 14, 6.5, -0.30))
           & HalfPlane(0, -1, -102), shade(FUR, 0.86))

    # Neck.
    c.fill(Rect(54, 76, 74, 100), skin_dark)

    # Scarf around the neck with a tail blowing to the right.
    scarf = p["scarf"]
    c.fill(Polygon([(70, 97), (79, 99), (88, 116), (83, 121), (74, 118), (68, 104)]) & inner,
           shade(scarf, 0.82))
    c.fill(Ellipse(64, 96, 20, 7), scarf)
    c.fill(Ellipse(64, 98.5, 20, 4.5) & HalfPlane(0, -1, -98), shade(scarf, 0.88))
    c.fill(Circle(72, 100, 5), scarf)

    # Face with a shadow on the right cheek.
    face = Ellipse(64, 66, 20, 23)
    c.fill(face, skin)
    c.fill(face - Ellipse(60.5, 63, 20, 23), skin_dark)

    # Eyes only show when the goggles sit on the forehead.
    if p["up"]:
        for ex in (56, 72):
            c.fill(Ellipse(ex, 66, 2.3, 2.9), OUTLINE_DARK)
            c.fill(Capsule(ex - 3.5, 60.2, ex + 3.5, 60.2, 1.3), p["hair"])

    # Nose and mouth.
    c.fill(Ellipse(64, 73.5, 3.2, 4.2), skin_dark)
    if p["smile"]:
        c.fill(Ellipse(64, 81, 6.5, 3.6) - Ellipse(64, 79.2, 7.2, 3.1), MOUTH)
    else:
        c.fill(Capsule(59.5, 82, 68.5, 82, 1.5), MOUTH)
    if p["moustache"]:
        c.fill(Ellipse(59, 78.3, 6.2, 2.5, 0.28), p["hair"])
        c.fill(Ellipse(69, 78.3, 6.2, 2.5, -0.28), p["hair"])

    # Flying helmet: ear flaps with chin straps, then the dome over them.
    for fx in (44.5, 83.5):
        c.fill(Ellipse(fx, 66, 7.5, 16.5), helmet)
        c.fill(Circle(fx, 70, 3.0), helmet_dark)
    c.fill(Capsule(46, 80, 57, 88.5, 1.4), helmet_dark)
    c.fill(Capsule(82, 80, 71, 88.5, 1.4), helmet_dark)
    dome = Ellipse(64, 56, 25, 23) & HalfPlane(0, 1, 56)
    c.fill(dome, helmet)
    c.fill(dome - Ellipse(61, 54, 25, 23), helmet_dark)
    c.fill(Capsule(64, 34.5, 64, 54, 1.1), helmet_dark)
    c.fill(Ellipse(54, 42, 7, 3.6, -0.6), shade(helmet, 1.35))
    c.fill(Capsule(40.5, 55, 87.5, 55, 3.0), helmet_dark)

    dome_band = Ellipse(64, 56, 25.5, 23.5) | Ellipse(44.5, 66, 8, 17) | Ellipse(83.5, 66, 8, 17)
    if p["up"]:
        draw_goggles(c, 46.0, p["lens"], dome_band)
    else:
        draw_goggles(c, 65.0, p["lens"], dome_band)
    return c


# --------------------------------------------------------------------------
# Rank insignia
# --------------------------------------------------------------------------

METALS = {
    # light face, shaded face, outline
    "bronze": ((238, 168, 104), (186, 112, 52), (86, 46, 18)),
    "silver": ((244, 246, 250), (166, 174, 186), (60, 66, 78)),
    "gold": ((255, 226, 106), (222, 164, 24), (104, 66, 0)),
}
NAVY = (30, 46, 96)


def chevron(c, apex_y, metal):
    light, dark, edge = METALS[metal]
    t = 13.0   # thickness of the band (px)
    rise = 26.0
    pts = [(64, apex_y), (106, apex_y + rise), (106, apex_y + rise + t),
           (64, apex_y + t), (22, apex_y + rise + t), (22, apex_y + rise)]
    c.fill(Outline(pts, 3.0) | Polygon(pts), edge)
    c.fill(Polygon(pts), dark)
    # Upper half of the band lit.
    upper = [(64, apex_y), (106, apex_y + rise), (106, apex_y + rise + t / 2),
             (64, apex_y + t / 2), (22, apex_y + rise + t / 2), (22, apex_y + rise)]
    c.fill(Polygon(upper), light)


def star_points(cx, cy, r_outer, r_inner=None, turn=0.0):
    r_inner = r_outer * 0.42 if r_inner is None else r_inner
    pts = []
    for i in range(10):
        a = -math.pi / 2 + turn + i * math.pi / 5
        r = r_outer if i % 2 == 0 else r_inner
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def star(c, cx, cy, r, metal, edge_width=2.6):
    light, dark, edge = METALS[metal]
    pts = star_points(cx, cy, r)
    c.fill(Outline(pts, edge_width) | Polygon(pts), edge)
    # Each point split along its ridge into a lit and a shaded facet.
    for i in range(0, 10, 2):
        tip = pts[i]
        left = pts[(i - 1) % 10]
        right = pts[i + 1]
        c.fill(Polygon([(cx, cy), left, tip]), light)
        c.fill(Polygon([(cx, cy), tip, right]), dark)


WING_FEATHERS = [
    # root x, root y, tip x, tip y, half width (left wing; mirrored for right)
    (46, 56, 6, 42, 5.2),
    (46, 63, 10, 55, 4.8),
    (46, 70, 16, 67, 4.4),
    (46, 76, 24, 78, 4.0),
]


def wings(c, metal, root_shift=0.0):
    light, dark, edge = METALS[metal]
    feathers = []
    for rx, ry, tx, ty, w in WING_FEATHERS:
        rx -= root_shift
        feathers.append((rx, ry, tx, ty, w))
        feathers.append((SIZE - rx, ry, SIZE - tx, ty, w))
    c.fill(Union([Capsule(rx, ry, tx, ty, w + 2.4) for rx, ry, tx, ty, w in feathers]), edge)
    # Lower feathers first so each upper one overlaps the one below it.
    for k in range(len(feathers) - 1, -1, -1):
        rx, ry, tx, ty, w = feathers[k]
        c.fill(Capsule(rx, ry, tx, ty, w), dark if (k // 2) % 2 else light)
        c.fill(Capsule(rx, ry, tx, ty, w) & HalfPlane(0, -1, -(ry + ty) / 2 - 1.0),
               shade(dark if (k // 2) % 2 else light, 0.9))


def laurel(c, cx, cy, radius, metal):
    light, dark, edge = METALS[metal]
    leaves = []
    # Two branches rising from the bottom up both sides, open at the top.
    for side in (-1, 1):
        for k in range(9):
            deg = 100 + k * 17.5       # 0 deg = right, 90 deg = down (screen)
            a = math.radians(deg if side < 0 else 180 - deg)
            px, py = cx + radius * math.cos(a), cy + radius * math.sin(a)
            # Tangent toward the top of the ring.
            tangent = a + (math.pi / 2 if side < 0 else -math.pi / 2)
            for offset, tilt in ((5.5, 0.55), (-5.5, -0.55)):
                lx = px + offset * math.cos(a) * 0.9
                ly = py + offset * math.sin(a) * 0.9
                leaves.append((lx, ly, tangent - tilt * side))
    stem = (Circle(cx, cy, radius + 1.2) - Circle(cx, cy, radius - 1.2)) & HalfPlane(0, -1, -(cy - radius * 0.75))
    c.fill(stem, dark)
    for lx, ly, ang in leaves:
        c.fill(Ellipse(lx, ly, 8.4, 4.0, ang), edge)
    for i, (lx, ly, ang) in enumerate(leaves):
        c.fill(Ellipse(lx, ly, 6.8, 2.6, ang), light if i % 2 == 0 else dark)
    # Ribbon tying the branches at the bottom.
    ribbon = [(cx - 9, cy + radius - 6), (cx + 9, cy + radius - 6),
              (cx + 14, cy + radius + 8), (cx + 6, cy + radius + 4),
              (cx, cy + radius + 8), (cx - 6, cy + radius + 4), (cx - 14, cy + radius + 8)]
    c.fill(Outline(ribbon, 1.8) | Polygon(ribbon), edge)
    c.fill(Polygon(ribbon), (190, 40, 46))


def draw_level(rank):
    c = Canvas()
    if rank == 0:
        chevron(c, 44, "bronze")
    elif rank == 1:
        chevron(c, 32, "bronze")
        chevron(c, 56, "bronze")
    elif rank == 2:
        for k in range(3):
            chevron(c, 20 + 24 * k, "silver")
    elif rank == 3:
        star(c, 64, 67, 46, "silver", 3.0)
    elif rank == 4:
        wings(c, "gold")
        star(c, 64, 64, 28, "gold")
    elif rank == 5:
        wings(c, "gold", root_shift=6)
        star(c, 46, 66, 20, "gold")
        star(c, 82, 66, 20, "gold")
    else:
        laurel(c, 64, 62, 50, "gold")
        c.fill(Circle(64, 62, 38), METALS["gold"][2])
        c.fill(Circle(64, 62, 35.5), NAVY)
        star(c, 64, 64, 31, "gold")
    return c


def write(path, canvas):
    data = encode_png(canvas.pixels())
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(f"wrote {path.relative_to(ROOT)} ({len(data)} bytes)")


def main():
    for i, params in enumerate(AVATARS):
        write(AVATAR_DIR / f"avatar_{i}.png", draw_avatar(params))
    for rank in range(7):
        write(LEVEL_DIR / f"level_{rank}.png", draw_level(rank))


if __name__ == "__main__":
    main()

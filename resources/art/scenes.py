# DESCRIPTION: Draws the scene bitmaps: the star of the planet scene, the
# sphinx of Egypt, the sea tile, the cave, the castle and the night city.
# Each is copied plainly onto the play field at a fixed place, so each is
# drawn to meet what the scene's painter puts around it: the sphinx's sky is
# the painter's cyan and its stone plinth fills the rows of the far ground
# (whose orange is no palette colour); the castle repeats the painter's cyan
# sky, green hill and green far ground inside its rectangle; the cave leaves
# the floor white and rims it in the floor's olive, so floor and cave meet
# cleanly whichever pixels the floor fill takes on the edge.
#
#   python3 scenes.py        writes star, sphinx, water, cave, castle, city

import math
import random

from xpmlib import Canvas, check, pixmap

# The floor polygon in client coordinates; the cave and castle bitmaps are
# drawn from (0, 0) and (300, 0), so their pixels meet it there.
FLOOR = [(0, 228), (0, 150), (100, 100), (400, 100), (500, 150), (500, 228)]


def inside_polygon(px, py, pts):
    """Whether the point lies inside (even-odd, which for this convex-sided
    outline is the same as winding)."""
    inside = False
    n = len(pts)
    for i in range(n):
        (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
        if (ya <= py < yb) or (yb <= py < ya):
            if px < xa + (py - ya) * (xb - xa) / (yb - ya):
                inside = not inside
    return inside


def star():
    return pixmap([
        "kkkkwkkkk",
        "kkkkwkkkk",
        "kkwkwkwkk",
        "kkkwwwkkk",
        "wwwwwwwww",
        "kkkwwwkkk",
        "kkwkwkwkk",
        "kkkkwkkkk",
        "kkkkwkkkk",
    ])


def sphinx():
    cv = Canvas(72, 55, 'c')
    # stone plinth over the rows of the far ground (47..54)
    cv.rect(0, 46, 72, 55, 'o')
    cv.rect(0, 46, 72, 47, 'y')
    for x in range(0, 72, 12):
        cv.line(x, 47, x, 50, 'k')
        cv.line(x + 6, 51, x + 6, 54, 'k')
    cv.line(0, 50, 71, 50, 'k')
    fig = Canvas(72, 55, 'c')
    # the lion body, lying, facing right
    fig.ellipse(2, 26, 28, 47, 'y')               # haunch
    fig.polygon([(10, 30), (46, 24), (58, 30), (58, 46), (10, 46)], 'y')  # back and flank
    fig.rect(40, 39, 71, 46, 'y')                 # forelegs stretched out
    fig.ellipse(64, 39, 72, 46, 'y')              # paws
    # the head in its striped headdress
    fig.polygon([(44, 33), (46, 9), (52, 3), (62, 3), (67, 9), (68, 33)], 'o')
    fig.outline('k', background='c')
    cv.paste(0, 0, fig, skip='c')
    for y in range(11, 33, 3):                    # stripes of the headdress
        cv.line(45, y, 67, y, 'y')
    cv.polygon([(51, 8), (63, 8), (63, 27), (58, 30), (51, 27)], 'y')  # face
    cv.line(52, 12, 55, 12, 'k')                  # brow and eye
    cv.set(54, 14, 'k')
    cv.line(59, 12, 62, 12, 'k')
    cv.set(60, 14, 'k')
    cv.line(57, 15, 57, 20, 'o')                  # nose
    cv.line(56, 21, 58, 21, 'o')
    cv.line(55, 24, 59, 24, 'm')                  # mouth
    cv.rect(56, 27, 59, 33, 'o')                  # beard
    cv.rect(56, 27, 59, 28, 'k')
    # shading of the body, lit from the left
    cv.line(30, 46, 30, 36, 'o')                  # line of the haunch
    cv.line(31, 36, 36, 31, 'o')
    cv.line(41, 42, 63, 42, 'o')                  # between the forelegs
    for x in (66, 68, 70):                        # toes
        cv.line(x, 43, x, 45, 'o')
    cv.line(12, 44, 26, 44, 'o')                  # hind paw
    for x in range(4, 10):                        # tail curled round the haunch
        cv.set(x, 44, 'k')
    return cv


def water():
    """A sea tile that joins itself seamlessly on all four sides: waves are
    sine curves whose periods divide the tile."""
    w = h = 72
    cv = Canvas(w, h, 'n')
    for band in range(6):
        y0 = band * 12
        phase = band * 1.7
        for x in range(w):
            a = 2 * math.pi * x / 36 + phase
            y = y0 + round(2.5 * math.sin(a) + 1.0 * math.sin(2 * a + band))
            cv.set(x, y % h, 'b')
            cv.set(x, (y + 1) % h, 'b')
            cv.set(x, (y + 4) % h, 't')
            # foam on the crests
            if math.sin(a) < -0.85:
                cv.set(x, (y - 1) % h, 'c')
            if math.sin(a) < -0.97:
                cv.set(x, (y - 1) % h, 'w')
        # small ripples between the waves
        for x in range((band * 11) % 18, w, 18):
            y = (y0 + 7) % h
            cv.line(x, y, x + 3, y, 'b')
    return cv


def cave():
    rng = random.Random(6)
    W, H = 500, 150
    cv = Canvas(W, H, 'k')
    # rough rock of the back wall: overlapping boulders, lit from the top left
    for _ in range(260):
        x, y = rng.randrange(-20, W), rng.randrange(-10, H)
        rw, rh = rng.randrange(14, 46), rng.randrange(8, 26)
        col = rng.choice('mmmod')
        cv.ellipse(x, y, x + rw, y + rh, 'k')
        cv.ellipse(x + 1, y + 1, x + rw - 1, y + rh - 1, col)
        cv.ellipse(x + 3, y + 2, x + rw // 2 + 1, y + rh // 2, {'m': 'r', 'o': 'y', 'd': 's'}[col]
                   if rng.random() < 0.25 else col)
    # darkness deep inside: the cave opens up behind the floor
    cv.ellipse(60, 20, 440, 150, 'k')
    for _ in range(40):
        x, y = rng.randrange(90, 410), rng.randrange(30, 95)
        cv.set(x, y, rng.choice('dddm'))
    # stalactites hanging from the roof
    x = 4
    while x < W:
        length = rng.randrange(10, 60) if 70 < x < 430 else rng.randrange(6, 24)
        half = rng.randrange(3, 8)
        cv.polygon([(x - half, 0), (x + half, 0), (x + 0.5, length)], 'd')
        cv.polygon([(x - half, 0), (x - 1, 0), (x + 0.5, length)], 's')
        cv.line(x + half - 1, 0, x + 1, length - 2, 'k')
        x += rng.randrange(8, 26)
    # stalagmites rising along the far edge of the floor, on the back wall
    for x in range(112, 392, 23):
        hgt = rng.randrange(6, 16)
        half = rng.randrange(3, 6)
        cv.polygon([(x - half, 100), (x + half, 100), (x + 0.5, 100 - hgt)], 'd')
        cv.polygon([(x - half, 100), (x, 100), (x + 0.5, 100 - hgt)], 's')
    # crystals glinting in the walls: this is a jewel cave
    for _ in range(26):
        x, y = rng.randrange(0, W), rng.randrange(0, 140)
        c = rng.choice('rcflcy')
        cv.set(x, y, c)
        cv.set(x + 1, y, c)
        cv.set(x, y + 1, c)
        cv.set(x - 1, y - 1, 'w')
    # the floor: white inside, an olive rim two pixels wide just outside it
    for y in range(H):
        for x in range(W):
            if inside_polygon(x + 0.5, y + 0.5, FLOOR):
                cv.set(x, y, 'w')
    for y in range(H):
        for x in range(W):
            if cv.get(x, y) == 'w':
                continue
            near = any(inside_polygon(x + 0.5 + dx, y + 0.5 + dy, FLOOR)
                       for dx in (-2, -1, 0, 1, 2) for dy in (-2, -1, 0, 1, 2))
            if near:
                cv.set(x, y, 'o')
    return cv


def castle():
    W, H, X0 = 88, 100, 300
    cv = Canvas(W, H, 'c')
    # the painter's second hill, box (130, 75)-(510, 125), and its dark rim
    cx, cy, rx, ry = 320, 100, 190, 25

    def in_hill(x, y):
        return ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1

    for y in range(H):
        for xi in range(W):
            x = X0 + xi
            if in_hill(x, y):
                edge = not all(in_hill(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                cv.set(xi, y, 'k' if edge and y < 92 else 'g')
    cv.rect(0, 92, W, H, 'g')  # the far ground

    stone = Canvas(W, H, 'c')

    def tower(x0, x1, top):
        stone.rect(x0, top, x1, H, 's')
        stone.rect(x1 - 3, top, x1, H, 'd')  # shaded side
        for x in range(x0, x1, 4):            # battlements
            stone.rect(x, top - 3, x + 2, top, 's')

    tower(28, 60, 22)                          # keep
    stone.rect(18, 56, 70, H, 's')             # curtain wall
    for x in range(18, 70, 4):
        stone.rect(x, 53, x + 2, 56, 's')
    tower(6, 24, 34)                           # left tower
    tower(64, 82, 34)                          # right tower
    stone.outline('k', background='c')
    cv.paste(0, 0, stone, skip='c')
    # brick courses
    for y in range(26, H, 6):
        for x0, x1 in ((7, 23), (29, 59), (65, 81)):
            if y > 26 or x0 == 29:
                for x in range(x0, x1 - 3):
                    if cv.get(x, y) == 's':
                        cv.set(x, y, 'd')
        for x in range(19 + (y // 6 % 2) * 3, 70, 6):
            if cv.get(x, y + 3 if y + 3 < H else y) == 's':
                cv.set(x, min(H - 1, y + 3), 'd')
    # conical roofs on the side towers, flags on top
    for x0, x1 in ((4, 26), (62, 84)):
        mid = (x0 + x1) / 2
        cv.polygon([(x0, 31), (x1, 31), (mid, 8)], 'r')
        cv.polygon([(mid, 8), (x1, 31), (mid + 3, 31)], 'm')
        cv.polyline([(x0, 31), (int(mid), 8), (x1, 31), (x0, 31)], "k")
        m = int(mid)
        cv.line(m, 2, m, 8, 'k')
        cv.rect(m + 1, 2, m + 6, 5, 'b')
        cv.rect(m + 1, 4, m + 6, 5, 'y')
    # the keep's banner
    cv.line(44, 4, 44, 18, 'k')
    cv.rect(45, 4, 53, 9, 'r')
    cv.rect(45, 6, 53, 7, 'y')
    # windows: arrow slits and a lit window in the keep
    for x, y in ((14, 44), (72, 44), (14, 66), (72, 66), (36, 34), (51, 34)):
        cv.rect(x, y, x + 2, y + 7, 'k')
    cv.rect(41, 30, 47, 40, 'k')
    cv.rect(42, 31, 46, 39, 'y')
    cv.line(44, 31, 44, 38, 'k')
    cv.line(42, 35, 45, 35, 'k')
    # the gate with its portcullis
    cv.ellipse(35, 70, 53, 88, 'k')
    cv.rect(35, 79, 53, H, 'k')
    for x in range(37, 52, 3):
        cv.line(x, 74, x, H - 1, 'd')
    for y in range(76, H, 4):
        cv.line(36, y, 51, y, 'd')
    return cv


def city():
    rng = random.Random(5)
    W, H = 500, 92
    cv = Canvas(W, H, 'k')
    for _ in range(70):                        # stars
        cv.set(rng.randrange(W), rng.randrange(0, 45), rng.choice('wwsd'))
    cv.ellipse(420, 8, 440, 28, 'y')           # the moon, a crescent
    cv.ellipse(426, 5, 446, 25, 'k')
    # far buildings, dark, then nearer ones in front of them
    for layer, (cols, lo, hi, wmin, wmax, lit) in enumerate((
            ('nn', 35, 70, 14, 30, 0.15),
            ('dpt', 20, 62, 12, 34, 0.35),
            ('dnm', 55, 82, 16, 40, 0.5))):
        x = -rng.randrange(0, 10)
        while x < W:
            bw = rng.randrange(wmin, wmax)
            top = rng.randrange(lo, hi)
            col = rng.choice(cols)
            cv.rect(x, top, x + bw, H, col)
            cv.rect(x, top, x + 1, H, 'k')
            if layer > 0 and rng.random() < 0.3:     # an antenna or a spire
                m = x + bw // 2
                if rng.random() < 0.5:
                    cv.line(m, top - rng.randrange(5, 14), m, top, 's')
                    cv.set(m, top - 1 - rng.randrange(4, 5), 'r')
                else:
                    cv.polygon([(x + 2, top), (x + bw - 2, top), (m + 0.5, top - bw // 2)], col)
            if layer > 0 and rng.random() < 0.2:     # a stepped top
                cv.rect(x + 3, top - 4, x + bw - 3, top, col)
            for wy in range(top + 3, H - 1, 4):       # windows, some lit
                for wx in range(x + 2, x + bw - 2, 3):
                    if rng.random() < lit:
                        cv.rect(wx, wy, wx + 2, wy + 2, rng.choice('yyyys'))
                    elif layer > 0:
                        cv.rect(wx, wy, wx + 2, wy + 2, 'k' if col != 'k' else 'n')
            x += bw + rng.randrange(0, 6)
    return cv


SCENES = [('star', star, 9, 9), ('sphinx', sphinx, 72, 55), ('water', water, 72, 72),
          ('cave', cave, 500, 150), ('castle', castle, 88, 100), ('city', city, 500, 92)]


def main():
    for name, make, w, h in SCENES:
        cv = make()
        check(cv, w, h, name)
        cv.save(name, allowed='kw' if name == 'star' else None)


if __name__ == '__main__':
    main()

# DESCRIPTION: Draws the fourteen jewel sprites (one per level) and the status
# strip, which shows the same jewels as 20 x 19 icons on light grey.
# Each gem is first drawn in its own colours, a solid shape with a black rim in
# white (transparent) surroundings, facets lit from the top left; the status
# strip copies these as they are. The game draws a jewel with NOT (source XOR
# destination), and a jewel only ever lies on its scene's floor, of one known
# colour, so the sprite is made for that floor: each pixel is the palette
# colour that, so drawn on the floor, comes nearest to the gem's own colour
# (floor XOR NOT wanted, where the palette has it) among those that stand out
# from the floor. White stays white.
#
#   python3 jewels.py        writes resources/pictures/<jewel>.xpm, statusbr.xpm

import math

from xpmlib import PALETTE, Canvas, check

# The floor colour of each scene; level k's jewels lie on FLOORS[k // 2].
FLOORS = [(128, 0, 0), (255, 255, 0), (0, 0, 128), (128, 128, 0), (0, 128, 0), (128, 128, 128), (0, 255, 255)]


def rgb(c):
    v = PALETTE[c]
    return tuple(int(v[i:i + 2], 16) for i in (1, 3, 5))


def drawn(source, floor):
    """What the game's NOT (source XOR destination) shows of a source colour."""
    return tuple(255 - (a ^ b) for a, b in zip(source, floor))


def distance2(a, b):
    """Squared colour distance; of two as near, the one nearer for the eye
    (green weighing most, red least)."""
    return (sum((x - y) ** 2 for x, y in zip(a, b)), sum(k * (x - y) ** 2 for k, x, y in zip((2, 4, 3), a, b)))


def stands_out(a, b):
    """Far enough apart to be told apart on the screen (one channel by 48)."""
    return max(abs(x - y) for x, y in zip(a, b)) >= 48


def for_floor(cv, floor):
    """The sprite that, drawn the game's way on the floor colour, shows cv."""
    out = Canvas(cv.w, cv.h)
    # Only colours that stand out from the floor, so no part of the gem (its
    # rim least of all) vanishes into it.
    choices = sorted(c for c in PALETTE if c != 'w' and stands_out(drawn(rgb(c), floor), floor))
    for y in range(cv.h):
        for x in range(cv.w):
            c = cv.get(x, y)
            if c != 'w':
                out.set(x, y, min(choices, key=lambda s: distance2(drawn(rgb(s), floor), rgb(c))))
    return out

LIGHT = (-0.6, -0.8)  # direction the light comes from (top left, mostly above)


def shade(normal, ramp):
    hi, mid, dark = ramp
    d = normal[0] * LIGHT[0] + normal[1] * LIGHT[1]
    if d > 0.35:
        return hi
    if d > -0.35:
        return mid
    return dark


def faceted(w, h, outer, ramp, table=0.5, table_colour=None, sparkles=(), rim='k'):
    """A gem seen from above: the girdle polygon `outer` (clockwise on screen,
    in pixel units with 0..w and 0..h the box), a table of the same shape
    shrunk about the centre, and between them one facet per edge, shaded by
    which way it faces. The rim is black, just outside the girdle."""
    cv = Canvas(w, h)
    cx = sum(p[0] for p in outer) / len(outer)
    cy = sum(p[1] for p in outer) / len(outer)
    inner = [(cx + (x - cx) * table, cy + (y - cy) * table) for x, y in outer]
    cv.polygon(outer, ramp[1])
    n = len(outer)
    for i in range(n):
        a, b = outer[i], outer[(i + 1) % n]
        ex, ey = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(ex, ey) or 1
        normal = (ey / ln, -ex / ln)  # outward for a clockwise polygon on screen
        cv.polygon([a, b, inner[(i + 1) % n], inner[i]], shade(normal, ramp))
    cv.polygon(inner, table_colour or ramp[1])
    cv.outline(rim)
    for x, y in sparkles:
        cv.set(x, y, 'w')
    return cv


def octagon(x0, y0, x1, y1, cut):
    return [(x0 + cut, y0), (x1 - cut, y0), (x1, y0 + cut), (x1, y1 - cut),
            (x1 - cut, y1), (x0 + cut, y1), (x0, y1 - cut), (x0, y0 + cut)]


def oval(x0, y0, x1, y1, sides=12, turn=0.0):
    cx, cy, rx, ry = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    return [(cx + rx * math.cos(turn + 2 * math.pi * k / sides),
             cy + ry * math.sin(turn + 2 * math.pi * k / sides)) for k in range(sides)]


def pear(x0, y0, x1, y1):
    """A drop: round below, coming to a point at the top."""
    cx, w = (x0 + x1) / 2, (x1 - x0) / 2
    r = w
    cy = y1 - r
    pts = [(cx, y0)]
    for k in range(0, 9):
        t = -math.pi / 6 + k * (math.pi + math.pi / 3) / 8
        pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return pts


def brilliant_side(w, h, ramp, crown, pavilion_tip=None):
    """A brilliant seen from the side, the classic gem shape: a low crown with
    a flat table above the girdle, a deep pavilion coming to a point below."""
    cv = Canvas(w, h)
    hi, mid, dark = ramp
    top, girdle = 1, 1 + crown
    x0, x1 = 1, w - 1
    t0, t1 = x0 + (x1 - x0) * 0.25, x1 - (x1 - x0) * 0.25
    tip = (w / 2, h - 1 if pavilion_tip is None else pavilion_tip)
    cv.polygon([(t0, top), (t1, top), (x1, girdle), (x0, girdle)], mid)
    # crown facets: bezels left to right, lit from the left
    cv.polygon([(t0, top), (w / 2, top), (w / 2 - (x1 - x0) * 0.12, girdle), (x0, girdle)], hi)
    cv.polygon([(w / 2, top), (t1, top), (x1, girdle), (w / 2 + (x1 - x0) * 0.12, girdle)], mid)
    cv.polygon([(t1, top), (x1, girdle), (x1 - 0.01, girdle)], dark)
    # pavilion: four long facets meeting at the tip
    q = (x1 - x0) / 4
    cv.polygon([(x0, girdle), (x0 + q, girdle), tip], mid)
    cv.polygon([(x0 + q, girdle), (w / 2, girdle), tip], hi)
    cv.polygon([(w / 2, girdle), (x1 - q, girdle), tip], mid)
    cv.polygon([(x1 - q, girdle), (x1, girdle), tip], dark)
    cv.outline('k')
    # the girdle line
    for x in range(int(x0), int(math.ceil(x1))):
        if cv.get(x, int(girdle)) != 'w' and cv.get(x, int(girdle)) != 'k':
            cv.set(x, int(girdle), dark)
    return cv


def round_ball(w, h, ramp, rim='k', shine=()):
    """A pearl or a cabochon: a round body lit from the top left, with its
    shine (white, so see-through when drawn) put in after the rim."""
    cv = Canvas(w, h)
    hi, mid, dark = ramp
    cv.ellipse(1, 1, w - 1, h - 1, dark)
    cv.ellipse(1, 1, w - 2, h - 2, mid)
    cv.ellipse(2, 2, (w + 1) // 2 + 1, (h + 1) // 2 + 1, hi)
    cv.outline(rim)
    for x, y in shine:
        cv.set(x, y, 'w')
    return cv


def crystal(w, h, ramp):
    """A long six-sided crystal, point up, the cut of a citrine."""
    cv = Canvas(w, h)
    hi, mid, dark = ramp
    cx = w / 2
    pt = 4.5
    x0, x1 = 1, w - 1
    cv.polygon([(cx, 1), (x1, pt), (x1, h - 3), (cx, h - 1), (x0, h - 3), (x0, pt)], mid)
    cv.polygon([(cx, 1), (x0, pt), (x0, h - 3), (cx - 1.5, h - 1.6), (cx - 1.5, pt + 1)], hi)
    cv.polygon([(cx, 1), (x1, pt), (x1, h - 3), (cx + 1.5, h - 1.6), (cx + 1.5, pt + 1)], dark)
    cv.outline('k')
    for y in range(6, h - 6):
        if y % 5 != 0:
            cv.set(2, y, 'w')
    cv.set(int(cx), 3, 'w')
    return cv


def ingot(w, h):
    """A gold bar, seen from the front and a little above."""
    cv = Canvas(w, h)
    cv.polygon([(4, 1), (w - 4, 1), (w - 1, h - 2), (1, h - 2)], 'o')  # body
    cv.polygon([(4, 1), (w - 4, 1), (w - 3, 5), (3, 5)], 'y')  # top face, catching the light
    cv.polygon([(1, h - 2), (3, 5), (4.5, 5), (3, h - 2)], 'y')  # lit left slope
    cv.rect(3, 5, w - 3, 6, 'y')
    cv.outline('k')
    cv.set(5, 2, 'w')
    cv.set(6, 2, 'w')
    cv.set(w - 7, 3, 'w')
    return cv


def opal(w, h):
    """A milky oval cabochon with specks of colour playing in it."""
    # The milky body is light grey, not white: white would let the floor
    # show through.
    cv = Canvas(w, h)
    cv.ellipse(1, 1, w - 1, h - 1, 'd')
    cv.ellipse(1, 1, w - 2, h - 2, 's')
    cv.outline('k')
    for x, y, c in ((3, 5, 'c'), (4, 5, 'c'), (6, 6, 'f'), (7, 7, 'f'), (3, 9, 'y'), (6, 10, 'c'),
                    (7, 10, 'c'), (5, 12, 'f'), (4, 13, 'l'), (7, 13, 'y'), (6, 3, 'l'), (5, 8, 'y'),
                    (8, 9, 'f'), (3, 11, 'f'), (4, 7, 'l')):
        if cv.get(x, y) == 's':
            cv.set(x, y, c)
    cv.set(3, 3, 'w')
    cv.set(4, 3, 'w')
    cv.set(3, 4, 'w')
    return cv


def trillion(w, h, ramp, sparkles=(), rim='k'):
    pts = [(w / 2, 1.5), (w - 1, h - 2.5), (w - 2.5, h - 1), (2.5, h - 1), (1, h - 2.5)]
    return faceted(w, h, pts, ramp, table=0.45, sparkles=sparkles, rim=rim)


# jewel name -> (width, height, how to draw it at a given size)
def draw(name, w, h):
    if name == 'emerald':
        return faceted(w, h, octagon(1, 1, w - 1, h - 1, 3), ('l', 'g', 't'), table=0.55,
                       sparkles=[(w // 2 - 2, 5)])
    if name == 'opal':
        return opal(w, h)
    if name == 'sapphire':
        return faceted(w, h, oval(1, 1, w - 1, h - 1, 12, math.pi / 12), ('c', 'b', 'n'), table=0.5,
                       sparkles=[(w // 2 - 2, h // 2 - 3)])
    if name == 'garnet':
        return faceted(w, h, pear(1, 1, w - 1, h - 1), ('r', 'm', 'p'), table=0.45,
                       sparkles=[(w // 2 - 2, h // 2 + 1)])
    if name == 'pearl':
        return round_ball(w, h, ('s', 's', 'd'), shine=[(3, 3), (4, 3), (3, 4)])
    if name == 'onyx':
        return round_ball(w, h, ('d', 'k', 'k'), rim='d', shine=[(4, 4), (5, 4), (4, 5)])
    if name == 'ruby':
        return faceted(w, h, oval(1, 1, w - 1, h - 1, 8, math.pi / 8), ('f', 'r', 'm'), table=0.5,
                       sparkles=[(w // 2 - 2, h // 2 - 2), (w // 2 - 3, h // 2 - 2)])
    if name == 'aquamarine':
        return faceted(w, h, octagon(1, 1, w - 1, h - 1, 3), ('s', 'c', 't'), table=0.5,
                       table_colour='c', sparkles=[(4, 4), (5, 4)])
    if name == 'gold':
        return ingot(w, h)
    if name == 'amethyst':
        c = w / 2
        return faceted(w, h, [(c, 1), (w - 1, c), (c, h - 1), (1, c)], ('f', 'p', 'n'), table=0.45,
                       sparkles=[(int(c) - 1, int(c) - 2)])
    if name == 'peridot':
        return trillion(w, h, ('y', 'l', 'g'), sparkles=[(w // 2 - 1, h // 2)])
    if name == 'topaz':
        return faceted(w, h, octagon(1, 1, w - 1, h - 1, 5), ('y', 'o', 'm'), table=0.5,
                       table_colour='o', sparkles=[(w // 2 - 3, h // 2 - 3)])
    if name == 'citrine':
        return crystal(w, h, ('y', 'y', 'o'))
    if name == 'diamond':
        cv = brilliant_side(w, h, ('c', 's', 't'), crown=max(4, h // 4))
        # a sparkle at the top left of the crown
        sx, sy = 5, 2
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            cv.set(sx + dx, sy + dy, 'w')
        return cv
    raise KeyError(name)


JEWELS = [('emerald', 13, 17), ('opal', 11, 17), ('sapphire', 13, 17), ('garnet', 11, 16),
          ('pearl', 10, 10), ('onyx', 15, 15), ('ruby', 17, 17), ('aquamarine', 15, 16),
          ('gold', 17, 12), ('amethyst', 13, 13), ('peridot', 17, 17), ('topaz', 18, 18),
          ('citrine', 11, 18), ('diamond', 19, 20)]

# icon size of each jewel in the status strip (the strip's cells are 20 x 19)
ICON = {'diamond': (17, 17), 'topaz': (17, 17)}


def status_strip():
    strip = Canvas(280, 19, 's')
    for k, (name, w, h) in enumerate(JEWELS):
        iw, ih = ICON.get(name, (w, h))
        icon = draw(name, iw, ih)
        if name in ('pearl', 'opal'):
            # their milky grey would vanish into the strip's grey; on the
            # strip nothing is see-through, so they can be white
            icon.replace('s', 'w')
        # the white around the gem becomes the strip's grey; white inside stays
        for cx, cy in ((0, 0), (iw - 1, 0), (0, ih - 1), (iw - 1, ih - 1)):
            if icon.get(cx, cy) == 'w':
                icon.flood(cx, cy, 's')
        x0 = 20 * k + (20 - iw) // 2
        y0 = (19 - ih) // 2
        strip.paste(x0, y0, icon)
    return strip


def main():
    for level, (name, w, h) in enumerate(JEWELS):
        cv = for_floor(draw(name, w, h), FLOORS[level // 2])
        check(cv, w, h, name)
        cv.save(name)
    strip = status_strip()
    check(strip, 280, 19, 'statusbr')
    strip.save('statusbr')


if __name__ == '__main__':
    main()

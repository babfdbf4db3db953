# DESCRIPTION: Small drawing kit shared by the picture programs of Gemlift.
# A Canvas holds one picture in the 16 colours of the standard palette (plus
# "None" for the transparent parts of cursors and icons) and writes it as an
# XPM3 file, one character per pixel, which the resource compiler reads.
# The programs in this folder are run by hand (python3 <name>.py); the build
# only reads the XPM files they leave in resources/pictures/.

import math
import os

# The 16 colours of the standard palette, each with the character that stands
# for it in the XPM files and in the hand-drawn pixel maps of the programs.
PALETTE = {
    'k': '#000000',  # black
    'm': '#800000',  # maroon
    'g': '#008000',  # green
    'o': '#808000',  # olive
    'n': '#000080',  # navy
    'p': '#800080',  # purple
    't': '#008080',  # teal
    's': '#C0C0C0',  # silver
    'd': '#808080',  # grey
    'r': '#FF0000',  # red
    'l': '#00FF00',  # lime
    'y': '#FFFF00',  # yellow
    'b': '#0000FF',  # blue
    'f': '#FF00FF',  # fuchsia
    'c': '#00FFFF',  # cyan
    'w': '#FFFFFF',  # white
}
NONE = ' '  # transparent, cursors and the icon only

# Pixel maps drawn by hand may use '.' for white, which reads better than 'w'
# in a field of background.
ALIASES = {'.': 'w'}

PICTURES = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', 'pictures'))


def _code(ch):
    ch = ALIASES.get(ch, ch)
    if ch != NONE and ch not in PALETTE:
        raise ValueError('unknown colour character %r' % ch)
    return ch


class Canvas:
    def __init__(self, width, height, background='w'):
        self.w = width
        self.h = height
        self.px = [[_code(background)] * width for _ in range(height)]

    # -- single pixels ---------------------------------------------------
    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = _code(c)

    def get(self, x, y):
        return self.px[y][x]

    # -- shapes ----------------------------------------------------------
    def rect(self, x0, y0, x1, y1, c):
        """Fill the rectangle from (x0, y0) up to but not including (x1, y1)."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = _code(c)

    def line(self, x0, y0, x1, y1, c):
        """A line that includes both its end points."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polyline(self, pts, c):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], c)

    def polygon(self, pts, c):
        """Fill the pixels whose centres lie inside the polygon."""
        n = len(pts)
        for y in range(self.h):
            cy = y + 0.5
            xs = []
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya <= cy < yb) or (yb <= cy < ya):
                    xs.append(xa + (cy - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(max(0, math.ceil(a - 0.5)), min(self.w, math.ceil(b - 0.5))):
                    self.px[y][x] = _code(c)

    def ellipse(self, x0, y0, x1, y1, c):
        """Fill the ellipse inside the box from (x0, y0) to (x1, y1) exclusive."""
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        rx, ry = (x1 - x0) / 2, (y1 - y0) / 2
        if rx <= 0 or ry <= 0:
            return
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                    self.px[y][x] = _code(c)

    def ring(self, x0, y0, x1, y1, c):
        """The one-pixel outline of the ellipse that ellipse() fills."""
        inside = Canvas(self.w, self.h, NONE)
        inside.ellipse(x0, y0, x1, y1, 'k')
        for y in range(self.h):
            for x in range(self.w):
                if inside.px[y][x] == 'k':
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                        nx, ny = x + dx, y + dy
                        if not (0 <= nx < self.w and 0 <= ny < self.h) or inside.px[ny][nx] != 'k':
                            self.px[y][x] = _code(c)
                            break

    # -- pixel maps ------------------------------------------------------
    def stamp(self, x0, y0, rows, skip=' ', colours=None):
        """Copy a hand-drawn pixel map; `skip` characters leave the canvas alone.
        `colours` maps extra characters of the map to palette characters."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == skip:
                    continue
                if colours and ch in colours:
                    ch = colours[ch]
                self.set(x0 + i, y0 + j, ch)

    def paste(self, x0, y0, other, skip=None):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y][x]
                if skip is not None and c == skip:
                    continue
                self.set(x0 + x, y0 + y, c)

    def mirrored(self):
        m = Canvas(self.w, self.h)
        m.px = [list(reversed(row)) for row in self.px]
        return m

    def outline(self, c, inside_of=None, background='w'):
        """Put colour c on every background pixel that touches (4-neighbour)
        a pixel of the figure; the figure is everything not `background`."""
        fig = [[self.px[y][x] != background for x in range(self.w)] for y in range(self.h)]
        for y in range(self.h):
            for x in range(self.w):
                if fig[y][x]:
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < self.w and 0 <= ny < self.h and fig[ny][nx]:
                        self.px[y][x] = _code(c)
                        break

    def replace(self, old, new):
        old, new = _code(old), _code(new)
        for row in self.px:
            for i, c in enumerate(row):
                if c == old:
                    row[i] = new

    def flood(self, x, y, c):
        target = self.px[y][x]
        c = _code(c)
        if target == c:
            return
        stack = [(x, y)]
        while stack:
            x, y = stack.pop()
            if 0 <= x < self.w and 0 <= y < self.h and self.px[y][x] == target:
                self.px[y][x] = c
                stack.extend(((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))

    # -- output ----------------------------------------------------------
    def save(self, name, allowed=None):
        """Write resources/pictures/<name>.xpm. `allowed` limits the colours
        (for the monochrome star and the cursors)."""
        used = sorted({c for row in self.px for c in row})
        if allowed is not None:
            bad = [c for c in used if c not in allowed]
            if bad:
                raise ValueError('%s uses colours outside %r: %r' % (name, allowed, bad))
        ident = name.replace('-', '_')
        lines = ['/* XPM */', 'static char *%s[] = {' % ident,
                 '"%d %d %d 1",' % (self.w, self.h, len(used))]
        for c in used:
            lines.append('"%s c %s",' % (c, 'None' if c == NONE else PALETTE[c]))
        rows = ['"%s"' % ''.join(row) for row in self.px]
        lines.append(',\n'.join(rows))
        lines.append('};')
        os.makedirs(PICTURES, exist_ok=True)
        with open(os.path.join(PICTURES, name + '.xpm'), 'w') as f:
            f.write('\n'.join(lines) + '\n')


def pixmap(rows, colours=None, background='.'):
    """A canvas from a hand-drawn pixel map; every row must be of one width."""
    width = max(len(r) for r in rows)
    cv = Canvas(width, len(rows), background)
    for j, row in enumerate(rows):
        if len(row) != width:
            raise ValueError('row %d is %d wide, not %d: %r' % (j, len(row), width, row))
    cv.stamp(0, 0, rows, skip=None, colours=colours)
    return cv


def check(cv, width, height, name):
    if (cv.w, cv.h) != (width, height):
        raise ValueError('%s is %dx%d, must be %dx%d' % (name, cv.w, cv.h, width, height))

# DESCRIPTION: Looks at the pictures the way the game shows them. Renders every
# XPM of resources/pictures/ enlarged, and builds a mock-up of each level's play
# field (sky, far ground, floor, scene bitmap) with a few of that level's guards
# and jewels drawn the game's way, NOT (source XOR destination), so that one can
# judge whether a sprite reads on its scene. Writes PNG files (through
# ImageMagick's `convert`) to the folder given, /tmp/gemlift-art by default.
#
#   python3 preview.py [output folder]

import os
import subprocess
import sys

from xpmlib import PICTURES

SCALE = 4


def read_xpm(path):
    with open(path) as f:
        text = f.read()
    strings = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith('"'):
            strings.append(line[1:line.rindex('"')])
    w, h, ncol, cpp = (int(v) for v in strings[0].split())
    colours = {}
    for s in strings[1:1 + ncol]:
        key, rest = s[:cpp], s[cpp:].split()
        value = rest[rest.index('c') + 1]
        colours[key] = None if value == 'None' else tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
    rows = strings[1 + ncol:1 + ncol + h]
    return [[colours[r[x * cpp:(x + 1) * cpp]] for x in range(w)] for r in rows]


class Image:
    def __init__(self, w, h, rgb=(255, 255, 255)):
        self.w, self.h = w, h
        self.px = [[rgb] * w for _ in range(h)]

    def fill(self, x0, y0, x1, y1, rgb):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = rgb

    def polygon(self, pts, rgb):
        n = len(pts)
        for y in range(self.h):
            cy = y + 0.5
            xs = sorted(xa + (cy - ya) * (xb - xa) / (yb - ya)
                        for (xa, ya), (xb, yb) in ((pts[i], pts[(i + 1) % n]) for i in range(n))
                        if (ya <= cy < yb) or (yb <= cy < ya))
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(max(0, int(a + 0.5)), min(self.w, int(b + 0.5))):
                    self.px[y][x] = rgb

    def ellipse(self, x0, y0, x1, y1, rgb):
        cx, cy, rx, ry = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if ((x + .5 - cx) / rx) ** 2 + ((y + .5 - cy) / ry) ** 2 <= 1:
                    self.px[y][x] = rgb

    def blit(self, x0, y0, pic, xnor=False, backdrop=(255, 0, 255)):
        for j, row in enumerate(pic):
            for i, c in enumerate(row):
                x, y = x0 + i, y0 + j
                if not (0 <= x < self.w and 0 <= y < self.h):
                    continue
                if c is None:
                    if backdrop is None:
                        continue
                    c = backdrop
                if xnor:
                    d = self.px[y][x]
                    c = tuple(255 - (a ^ b) for a, b in zip(c, d))
                self.px[y][x] = c

    def save(self, path, scale=SCALE):
        ppm = path[:-4] + '.ppm'
        with open(ppm, 'wb') as f:
            f.write(b'P6 %d %d 255\n' % (self.w, self.h))
            f.write(bytes(v for row in self.px for c in row for v in c))
        subprocess.run(['convert', ppm, '-scale', '%d%%' % (100 * scale), path], check=True)
        os.remove(ppm)


def as_image(pic, backdrop=(255, 0, 255)):
    img = Image(len(pic[0]), len(pic))
    img.blit(0, 0, pic, backdrop=backdrop)
    return img


FLOOR = [(0, 228), (0, 150), (100, 100), (400, 100), (500, 150), (500, 228)]
FAR = [(0, 92), (500, 92), (500, 150), (400, 100), (100, 100), (0, 150)]
FLOORS = [(128, 0, 0), (255, 255, 0), (0, 0, 128), (128, 128, 0), (0, 128, 0), (128, 128, 128), (0, 255, 255)]
GUARDS = ['ogre', 'nazgul', 'camel', 'mask', 'clipper', 'battleship', 'bat', 'spider', 'soldier',
          'wizard', 'helicopter', 'apache', 'raindrop', 'cloud']
JEWELS = ['emerald', 'opal', 'sapphire', 'garnet', 'pearl', 'onyx', 'ruby', 'aquamarine', 'gold',
          'amethyst', 'peridot', 'topaz', 'citrine', 'diamond']


def scene(s, pics):
    img = Image(500, 260)
    if s == 0:
        img.fill(0, 0, 500, 92, (0, 0, 0))
        img.polygon(FAR, (0, 0, 0))
        img.ellipse(-100, 90, 600, 200, (128, 0, 0))
        for x, y in ((30, 10), (140, 60), (260, 20), (380, 70), (470, 35)):
            img.blit(x, y, pics['star'])
    elif s == 1:
        img.fill(0, 0, 500, 92, (0, 255, 255))
        img.polygon(FAR, (255, 128, 64))
        img.ellipse(92, 22, 123, 53, (255, 255, 0))
        img.polygon([(44, 50), (5, 94), (44, 125)], (225, 213, 125))
        img.polygon([(44, 50), (80, 94), (44, 125)], (230, 185, 111))
        img.blit(300, 45, pics['sphinx'])
    elif s == 2:
        for c in range(7):
            img.blit(c * 72, 0, pics['water'])
            img.blit(c * 72, 72, pics['water'])
            if c in (0, 6):
                img.blit(c * 72, 144, pics['water'])
    elif s == 3:
        img.blit(0, 0, pics['cave'])
    elif s == 4:
        img.fill(0, 0, 500, 92, (0, 255, 255))
        img.ellipse(72, 12, 103, 43, (255, 255, 0))
        img.ellipse(-35, 80, 220, 150, (0, 128, 0))
        img.ellipse(130, 75, 510, 125, (0, 128, 0))
        img.polygon(FAR, (0, 128, 0))
        img.blit(300, 0, pics['castle'])
    elif s == 5:
        img.polygon(FAR, (0, 0, 0))
        img.blit(0, 0, pics['city'])
    else:
        img.fill(0, 0, 500, 100, (0, 255, 255))
        img.polygon(FAR, (0, 255, 255))
    img.polygon(FLOOR, FLOORS[s])
    img.fill(0, 228, 500, 260, (192, 192, 192))
    return img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '/tmp/gemlift-art'
    os.makedirs(out, exist_ok=True)
    pics = {n[:-4]: read_xpm(os.path.join(PICTURES, n)) for n in sorted(os.listdir(PICTURES)) if n.endswith('.xpm')}
    for name, pic in pics.items():
        as_image(pic).save(os.path.join(out, name + '.png'))
    # one sheet of every guard and jewel on white, black and their floor colours
    for kind, names in (('guards', GUARDS), ('jewels', JEWELS)):
        cell = 70 if kind == 'guards' else 24
        backs = [(255, 255, 255), (0, 0, 0)] + FLOORS
        sheet = Image(cell * len(backs), 40 * len(names) if kind == 'guards' else 26 * len(names))
        rowh = sheet.h // len(names)
        for j, n in enumerate(names):
            for i, b in enumerate(backs):
                sheet.fill(i * cell, j * rowh, (i + 1) * cell, (j + 1) * rowh, b)
                sheet.blit(i * cell + 2, j * rowh + 2, pics[n], xnor=True)
        sheet.save(os.path.join(out, 'sheet-' + kind + '.png'), 3)
    for level in range(14):
        img = scene(level // 2, pics)
        g, jw = pics[GUARDS[level]], pics[JEWELS[level]]
        for k, (x, y) in enumerate(((20, 10), (150, 40), (250, 70), (330, 95), (60, 130), (420, 160), (200, 190))):
            img.blit(x, y, g, xnor=True)
        for k, (x, y) in enumerate(((120, 110), (300, 120), (30, 170), (250, 150), (460, 200), (160, 205))):
            img.blit(x, y, jw, xnor=True)
        img.blit(90, 235, pics['statusbr'])
        img.blit(200, 30, pics['rightcur'], backdrop=None)
        img.blit(350, 180, pics['leftcur'], backdrop=None)
        img.save(os.path.join(out, 'level%02d.png' % level), 2)


if __name__ == '__main__':
    main()

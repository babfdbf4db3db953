# DESCRIPTION: Draws the thief and the program's other own pictures: the two
# cursors (the thief facing right, and its mirror facing left), the program
# icon, and the two pictures of the About box, "asp" (the thief with his loot)
# and "gemlift" (the title lettering).
# The cursor is the thief in white with a black outline, so that it reads on
# black and on white; its hot spot is the top left corner, and the game tests
# contacts with the box of pixels 8..24, which the body fills.
#
#   python3 thief.py         writes rightcur, leftcur, funicon, asp, gemlift

from xpmlib import NONE, Canvas, check, pixmap
import jewels


def thick(cv, x0, y0, x1, y1, c, width=2):
    for d in range(width):
        cv.line(x0 + d, y0, x1 + d, y1, c)
        cv.line(x0, y0 + d, x1, y1 + d, c)


def thief(skin='w', sack='w', jersey='w'):
    """The masked burglar running to the right, his swag sack over his
    shoulder: a solid figure first, outlined, then the black details."""
    cv = Canvas(32, 32, NONE)
    cv.ellipse(1, 8, 13, 22, sack)           # the sack on his back
    cv.rect(6, 4, 10, 9, sack)               # its gathered neck
    thick(cv, 13, 14, 9, 8, jersey)          # arm holding the sack
    cv.ellipse(12, 1, 24, 13, skin)          # head
    cv.rect(23, 9, 26, 12, skin)             # nose, pointing the way he runs
    cv.rect(12, 12, 23, 23, jersey)          # body
    thick(cv, 21, 14, 26, 18, jersey)        # arm swinging forward
    cv.rect(26, 17, 29, 20, skin)            # hand
    thick(cv, 19, 22, 24, 27, 'w', 3)        # front leg
    cv.rect(23, 27, 29, 30, 'k')             # front shoe
    thick(cv, 14, 22, 11, 27, 'w', 3)        # back leg
    cv.rect(7, 28, 13, 31, 'k')              # back shoe
    cv.outline('k', background=NONE)
    # details in black: cap, mask with eye holes, mouth, stripes, the $
    for y in range(1, 6):
        for x in range(12, 25):
            if cv.get(x, y) not in (NONE,):
                cv.set(x, y, 'k')
    cv.rect(11, 6, 26, 7, 'k')               # peak of the cap
    cv.rect(13, 8, 25, 10, 'k')              # the mask
    cv.set(20, 8, 'w')                       # eyes, looking ahead
    cv.set(23, 8, 'w')
    cv.line(21, 12, 22, 12, 'k')             # mouth
    for y in (15, 18, 21):                   # striped jersey
        cv.line(12, y, 22, y, 'k')
    cv.line(6, 8, 9, 8, 'k')                 # cord round the sack's neck
    cv.stamp(4, 11, [" kkk",
                     "k k ",
                     " kk ",
                     "  kk",
                     "kkk "], skip=' ')      # the $ on the sack
    cv.line(5, 10, 5, 16, 'k')
    return cv


def cursors():
    right = thief()
    check(right, 32, 32, 'rightcur')
    covered = sum(right.get(x, y) != NONE for y in range(8, 25) for x in range(8, 25))
    if covered < 0.75 * 17 * 17:             # the contact box must lie on the figure
        raise ValueError('the thief covers only %d pixels of his contact box' % covered)
    right.save('rightcur', allowed='kw ')
    right.mirrored().save('leftcur', allowed='kw ')


def icon():
    """A big diamond with the thief's black mask over it, on nothing."""
    cv = Canvas(32, 32, NONE)
    gem = jewels.brilliant_side(30, 26, ('c', 's', 't'), crown=8)
    gem.replace('w', NONE)
    cv.paste(1, 4, gem, skip=NONE)
    # sparkles
    for sx, sy in ((7, 6), (24, 21)):
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            cv.set(sx + dx, sy + dy, 'w')
    cv.set(7, 4, 'w')
    cv.set(7, 8, 'w')
    # the mask across the crown
    cv.rect(4, 8, 28, 12, 'k')
    cv.rect(2, 9, 4, 10, 'k')
    cv.rect(28, 9, 30, 10, 'k')
    cv.rect(9, 9, 13, 11, 'w')
    cv.rect(19, 9, 23, 11, 'w')
    return cv


def scaled(cv, f):
    out = Canvas(cv.w * f, cv.h * f, NONE)
    for y in range(cv.h):
        for x in range(cv.w):
            out.rect(x * f, y * f, x * f + f, y * f + f, cv.get(x, y))
    return out


def asp():
    """The thief, twice the cursor's size, making off with a diamond."""
    cv = Canvas(114, 82, 'w')
    cv.rect(0, 74, 114, 82, 'g')              # lawn
    cv.rect(0, 74, 114, 75, 'k')
    for x in range(3, 114, 7):
        cv.set(x, 73, 'g')
        cv.set(x + 2, 72, 'g')
    # moon and night sky behind him
    cv.rect(0, 0, 114, 74, 'n')
    for x, y in ((8, 6), (30, 14), (52, 4), (70, 20), (104, 8), (96, 30), (12, 40), (60, 34)):
        cv.set(x, y, 'w')
    cv.ellipse(84, 4, 104, 24, 'y')
    cv.ellipse(90, 2, 110, 22, 'n')
    man = scaled(thief(skin='y', sack='s', jersey='w'), 2)
    cv.paste(2, 10, man, skip=NONE)
    gem = jewels.draw('diamond', 19, 20)
    big = scaled(gem, 2)
    big.replace('w', NONE)
    cv.paste(70, 34, big, skip=NONE)
    for sx, sy in ((74, 38), (104, 60)):
        for d in range(-2, 3):
            cv.set(sx + d, sy, 'w')
            cv.set(sx, sy + d, 'w')
    return cv


FONT = {
    'G': [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    'm': [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    'l': [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'i': ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    'f': ["..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."],
    't': [".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."],
}


def title():
    """"Gemlift" in fat letters, each in the colour of a gem, with a shadow."""
    W, H = 130, 48
    cv = Canvas(W, H, 'w')
    letters = Canvas(W, H, NONE)
    sx, sy = 3, 4
    colours = [('l', 'g'), ('r', 'm'), ('c', 'b'), ('y', 'o'), ('f', 'p'), ('c', 't'), ('r', 'm')]
    x = 4
    for ch, (light, dark) in zip('Gemlift', colours):
        glyph = FONT[ch]
        used = [i for i in range(5) if any(row[i] == '#' for row in glyph)]
        lo, hi = min(used), max(used)
        for j, row in enumerate(glyph):
            for i in range(lo, hi + 1):
                if row[i] == '#':
                    for yy in range(sy):
                        colour = light if j * sy + yy < 14 else dark
                        letters.rect(x + (i - lo) * sx, 8 + j * sy + yy, x + (i - lo + 1) * sx,
                                     9 + j * sy + yy, colour)
        x += (hi - lo + 1) * sx + 4
    shadow = Canvas(W, H, NONE)
    for y in range(H):
        for xx in range(W):
            if letters.get(xx, y) != NONE:
                shadow.set(xx + 2, y + 2, 'd')
    letters.outline('k', background=NONE)
    cv.paste(0, 0, shadow, skip=NONE)
    cv.paste(0, 0, letters, skip=NONE)
    # a glint on the G and on the dot of the i
    for gx, gy in ((6, 10), (108, 9)):
        cv.set(gx, gy, 'w')
    return cv, x


def main():
    cursors()
    ic = icon()
    check(ic, 32, 32, 'funicon')
    ic.save('funicon')
    a = asp()
    check(a, 114, 82, 'asp')
    a.save('asp')
    t, _ = title()
    check(t, 130, 48, 'gemlift')
    t.save('gemlift')


if __name__ == '__main__':
    main()

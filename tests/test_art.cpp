/*
 * DESCRIPTION: Tests of what the pictures show, beyond their sizes: that every
 * guard and jewel stands out on the floors and skies of its level once drawn
 * the game's way, NOT (source XOR destination), and that each jewel shows there
 * nearer the colour of its name than the first pictures did; that the thief
 * cursors are mirror images, outlined so they read on black and on white, with
 * the body over the contact box; that the status strip's icons are the level's
 * jewels in their own colours; and that the scene bitmaps join what their
 * painters draw around them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "platform/internal/resource.h"

using namespace plat::res;

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0xC0C0C0;
constexpr uint32_t kCyan = 0x00FFFF, kGreen = 0x008000;

uint32_t colour_at(const Bitmap &b, int x, int y)
{
    return b.palette.at(b.indices.at(static_cast<size_t>(y * b.width + x)));
}

uint32_t xnor(uint32_t s, uint32_t d) { return ~(s ^ d) & 0xFFFFFF; }

/* Whether two colours are far enough apart to be told apart on the screen. */
bool visibly_different(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most >= 48;
}

/* The plain colours a level's sprites are drawn over: its floor, and the sky
   and far ground where a scene paints them flat. */
struct LevelCase {
    const char *guard, *jewel;
    std::vector<uint32_t> guardGrounds; /* floor first */
};

const LevelCase kLevels[] = {
    {"Ogre", "Emerald", {0x800000, kBlack}},
    {"Nazgul", "Opal", {0x800000, kBlack}},
    {"Camel", "Sapphire", {0xFFFF00, kCyan}},
    {"Mask", "Garnet", {0xFFFF00, kCyan}},
    {"Clipper", "Pearl", {0x000080}},
    {"Battleship", "Onyx", {0x000080}},
    {"Bat", "Ruby", {0x808000}},
    {"Spider", "Aquamarine", {0x808000}},
    {"Soldier", "Gold", {kGreen, kCyan}},
    {"Wizard", "Amethyst", {kGreen, kCyan}},
    {"Helicopter", "Peridot", {0x808080, kBlack}},
    {"Apache", "Topaz", {0x808080, kBlack}},
    {"Raindrop", "Citrine", {kCyan}},
    {"Cloud", "Diamond", {kCyan}},
};

/* Share of a sprite's figure (non-white pixels) that shows visibly on a
   ground, and the same for its rim (figure pixels next to white or the edge). */
struct Showing {
    double figure, rim;
};

Showing showing_on(const Bitmap &b, uint32_t ground)
{
    int fig = 0, figShown = 0, rim = 0, rimShown = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint32_t c = colour_at(b, x, y);
            if (c == kWhite) continue;
            bool shown = visibly_different(xnor(c, ground), ground);
            ++fig;
            figShown += shown;
            bool edge = false;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height || colour_at(b, nx, ny) == kWhite) edge = true;
            }
            if (edge) {
                ++rim;
                rimShown += shown;
            }
        }
    return {fig ? double(figShown) / fig : 0.0, rim ? double(rimShown) / rim : 0.0};
}

TEST(ArtSprites, EveryGuardAndJewelStandsOutOnTheGroundsOfItsLevel)
{
    for (int level = 0; level < 14; ++level) {
        const LevelCase &c = kLevels[level];
        SCOPED_TRACE("level " + std::to_string(level));
        for (const char *name : {c.guard, c.jewel}) {
            const Bitmap *b = find_bitmap(name);
            ASSERT_NE(b, nullptr) << name;
            /* jewels lie on the floor only; guards cross the sky too */
            size_t grounds = name == c.jewel ? 1 : c.guardGrounds.size();
            for (size_t g = 0; g < grounds; ++g) {
                Showing s = showing_on(*b, c.guardGrounds[g]);
                char ground[8];
                std::snprintf(ground, sizeof ground, "%06X", c.guardGrounds[g]);
                EXPECT_GE(s.figure, 0.6) << name << " on #" << ground << ": most of the figure vanishes";
                EXPECT_GE(s.rim, 0.6) << name << " on #" << ground << ": its outline vanishes";
            }
        }
    }
}

/* How far, on average, the inside of a jewel (its figure without the pixels
   next to white or the edge: the rim) shows from the colour it is named for,
   once drawn the game's way on its level's floor: the root of the sum of the
   squared differences of red, green and blue, from 0 to about 442. */
double distance_from_name(const Bitmap &b, uint32_t floor, uint32_t named)
{
    double total = 0;
    int inside = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint32_t c = colour_at(b, x, y);
            if (c == kWhite) continue;
            bool rim = false;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height || colour_at(b, nx, ny) == kWhite) rim = true;
            }
            if (rim) continue;
            uint32_t shown = xnor(c, floor);
            double sum = 0;
            for (int shift : {0, 8, 16}) {
                double d = double((shown >> shift) & 0xFF) - double((named >> shift) & 0xFF);
                sum += d * d;
            }
            total += std::sqrt(sum);
            ++inside;
        }
    return inside ? total / inside : 999;
}

/* Drawn on white a sprite shows its own colours; on the coloured floors the
   jewels of the first pictures showed others (an emerald violet on the red
   planet, a citrine green on its sky). Made for their floor, each comes nearer
   the colour of its name, by more than 1. "Before" is the figure the first
   pictures gave. */
TEST(ArtSprites, EachJewelOnItsFloorShowsNearerItsNamedColourThanTheFirstPictures)
{
    struct Case {
        const char *jewel;
        uint32_t floor, named;
        double before;
    } cases[] = {
        {"Emerald", 0x800000, 0x50C878, 163.6},  {"Opal", 0x800000, 0xE6E6E6, 222.2},
        {"Sapphire", 0xFFFF00, 0x0F52BA, 189.0}, {"Garnet", 0xFFFF00, 0x733635, 184.4},
        {"Pearl", 0x000080, 0xEAE0C8, 206.3},    {"Onyx", 0x000080, 0x353839, 277.4},
        {"Ruby", 0x808000, 0xE0115F, 199.6},     {"Aquamarine", 0x808000, 0x7FFFD4, 176.1},
        {"Gold", kGreen, 0xFFD700, 327.4},       {"Amethyst", kGreen, 0x9966CC, 115.5},
        {"Peridot", 0x808080, 0x9ACD32, 122.4},  {"Topaz", 0x808080, 0xFFC87C, 85.7},
        {"Citrine", kCyan, 0xE4D00A, 192.4},     {"Diamond", kCyan, 0xB9F2FF, 139.3},
    };
    for (int level = 0; level < 14; ++level) {
        const Case &c = cases[level];
        ASSERT_STREQ(c.jewel, kLevels[level].jewel);
        const Bitmap *b = find_bitmap(c.jewel);
        ASSERT_NE(b, nullptr) << c.jewel;
        double now = distance_from_name(*b, c.floor, c.named);
        std::printf("level %2d %-10s on #%06X: %5.1f from #%06X (first pictures %5.1f)\n", level, c.jewel, c.floor, now,
                    c.named, c.before);
        EXPECT_LT(now, c.before - 1.0) << "level " << level << ", " << c.jewel << ": " << now
                                       << " from its colour, against " << c.before << " before";
    }
}

/* ------------------------------------------------------------------------ */

enum Px { Clear, Black, White };

Px cursor_px(const Cursor &c, int x, int y)
{
    size_t byte = static_cast<size_t>(y * 4 + x / 8);
    int bit = 7 - x % 8;
    bool a = (c.andMask[byte] >> bit) & 1, xr = (c.xorMask[byte] >> bit) & 1;
    if (a) return Clear;
    return xr ? White : Black;
}

TEST(ArtCursors, TheLeftThiefIsTheRightThiefMirrored)
{
    const Cursor *r = find_cursor("rightcur");
    const Cursor *l = find_cursor("leftcur");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(l, nullptr);
    int differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) differ += cursor_px(*r, x, y) != cursor_px(*l, 31 - x, y);
    EXPECT_EQ(differ, 0);
}

TEST(ArtCursors, TheThiefIsOutlinedInBlackFilledWithWhiteAndCoversHisContactBox)
{
    for (const char *name : {"rightcur", "leftcur"}) {
        SCOPED_TRACE(name);
        const Cursor *c = find_cursor(name);
        ASSERT_NE(c, nullptr);
        int opaque = 0, white = 0, unframed = 0, box = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                Px p = cursor_px(*c, x, y);
                if (p == Clear) continue;
                ++opaque;
                white += p == White;
                if (x >= 8 && x <= 24 && y >= 8 && y <= 24) ++box;
                /* a white pixel beside a clear one would vanish on a white screen */
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = x + dx, ny = y + dy;
                    bool clear = nx < 0 || ny < 0 || nx > 31 || ny > 31 || cursor_px(*c, nx, ny) == Clear;
                    if (p == White && clear) ++unframed;
                }
            }
        EXPECT_EQ(unframed, 0) << "white pixels touching the transparent surround";
        EXPECT_GE(white * 3, opaque) << "too little white to read on black";
        EXPECT_GE(box * 4, 17 * 17 * 3) << "the contact box (pixels 8 to 24) is mostly not on the figure";
    }
}

/* ------------------------------------------------------------------------ */

double distance(uint32_t a, uint32_t b)
{
    double sum = 0;
    for (int shift : {0, 8, 16}) {
        double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
        sum += d * d;
    }
    return std::sqrt(sum);
}

/* Whether a jewel pixel drawn on the floor shows a colour as near the wanted one
   as any colour of the palette that stands out from the floor would. */
bool nearest_the_floor_allows(const Bitmap &b, uint32_t source, uint32_t floor, uint32_t wanted)
{
    double best = 1e9;
    for (uint32_t p : b.palette)
        if (p != kWhite && visibly_different(xnor(p, floor), floor))
            best = std::min(best, distance(xnor(p, floor), wanted));
    return visibly_different(xnor(source, floor), floor) && distance(xnor(source, floor), wanted) <= best;
}

/* The strip shows each jewel in its own colours; the sprite is that picture made
   for the floor it lies on: drawn there, every pixel shows the icon's colour as
   nearly as the floor allows, and it is see-through where the icon shows the
   strip's grey around the gem. Two icons are drawn smaller than their sprites;
   of those, the sprite's commonest colour stands for one of the icon's. */
TEST(ArtStatusStrip, IconKIsTheJewelOfLevelKInItsOwnColoursOnTheStripsGrey)
{
    const Bitmap *strip = find_bitmap("statusBr");
    ASSERT_NE(strip, nullptr);
    for (int k = 0; k < 14; ++k) {
        const char *name = kLevels[k].jewel;
        SCOPED_TRACE(name);
        const Bitmap *j = find_bitmap(name);
        ASSERT_NE(j, nullptr);
        const uint32_t floor = kLevels[k].guardGrounds[0];
        for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 18}, {19, 18}})
            EXPECT_EQ(colour_at(*strip, 20 * k + x, y), kGrey) << "cell corner " << x << ", " << y;
        std::set<uint32_t> iconColours;
        int drawn = 0;
        for (int y = 0; y < 19; ++y)
            for (int x = 20 * k; x < 20 * k + 20; ++x) {
                uint32_t c = colour_at(*strip, x, y);
                iconColours.insert(c);
                drawn += c != kGrey;
            }
        EXPECT_GT(drawn, 40) << "the icon is nearly empty";
        if (std::string(name) != "Topaz" && std::string(name) != "Diamond") {
            const int x0 = 20 * k + (20 - j->width) / 2, y0 = (19 - j->height) / 2;
            int wrong = 0;
            std::string first;
            for (int y = 0; y < j->height; ++y)
                for (int x = 0; x < j->width; ++x) {
                    uint32_t s = colour_at(*j, x, y), icon = colour_at(*strip, x0 + x, y0 + y);
                    bool ok;
                    if (s == kWhite) ok = icon == kGrey || icon == kWhite;
                    else /* a milky silver gem shows white on the strip's silver */
                        ok = nearest_the_floor_allows(*j, s, floor, icon == kWhite ? kGrey : icon);
                    if (!ok && wrong++ == 0) first = "pixel " + std::to_string(x) + ", " + std::to_string(y);
                }
            EXPECT_EQ(wrong, 0) << "pixels that do not show the icon's colour, first at " << first;
        } else {
            std::map<uint32_t, int> count;
            for (int y = 0; y < j->height; ++y)
                for (int x = 0; x < j->width; ++x) ++count[colour_at(*j, x, y)];
            count.erase(kWhite);
            uint32_t body = std::max_element(count.begin(), count.end(), [](auto &a, auto &b) {
                                return a.second < b.second;
                            })->first;
            bool found = false;
            for (uint32_t c : iconColours)
                found = found || (c != kGrey && nearest_the_floor_allows(*j, body, floor, c));
            EXPECT_TRUE(found) << "the icon lacks the jewel's colour";
        }
    }
}

/* ------------------------------------------------------------------------ */

/* How many pixels change from one column (or row) to the next, on average
   inside the tile and across its seam. */
TEST(ArtScenes, TheWaterTileJoinsItselfWithoutASeam)
{
    const Bitmap *w = find_bitmap("water");
    ASSERT_NE(w, nullptr);
    auto col_change = [&](int a, int b) {
        int n = 0;
        for (int y = 0; y < w->height; ++y) n += colour_at(*w, a, y) != colour_at(*w, b, y);
        return n;
    };
    auto row_change = [&](int a, int b) {
        int n = 0;
        for (int x = 0; x < w->width; ++x) n += colour_at(*w, x, a) != colour_at(*w, x, b);
        return n;
    };
    double cols = 0, rows = 0;
    for (int i = 0; i + 1 < w->width; ++i) cols += col_change(i, i + 1);
    for (int i = 0; i + 1 < w->height; ++i) rows += row_change(i, i + 1);
    cols /= w->width - 1;
    rows /= w->height - 1;
    EXPECT_LE(col_change(w->width - 1, 0), 2 * cols + 2) << "a seam where tiles meet side by side";
    EXPECT_LE(row_change(w->height - 1, 0), 2 * rows + 2) << "a seam where tiles meet one above the other";
}

TEST(ArtScenes, TheSphinxAndTheCastleMeetTheirPaintersSkyAndFarGround)
{
    const Bitmap *sphinx = find_bitmap("sphinx");
    const Bitmap *castle = find_bitmap("castle");
    ASSERT_NE(sphinx, nullptr);
    ASSERT_NE(castle, nullptr);
    /* the sky at the top corners is the painter's cyan */
    for (const Bitmap *b : {sphinx, castle}) {
        EXPECT_EQ(colour_at(*b, 0, 0), kCyan) << b->name;
        EXPECT_EQ(colour_at(*b, b->width - 1, 0), kCyan) << b->name;
    }
    /* no sky below the horizon: the sphinx's rows 47..54 lie on the far
       ground (y 92..99), as do the castle's rows 92..99 */
    int skyBelow = 0;
    for (int y = 47; y < 55; ++y)
        for (int x = 0; x < sphinx->width; ++x) skyBelow += colour_at(*sphinx, x, y) == kCyan;
    for (int y = 92; y < 100; ++y)
        for (int x = 0; x < castle->width; ++x) skyBelow += colour_at(*castle, x, y) == kCyan;
    EXPECT_EQ(skyBelow, 0);
    /* where the castle does not stand, its far ground is the painter's green */
    EXPECT_EQ(colour_at(*castle, 0, 99), kGreen);
    EXPECT_EQ(colour_at(*castle, castle->width - 1, 99), kGreen);
}

TEST(ArtScenes, TheStarIsAWhiteSparkleOnBlack)
{
    const Bitmap *s = find_bitmap("star");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(colour_at(*s, 4, 4), kWhite);
    for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}, {8, 8}})
        EXPECT_EQ(colour_at(*s, x, y), kBlack) << x << ", " << y;
}

} // namespace

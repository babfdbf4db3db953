/*
 * DESCRIPTION: Tests of the GDI module: raster operations, the platform's pixel
 * rules for rectangles, lines, wide pens, ellipses, arcs and polygon regions,
 * device-independent bitmaps, object selection and deletion, and the live object
 * counts. Drawing goes to window DCs on surfaces the tests own, or to memory DCs
 * holding bitmaps the tests add to the resource table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/internal/gdi.h"
#include "platform/internal/resource.h"
#include "platform/internal/surface.h"

using plat::Surface;

namespace {

// Surface pixels are written 0xRRGGBB, while a COLORREF keeps red in its low byte. Expected values
// read from a surface therefore use the first form: RGB(10, 20, 30) must show up as 0x0A141E.
// plat::colorref_of and plat::pixel_of convert between the two.
constexpr uint32_t kWhite = 0xFFFFFF;

/* A surface with a window DC drawing on it, released at the end. */
struct Canvas {
    // The DC draws through a pointer to this member, so the surface must outlive it. The
    // destructor's body releases the DC before the members are destroyed, which keeps that order.
    Surface surface;
    HDC dc;
    Canvas(int w, int h, uint32_t fill = kWhite, RECT clip = {0, 0, 0, 0}) : surface(w, h, fill), dc(nullptr)
    {
        // An empty clip stands for the whole surface, so a caller who passes none can draw
        // everywhere. It also means that a canvas which clips everything away cannot be asked for
        // this way.
        if (plat::is_empty(clip)) clip = RECT{0, 0, w, h};
        // The DC's origin is put at (0, 0), so the coordinates a test draws at are the same ones
        // it reads back with at().
        dc = plat::gdi::create_window_dc(&surface, 0, 0, clip);
    }
    ~Canvas() { plat::gdi::release_window_dc(dc); }
    // A copy would hold the same DC handle: both destructors would release it, and drawing through
    // the copy would still land on the first object's surface.
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    uint32_t at(int x, int y) const { return surface.at(x, y); }
    /* Every pixel that is not the given colour. */
    std::set<std::pair<int, int>> pixels_not(uint32_t color) const
    {
        // The result is a set of (x, y) pairs, so a test can compare two shapes with ==, look up
        // one pixel with count(), or take the size as the number of pixels drawn.
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
                if (at(x, y) != color) out.insert({x, y});
        return out;
    }
    std::set<std::pair<int, int>> pixels_of(uint32_t color) const
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
                if (at(x, y) == color) out.insert({x, y});
        return out;
    }
};

// Right and bottom are one past the last column and row, as in a RECT: the single pixel (0, 0) has
// the box (0, 0)-(1, 1).
struct Box {
    int left, top, right, bottom;
};
Box bounds_of(const std::set<std::pair<int, int>> &pixels)
{
    // The box starts inside out, so the first pixel sets all four edges. With no pixels it stays
    // inside out, and its text then equals no box a test expects, so a figure that was not drawn
    // at all fails the comparison.
    Box b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (auto [x, y] : pixels) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
    }
    return b;
}

std::string box_text(const Box &b)
{
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")-(" + std::to_string(b.right) + ", " +
           std::to_string(b.bottom) + ")";
}

/* Adds a bitmap resource of random colours from a 16-colour palette. */
void add_bitmap(const std::string &name, int w, int h, int bpp, std::mt19937 &rng)
{
    plat::res::Bitmap b;
    b.name = name;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = bpp;
    // A depth of 4 gives 16 palette entries and indices 0 to 15. Indices are stored one to a byte
    // whatever the depth, so the depth must not exceed 8.
    int colors = 1 << bpp;
    // At one bit per pixel the palette is fixed, black for 0 and white for 1, and takes no random
    // numbers; at the other depths each entry takes one. The order of the draws matters for a
    // given seed: the whole palette first, then the indices row by row from the top.
    for (int i = 0; i < colors; ++i) b.palette.push_back(bpp == 1 ? (i ? kWhite : 0) : (rng() & 0xFFFFFF));
    for (int i = 0; i < w * h; ++i) b.indices.push_back(uint8_t(rng() % unsigned(colors)));
    // Adding to the vector may move its elements, so a reference to an entry must be taken after
    // the last addition. The tests do not remove their entries again, and each uses a name of its
    // own so that a lookup cannot find another test's picture.
    plat::res::table().bitmaps.push_back(std::move(b));
}

/* A memory DC made like like's, with the named bitmap loaded and selected into
   it; the bitmap is put back out of it and both freed at the end. */
struct SelectedBitmap {
    // Members are initialised in the order they are declared, not in the order of the initialiser
    // list. The DC and the bitmap must stay ahead of saved, whose initialiser selects one into the
    // other.
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ saved;
    // The DC to be like may be null, as in the clipping test. The name need not match the
    // resource's case: "TestSprite" finds "TESTSPRITE". A failed load is not noticed here, so a
    // test that cares checks the bitmap member itself.
    SelectedBitmap(HDC like, const char *name)
        : dc(CreateCompatibleDC(like)), bitmap(LoadBitmap(nullptr, name)), saved(SelectObject(dc, bitmap))
    {}
    ~SelectedBitmap()
    {
        // The bitmap has to leave the DC first, because DeleteObject refuses an object that is
        // still selected and the bitmap would then stay in the live counts.
        SelectObject(dc, saved);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    SelectedBitmap(const SelectedBitmap &) = delete;
    SelectedBitmap &operator=(const SelectedBitmap &) = delete;
};

// The module's state is global to the process. Resetting it before each test gives counts that
// start from zero; resetting it afterwards drops what a test left behind when an ASSERT returned
// early. A test's canvases are locals of its body, so they release their DCs before TearDown runs.
class Gdi : public ::testing::Test {
protected:
    void SetUp() override { plat::gdi::reset(); }
    void TearDown() override { plat::gdi::reset(); }
};

/* ------------------------------------------------------------------------ */
/* Raster operations                                                        */
/* ------------------------------------------------------------------------ */

TEST_F(Gdi, EveryRasterOperationFollowsItsTruthTableBitByBit)
{
    // The seed is fixed, so every run uses the same pixels and a failure can be repeated from its
    // operation code and pixel number.
    std::mt19937 rng(1234);
    constexpr int W = 16, H = 4;
    // Pattern, source and destination bits combine in eight ways, so a truth table is eight bits
    // long and there are 256 of them. The loop goes through them all, not just the few that have
    // names.
    for (int code = 0; code < 256; ++code) {
        Canvas dest(W, H), src(W, H);
        for (auto &p : dest.surface.pixels) p = rng() & 0xFFFFFF;
        for (auto &p : src.surface.pixels) p = rng() & 0xFFFFFF;
        // The blit overwrites the destination, whose old bits are one of the three inputs, so they
        // are copied before it.
        Surface before = dest.surface;
        uint32_t pattern = rng() & 0xFFFFFF;
        HBRUSH brush = CreateSolidBrush(plat::colorref_of(pattern));
        HGDIOBJ old = SelectObject(dest.dc, brush);
        // The table sits in bits 16 to 23 of the operation. The low word is left zero here, where
        // SRCCOPY for instance is 0x00CC0020, so the blit must go by the table alone to pass.
        ASSERT_TRUE(BitBlt(dest.dc, 0, 0, W, H, src.dc, 0, 0, DWORD(code) << 16));
        SelectObject(dest.dc, old);
        DeleteObject(brush);
        for (int i = 0; i < W * H; ++i) {
            uint32_t p = pattern, s = src.surface.pixels[size_t(i)], d = before.pixels[size_t(i)], want = 0;
            for (int bit = 0; bit < 24; ++bit) {
                // The three bits form the number of a table entry, the pattern's being the
                // highest. With pattern 1, source 0 and destination 1 the index is 5; bit 5 of
                // 0xCC (11001100) is 0, the source bit, as a plain copy needs.
                int index = int((p >> bit) & 1) << 2 | int((s >> bit) & 1) << 1 | int((d >> bit) & 1);
                want |= uint32_t((code >> index) & 1) << bit;
            }
            ASSERT_EQ(dest.surface.pixels[size_t(i)], want)
                << "raster operation 0x" << std::hex << code << " pixel " << std::dec << i;
        }
    }
}

// Table 0x99 (10011001) gives 1 exactly where source and destination bits are equal, whatever the
// pattern. Doing it twice restores the destination: with source F0 and destination 3C the first
// pass leaves 33, and the second turns 33 back into 3C.
TEST_F(Gdi, TheInvertibleCopyDrawnTwiceLeavesEveryPixelAsItWas)
{
    std::mt19937 rng(99);
    add_bitmap("TESTSPRITE", 28, 21, 4, rng);
    Canvas screen(120, 80);
    for (auto &p : screen.surface.pixels) p = rng() & 0xFFFFFF;
    Surface before = screen.surface;

    SelectedBitmap sprite(screen.dc, "TestSprite");
    ASSERT_NE(sprite.bitmap, nullptr);
    HDC mem = sprite.dc;
    /* Inside, across each edge and fully outside. */
    const POINT places[] = {{10, 10}, {-9, 30}, {100, 70}, {50, -15}, {200, 10}};
    // Both passes at a place must cut the sprite in the same way, or a pixel would be changed once
    // and not restored. At (-9, 30) the sprite's first nine columns are lost and the other
    // nineteen show.
    for (POINT at : places) {
        ASSERT_TRUE(BitBlt(screen.dc, at.x, at.y, 28, 21, mem, 0, 0, 0x00990066));
        ASSERT_TRUE(BitBlt(screen.dc, at.x, at.y, 28, 21, mem, 0, 0, 0x00990066));
        EXPECT_EQ(screen.surface.pixels, before.pixels) << "sprite at " << at.x << ", " << at.y;
    }
    /* Drawn once on white, the sprite shows in its own colours. */
    Canvas white(28, 21);
    // Over white each destination bit is 1, so the result bit is 1 just where the source bit is 1:
    // the sprite itself, the same as the plain copy below.
    BitBlt(white.dc, 0, 0, 28, 21, mem, 0, 0, 0x00990066);
    Canvas plain(28, 21);
    BitBlt(plain.dc, 0, 0, 28, 21, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(white.surface.pixels, plain.surface.pixels);
}

// Destination pixel (x, y) reads source pixel (x - 5, y - 5), which exists only for x and y from 5
// to 14. The clip starts at 5 as well and ends farther out, so the pixels left are those of (5,
// 5)-(15, 15).
TEST_F(Gdi, BlockTransfersClipToTheDestinationAndToTheSourceBounds)
{
    std::mt19937 rng(5);
    add_bitmap("CLIPSRC", 10, 10, 4, rng);
    Canvas screen(40, 30, kWhite, RECT{5, 5, 35, 25});
    SelectedBitmap source(nullptr, "clipsrc");
    HDC mem = source.dc;
    /* Asks for 20 x 20 from (-5, -5) of a 10 x 10 bitmap: only the bitmap's pixels,
       only inside the clip. */
    ASSERT_TRUE(BitBlt(screen.dc, 0, 0, 20, 20, mem, -5, -5, SRCCOPY));
    // A pixel counts as drawn when it is not white, so this check needs some colour other than
    // white along each edge of the copied part; the fixed seed settles which colours come up.
    Box b = bounds_of(screen.pixels_not(kWhite));
    EXPECT_EQ(box_text(b), box_text(Box{5, 5, 15, 15}));
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x)
            EXPECT_EQ(screen.at(x, y), plat::pixel_of(GetPixel(mem, x - 5, y - 5))) << x << ", " << y;
}

// A bitmap of one bit per pixel has no colours of its own when it is copied to a colour DC: black
// bits become the text colour and white bits the background colour.
TEST_F(Gdi, AMonochromeBitmapTakesTheDestinationsTextAndBackgroundColours)
{
    plat::res::Bitmap star;
    star.name = "TESTMONO";
    star.width = 2;
    star.height = 1;
    star.bitsPerPixel = 1;
    star.palette = {0x000000, kWhite};
    star.indices = {0, 1};
    plat::res::table().bitmaps.push_back(star);
    Canvas screen(4, 1);
    SelectedBitmap source(screen.dc, "testmono");
    HDC mem = source.dc;
    // With a new DC's black text and white background the two pixels come out as the palette has
    // them, which by itself would not show that the DC's colours were used.
    BitBlt(screen.dc, 0, 0, 2, 1, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(screen.at(0, 0), 0x000000u);
    EXPECT_EQ(screen.at(1, 0), kWhite);
    // The colours are set on the destination DC and not on the memory DC that holds the bitmap.
    // The second copy goes to x = 2, beside the first.
    SetTextColor(screen.dc, RGB(255, 0, 0));
    SetBkColor(screen.dc, RGB(0, 0, 255));
    BitBlt(screen.dc, 2, 0, 2, 1, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(screen.at(2, 0), 0xFF0000u) << "black bits take the text colour";
    EXPECT_EQ(screen.at(3, 0), 0x0000FFu) << "white bits take the background colour";
}

TEST_F(Gdi, BitmapsLoadedFromOnePictureAreEachTheirOwnOnceDrawnInto)
{
    std::mt19937 rng(77);
    add_bitmap("TESTSHARED", 6, 4, 4, rng);
    // This reference points into the resource table, so no other bitmap may be added while it is
    // in use.
    const plat::res::Bitmap &picture = plat::res::table().bitmaps.back();
    const auto original = [&](int x, int y) {
        // The index y * 6 + x is for this picture's width of 6, with the top row first. The
        // palette entry is converted because GetPixel returns a COLORREF.
        return plat::colorref_of(picture.palette[picture.indices[size_t(y * 6 + x)]]);
    };
    struct Slot {
        HBITMAP bitmap;
        HDC dc;
        HGDIOBJ saved;
    };
    // Both bitmaps are loaded before either is drawn into. If they share the picture's pixels up
    // to then, the first drawing has to part them, or the black square would appear in b or in the
    // resource itself.
    Slot a{LoadBitmap(nullptr, "TESTSHARED"), CreateCompatibleDC(nullptr), nullptr};
    Slot b{LoadBitmap(nullptr, "testshared"), CreateCompatibleDC(nullptr), nullptr};
    a.saved = SelectObject(a.dc, a.bitmap);
    b.saved = SelectObject(b.dc, b.bitmap);

    RECT r{1, 1, 3, 3};
    FillRect(a.dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    /* Copied onto itself, one pixel to the right: reads what it has just drawn. */
    BitBlt(b.dc, 1, 0, 5, 4, b.dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // FillRect leaves out the right and bottom edges, so the rectangle (1, 1)-(3, 3)
            // blackens four pixels: columns 1 and 2 of rows 1 and 2.
            const bool filled = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(GetPixel(a.dc, x, y), filled ? RGB(0, 0, 0) : original(x, y))
                << "the bitmap drawn into, at " << x << ", " << y;
            // Each column must hold its left neighbour's first colour, and column 0 stays as it
            // was. A copy that went from left to right in place would read back its own output and
            // spread column 0 over the whole row.
            EXPECT_EQ(GetPixel(b.dc, x, y), original(x == 0 ? 0 : x - 1, y))
                << "the bitmap copied onto itself, at " << x << ", " << y;
        }
    for (Slot *s : {&a, &b}) {
        SelectObject(s->dc, s->saved);
        EXPECT_TRUE(DeleteObject(s->bitmap));
        DeleteDC(s->dc);
    }
    /* Loaded again after both are gone: the picture as it was. */
    Slot c{LoadBitmap(nullptr, "TESTSHARED"), CreateCompatibleDC(nullptr), nullptr};
    // The third bitmap is made after the two changed ones are deleted, so it shows whether any of
    // their drawing reached the stored picture.
    c.saved = SelectObject(c.dc, c.bitmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(GetPixel(c.dc, x, y), original(x, y)) << "reloaded, at " << x << ", " << y;
    SelectObject(c.dc, c.saved);
    DeleteObject(c.bitmap);
    DeleteDC(c.dc);
}

/* ------------------------------------------------------------------------ */
/* Rectangles and lines                                                     */
/* ------------------------------------------------------------------------ */

TEST_F(Gdi, FillRectCoversLeftAndTopButNotRightAndBottom)
{
    struct Case {
        RECT rect;
        Box expected; /* empty when nothing is drawn */
    } cases[] = {
        {{2, 3, 7, 9}, {2, 3, 7, 9}},         {{0, 0, 1, 1}, {0, 0, 1, 1}},
        {{-5, -5, 3, 2}, {0, 0, 3, 2}},       /* clipped at the top left */
        {{15, 10, 40, 40}, {15, 10, 20, 20}}, /* clipped at the bottom right */
        {{5, 5, 5, 9}, {0, 0, 0, 0}},         /* no width */
        {{8, 8, 4, 4}, {0, 0, 0, 0}},         /* turned round: nothing */
    };
    for (const Case &c : cases) {
        Canvas canvas(20, 20);
        HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
        // FillRect reports success even for the cases that draw nothing: an empty or reversed
        // rectangle is not an error.
        EXPECT_EQ(FillRect(canvas.dc, &c.rect, brush), 1);
        DeleteObject(brush);
        auto lit = canvas.pixels_not(kWhite);
        Box want = c.expected;
        std::string name = "FillRect " + box_text(Box{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
        // A right edge of 0 marks the cases that draw nothing. It cannot be confused with a real
        // result here, since each box that is drawn ends at 1 or more.
        if (want.right == 0) {
            EXPECT_TRUE(lit.empty()) << name;
            continue;
        }
        // Area and bounds together prove a solid rectangle: if as many pixels are lit as the box
        // holds and none lies outside it, there is no hole. For (2, 3)-(7, 9) that is 5 times 6,
        // 30 pixels.
        EXPECT_EQ(lit.size(), size_t((want.right - want.left) * (want.bottom - want.top))) << name;
        EXPECT_EQ(box_text(bounds_of(lit)), box_text(want)) << name;
        EXPECT_EQ(canvas.at(want.left, want.top), 0x0A141Eu) << name;
    }
}

/* "line (x, y) to (x, y)", as a case of a line is named. */
std::string line_name(POINT from, POINT to)
{
    return "line (" + std::to_string(from.x) + ", " + std::to_string(from.y) + ") to (" + std::to_string(to.x) + ", " +
           std::to_string(to.y) + ")";
}

TEST_F(Gdi, LineToLeavesOutItsEndPointAndMovesTheCurrentPosition)
{
    struct Case {
        POINT from, to;
    } cases[] = {
        {{2, 5}, {12, 5}},  {{12, 5}, {2, 5}}, {{4, 1}, {4, 15}}, {{4, 15}, {4, 1}}, {{1, 1}, {11, 11}},
        {{11, 1}, {1, 11}}, {{2, 3}, {17, 8}}, {{3, 2}, {8, 17}}, {{17, 8}, {2, 3}}, {{5, 5}, {5, 5}},
    };
    for (const Case &c : cases) {
        Canvas canvas(20, 20);
        MoveTo(canvas.dc, c.from.x, c.from.y);
        ASSERT_TRUE(LineTo(canvas.dc, c.to.x, c.to.y));
        const std::string name = line_name(c.from, c.to);
        auto lit = canvas.pixels_of(0x000000);
        // A line has one pixel for each step along its longer axis. From (2, 3) to (17, 8) the
        // differences are 15 and 5, so 15 pixels are expected; from (5, 5) to itself none are.
        int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        EXPECT_EQ(lit.size(), size_t(steps)) << name;
        EXPECT_EQ(lit.count({c.to.x, c.to.y}), 0u) << name << ": end point drawn";
        if (steps > 0) {
            EXPECT_EQ(lit.count({c.from.x, c.from.y}), 1u) << name << ": start point missing";
        }
        /* The line stays within a half pixel of the true line. */
        for (auto [x, y] : lit) {
            long cross = long(c.to.x - c.from.x) * (y - c.from.y) - long(c.to.y - c.from.y) * (x - c.from.x);
            EXPECT_LE(2 * std::abs(cross), steps * 1L * std::max(1, steps)) << name << " at " << x << ", " << y;
        }
        // MoveTo returns the position it replaces, so this call reads where LineTo left it: x in
        // the low word and y in the high word, each narrowed to short so that its sign would
        // survive.
        DWORD pos = MoveTo(canvas.dc, 0, 0);
        EXPECT_EQ(int(short(LOWORD(pos))), c.to.x) << name;
        EXPECT_EQ(int(short(HIWORD(pos))), c.to.y) << name;
    }
}

// The expected counts are the part of each line on the canvas: from (7, -5) to (7, 10) rows 0 to 9
// remain, as row 10 is the end point. The lines from -2000000000 to 2000000000 are longer than a
// 32-bit int can hold, so their length must not be worked out in one, and stepping over each pixel
// would take four thousand million steps.
TEST_F(Gdi, ALineAlongAnAxisReachingOutsideIsCutAtTheCanvasEdge)
{
    struct Case {
        POINT from, to;
        int lit; /* pixels inside the 20 x 20 canvas */
    } cases[] = {
        {{-5, 3}, {25, 3}, 20},
        {{25, 3}, {-5, 3}, 20},
        {{7, 25}, {7, -5}, 20},
        {{7, -5}, {7, 10}, 10},
        {{-2000000000, 9}, {2000000000, 9}, 20},
        {{9, 2000000000}, {9, -2000000000}, 20},
        {{-30, 4}, {-10, 4}, 0},
        {{3, 20}, {3, 40}, 0},
    };
    for (const Case &c : cases) {
        Canvas canvas(20, 20);
        MoveTo(canvas.dc, c.from.x, c.from.y);
        ASSERT_TRUE(LineTo(canvas.dc, c.to.x, c.to.y));
        const std::string name = line_name(c.from, c.to);
        auto lit = canvas.pixels_of(0x000000);
        EXPECT_EQ(lit.size(), size_t(c.lit)) << name;
        for (auto [x, y] : lit)
            EXPECT_TRUE(c.from.y == c.to.y ? y == c.from.y : x == c.from.x) << name << " lit " << x << ", " << y;
    }
}

TEST_F(Gdi, ASunkenPaneKeepsItsLowerLeftCornerInTheBarColour)
{
    /* The status bar's pane edges: a black path up and right, a white one down and
       left; the white path's end point is the corner, which is left out. */
    Canvas bar(500, 32, 0xC0C0C0);
    HGDIOBJ old = SelectObject(bar.dc, GetStockObject(BLACK_PEN));
    // Each LineTo starts where the last one ended, so the corner (5, 5) is left out by the first
    // line but drawn as the start of the second. Only the end of a whole path stays open.
    MoveTo(bar.dc, 5, 27);
    LineTo(bar.dc, 5, 5);
    LineTo(bar.dc, 370, 5);
    SelectObject(bar.dc, GetStockObject(WHITE_PEN));
    // The white path begins on (370, 5), the pixel that the black path left out as its end point.
    // That is why (369, 5) is the last black pixel of the top edge and (370, 5) is white.
    MoveTo(bar.dc, 370, 5);
    LineTo(bar.dc, 370, 28);
    LineTo(bar.dc, 5, 28);
    SelectObject(bar.dc, old);
    EXPECT_EQ(bar.at(5, 28), 0xC0C0C0u);
    EXPECT_EQ(bar.at(5, 27), 0x000000u);
    EXPECT_EQ(bar.at(6, 28), kWhite);
    EXPECT_EQ(bar.at(370, 5), kWhite);
    EXPECT_EQ(bar.at(369, 5), 0x000000u);
    EXPECT_EQ(bar.at(370, 28), kWhite);
    EXPECT_EQ(bar.at(371, 28), 0xC0C0C0u);
}

TEST_F(Gdi, WidePensAreCentredOnTheLine)
{
    struct Case {
        // The band starts half the width, rounded down, before the line and is as many pixels wide
        // as the pen. Around row 20, width 7 gives 17 to 23, and width 2 gives 19 and 20: an even
        // pen has its extra pixel above or to the left.
        int width;
        POINT from, to;
        POINT probe;     /* a point of the line's middle */
        bool horizontal; /* measure the band across y (else across x) */
        int first, last; /* the band's first and last row (or column) */
    } cases[] = {
        {7, {10, 20}, {40, 20}, {25, 20}, true, 17, 23}, {7, {20, 5}, {20, 35}, {20, 20}, false, 17, 23},
        {2, {10, 20}, {40, 20}, {25, 20}, true, 19, 20}, {2, {20, 5}, {20, 35}, {20, 20}, false, 19, 20},
        {3, {10, 20}, {40, 20}, {25, 20}, true, 19, 21},
    };
    for (const Case &c : cases) {
        Canvas canvas(60, 60);
        HPEN pen = CreatePen(PS_SOLID, c.width, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(canvas.dc, pen);
        MoveTo(canvas.dc, c.from.x, c.from.y);
        LineTo(canvas.dc, c.to.x, c.to.y);
        SelectObject(canvas.dc, old);
        DeleteObject(pen);
        std::string name = std::to_string(c.width) + "-pixel pen, " + (c.horizontal ? "across" : "down");
        // These start values lie outside the canvas, so a line that drew nothing fails both
        // comparisons below.
        int first = 1000, last = -1000;
        for (int i = 0; i < 60; ++i) {
            uint32_t p = c.horizontal ? canvas.at(c.probe.x, i) : canvas.at(i, c.probe.y);
            if (p == 0) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
        }
        EXPECT_EQ(first, c.first) << name;
        EXPECT_EQ(last, c.last) << name;
    }
}

TEST_F(Gdi, AWidePenPathHasNoGapsAtItsCorners)
{
    /* The pyramid's outline: a closed path with the 2-pixel edge pen. */
    Canvas canvas(100, 140);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    MoveTo(canvas.dc, 44, 50);
    LineTo(canvas.dc, 80, 94);
    LineTo(canvas.dc, 44, 125);
    // The last line returns to the first corner. Without it the outline would stay open on its
    // left side and the flood below would run out.
    LineTo(canvas.dc, 44, 50);
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
    for (POINT corner : {POINT{44, 50}, POINT{80, 94}, POINT{44, 125}})
        EXPECT_EQ(canvas.at(corner.x, corner.y), 0u) << "corner " << corner.x << ", " << corner.y;
    /* Flood the inside from a point in it: it must not leak to the outside. */
    std::vector<POINT> stack{{50, 90}};
    std::set<std::pair<int, int>> seen;
    while (!stack.empty()) {
        // The flood goes to the four direct neighbours only, so outline pixels that touch just at
        // their corners still hold it back. Pixels outside the canvas or not white end a branch,
        // and a pixel already in the set is not spread from again, so the loop comes to an end.
        POINT p = stack.back();
        stack.pop_back();
        if (p.x < 0 || p.y < 0 || p.x >= 100 || p.y >= 140 || canvas.at(p.x, p.y) != kWhite) continue;
        if (!seen.insert({p.x, p.y}).second) continue;
        ASSERT_FALSE(p.x == 0 || p.y == 0 || p.x == 99 || p.y == 139) << "the outline leaks";
        stack.push_back({p.x + 1, p.y});
        stack.push_back({p.x - 1, p.y});
        stack.push_back({p.x, p.y + 1});
        stack.push_back({p.x, p.y - 1});
    }
    // Had the starting point been on the outline itself, the flood would have ended at once and
    // the leak check would have proved nothing. The triangle covers about 1350 pixels before the
    // pen's share, so 100 is a cautious lower limit.
    EXPECT_GT(seen.size(), 100u);
}

/* ------------------------------------------------------------------------ */
/* Ellipses and arcs                                                        */
/* ------------------------------------------------------------------------ */

TEST_F(Gdi, AnEllipseStaysInsideItsBoxAndTouchesEveryEdge)
{
    // The boxes include one a single column wide, (5, 5)-(6, 30), one a single row high, (2,
    // 2)-(40, 3), and the single pixel (7, 2)-(8, 3). There a radius is half a pixel, and the
    // figure must still fill its box from edge to edge.
    const Box boxes[] = {{0, 0, 10, 10}, {3, 4, 20, 11}, {5, 5, 6, 30},  {2, 2, 40, 3},
                         {1, 1, 26, 26}, {7, 2, 8, 3},   {0, 0, 41, 23}, {10, 10, 14, 12}};
    constexpr uint32_t kRed = 0xFF0000;
    for (const Box &b : boxes) {
        Canvas canvas(50, 50);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(canvas.dc, brush);
        ASSERT_TRUE(Ellipse(canvas.dc, b.left, b.top, b.right, b.bottom));
        SelectObject(canvas.dc, old);
        DeleteObject(brush);
        std::string name = "ellipse " + box_text(b);
        auto lit = canvas.pixels_not(kWhite);
        EXPECT_EQ(box_text(bounds_of(lit)), box_text(b)) << name;
        /* Symmetric about both of the box's axes. */
        for (auto [x, y] : lit) {
            // The right edge is not part of the box, hence the 1 taken off: for the box from 3 to
            // 20, column 3 mirrors to 3 + 20 - 1 - 3 = 19, the last column inside.
            EXPECT_EQ(lit.count({b.left + b.right - 1 - x, y}), 1u) << name << " mirror of " << x << ", " << y;
            EXPECT_EQ(lit.count({x, b.top + b.bottom - 1 - y}), 1u) << name << " mirror of " << x << ", " << y;
        }
        /* The outline is closed: no inside pixel touches the outside. */
        for (auto [x, y] : canvas.pixels_of(kRed)) {
            // Red comes from the brush and black from the default pen, so a red pixel beside a
            // white one means a gap in the outline. A box one pixel thick must be all outline, as
            // a red pixel there would have white next to it.
            for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x - 1, y}, std::pair{x, y + 1}, std::pair{x, y - 1}})
                EXPECT_NE(canvas.at(nx, ny), kWhite) << name << ": inside pixel " << x << ", " << y << " open";
        }
    }
}

TEST_F(Gdi, ASevenPixelPenReachesThreePixelsBeyondTheEllipsesBox)
{
    /* The sun of the Egypt scene. */
    Canvas canvas(200, 100);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 0));
    HPEN pen = CreatePen(PS_SOLID, 7, RGB(255, 255, 0));
    HGDIOBJ oldBrush = SelectObject(canvas.dc, brush);
    HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
    Ellipse(canvas.dc, 95, 25, 120, 50);
    SelectObject(canvas.dc, oldBrush);
    SelectObject(canvas.dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    // The outline's pixels run from 95 to 119 across and from 25 to 49 down. A pen 7 wide adds 3
    // on each side, giving 92 to 122 and 22 to 52, and the box's right and bottom are one past
    // those.
    EXPECT_EQ(box_text(bounds_of(canvas.pixels_not(kWhite))), box_text(Box{92, 22, 123, 53}));
    /* A solid disc: the band and the fill leave no hole. */
    EXPECT_EQ(canvas.at(107, 37), 0xFFFF00u);
    // Column 107 and row 37 are the middle of the figure, (95 + 119) / 2 and (25 + 49) / 2, so
    // these two points lie at the outermost reach of the pen at the top and at the left.
    EXPECT_EQ(canvas.at(107, 22), 0xFFFF00u);
    EXPECT_EQ(canvas.at(92, 37), 0xFFFF00u);
}

TEST_F(Gdi, AnEllipseReachingOutsideTheWindowIsClippedNotDistorted)
{
    /* The planet: from x = -100 to 600 on a 500-pixel window. The same ellipse on a
       wider surface, drawn through a DC whose origin is moved, must show the very
       same pixels in the window's part. */
    Canvas window(500, 260);
    Surface wide(900, 260, kWhite);
    // With the origin moved 200 to the right the ellipse covers columns 100 to 799 of a surface
    // 900 wide, so nothing is cut off. Window pixel x corresponds to x + 200 here.
    HDC wideDc = plat::gdi::create_window_dc(&wide, 200, 0, RECT{0, 0, 900, 260});
    for (HDC dc : {window.dc, wideDc}) {
        HBRUSH brush = CreateSolidBrush(RGB(128, 0, 0));
        HGDIOBJ old = SelectObject(dc, brush);
        Ellipse(dc, -100, 90, 600, 200);
        SelectObject(dc, old);
        DeleteObject(brush);
    }
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 500; ++x) ASSERT_EQ(window.at(x, y), wide.at(x + 200, y)) << "pixel " << x << ", " << y;
    EXPECT_EQ(window.at(249, 90), 0u) << "the outline's top";
    EXPECT_EQ(window.at(249, 89), kWhite);
    EXPECT_EQ(window.at(0, 150), 0x800000u) << "the inside reaches the window's edge";
    // This DC has no Canvas to release it, so it is given back by hand while the surface it draws
    // on still exists.
    plat::gdi::release_window_dc(wideDc);
}

TEST_F(Gdi, AnArcRunsCounterclockwiseFromTheStartRayToTheEndRay)
{
    // Start and end need not lie on the outline: each gives a ray from the box's centre, and the
    // arc runs between the rays, counterclockwise as seen on the screen. In the 41-pixel box with
    // its centre at (20, 20), going from (40, 20) to (20, 0) is the upper right quarter; swapping
    // the two points gives the other three quarters.
    struct Case {
        const char *name;
        Box box;
        POINT start, end;
        int width;
        /* every pixel drawn must pass this */
        bool (*allowed)(int x, int y);
        // One point of the outline inside the sweep and one opposite it. The allowed test alone
        // would be met by an arc that is much too short, so the first of these has to be lit.
        POINT mustDraw, mustNotDraw;
    } cases[] = {
        {"rainbow band, upper part",
         {100, 5, 400, 260},
         {400, 100},
         {100, 100},
         7,
         [](int, int y) { return y <= 132; },
         {249, 5},
         {249, 259}},
        {"rays swapped, lower part",
         {100, 5, 400, 260},
         {100, 100},
         {400, 100},
         7,
         [](int, int y) { return y >= 100; },
         {249, 259},
         {249, 5}},
        {"east to north, upper right quarter",
         {0, 0, 41, 41},
         {40, 20},
         {20, 0},
         1,
         [](int x, int y) { return x >= 20 && y <= 20; },
         {34, 6},
         {6, 34}},
        {"north to east, the other three quarters",
         {0, 0, 41, 41},
         {20, 0},
         {40, 20},
         1,
         [](int x, int y) { return !(x > 20 && y < 20); },
         {6, 34},
         {34, 6}},
    };
    for (const Case &c : cases) {
        Canvas canvas(500, 300);
        HPEN pen = CreatePen(PS_SOLID, c.width, RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(canvas.dc, pen);
        ASSERT_TRUE(
            Arc(canvas.dc, c.box.left, c.box.top, c.box.right, c.box.bottom, c.start.x, c.start.y, c.end.x, c.end.y));
        SelectObject(canvas.dc, old);
        DeleteObject(pen);
        auto lit = canvas.pixels_not(kWhite);
        EXPECT_FALSE(lit.empty()) << c.name;
        for (auto [x, y] : lit) ASSERT_TRUE(c.allowed(x, y)) << c.name << ": pixel " << x << ", " << y;
        EXPECT_NE(canvas.at(c.mustDraw.x, c.mustDraw.y), kWhite) << c.name;
        EXPECT_EQ(canvas.at(c.mustNotDraw.x, c.mustNotDraw.y), kWhite) << c.name;
    }
}

/* An arc is the whole outline's pixels whose direction from the centre lies in
   the counterclockwise sweep from the start ray to the end ray, both rays
   included: checked pixel by pixel against the outline, with the angles worked
   out here independently (the screen's y axis flipped, doubled coordinates so
   that the centre of an even box is exact). */
TEST_F(Gdi, AnArcIsExactlyThePartOfTheOutlineInItsSweep)
{
    struct Case {
        RECT box;
        POINT start, end;
        int width;
    } cases[] = {
        {{100, 5, 400, 260}, {400, 100}, {100, 100}, 7}, /* the rainbow's bands */
        {{110, 15, 390, 270}, {400, 100}, {100, 100}, 7},
        {{0, 0, 41, 41}, {40, 20}, {0, 20}, 1}, /* odd box: a row through the centre */
        {{0, 0, 41, 41}, {0, 20}, {40, 20}, 3},
        {{0, 0, 41, 41}, {20, 40}, {20, 0}, 1},   /* the centre row: east in, west out */
        {{0, 0, 41, 41}, {20, 0}, {20, 40}, 3},   /* and the other way */
        {{10, 10, 15, 15}, {12, 20}, {12, 0}, 7}, /* a pen wider than the box: one run across the centre */
        {{2, 3, 60, 44}, {31, 0}, {31, 50}, 1},   /* vertical rays */
        {{2, 3, 60, 44}, {60, 44}, {0, 0}, 5},
        {{5, 5, 80, 60}, {10, 70}, {70, 10}, 2},
    };
    for (const Case &c : cases) {
        const std::string name = "arc in " + box_text(Box{c.box.left, c.box.top, c.box.right, c.box.bottom}) +
                                 " from (" + std::to_string(c.start.x) + ", " + std::to_string(c.start.y) + ") to (" +
                                 std::to_string(c.end.x) + ", " + std::to_string(c.end.y) + ") width " +
                                 std::to_string(c.width);
        Canvas whole(500, 300), part(500, 300);
        HPEN pen = CreatePen(PS_SOLID, c.width, RGB(255, 0, 0));
        for (Canvas *canvas : {&whole, &part}) {
            HGDIOBJ old = SelectObject(canvas->dc, pen);
            // Giving the start point as the end as well makes the two rays meet, which draws the
            // whole outline. That drawing is the reference from which the expected part is taken,
            // so pen width and shape need not be worked out here.
            const POINT end = canvas == &whole ? c.start : c.end;
            Arc(canvas->dc, c.box.left, c.box.top, c.box.right, c.box.bottom, c.start.x, c.start.y, end.x, end.y);
            SelectObject(canvas->dc, old);
        }
        DeleteObject(pen);
        // Twice the centre, so that it is a whole number: the box from 100 to 400 has its centre
        // at 249.5, stored as 499.
        const long cx2 = long(c.box.left) + c.box.right - 1, cy2 = long(c.box.top) + c.box.bottom - 1;
        // For the first case cx2 is 499 and cy2 is 264, so the start point (400, 100) becomes
        // (301, 64): right of the centre and, with y turned round, above it. The doubling does not
        // change an angle.
        const auto direction = [&](long x, long y) { return std::pair<long, long>{2 * x - cx2, -(2 * y - cy2)}; };
        const auto [sx, sy] = direction(c.start.x, c.start.y);
        const auto [ex, ey] = direction(c.end.x, c.end.y);
        const double from = std::atan2(double(sy), double(sx)), to = std::atan2(double(ey), double(ex));
        const auto on_ray = [](long px, long py, long rx, long ry) {
            // A zero cross product says that the two directions lie on one line, and the positive
            // dot product rules out the opposite ray. In whole numbers this is exact, so pixels
            // right on a ray do not depend on how atan2 rounds.
            return px * ry - py * rx == 0 && px * rx + py * ry > 0;
        };
        const auto in_sweep = [&](long px, long py) {
            // The centre pixel has no direction, and a pen wider than its box does reach it, as in
            // the (10, 10)-(15, 15) case; it counts as part of every sweep.
            if ((px == 0 && py == 0) || on_ray(px, py, sx, sy) || on_ray(px, py, ex, ey)) return true;
            const double turn = 2 * std::acos(-1.0);
            // The angles lie between -pi and pi, so their difference can be negative. Adding two
            // full turns before the remainder brings it into the range from 0 up to one turn: from
            // north (pi / 2) to south (-pi / 2) gives -pi, which becomes pi, the half turn through
            // west.
            const double span = std::fmod(to - from + 2 * turn, turn);
            // The pixel's angle is measured from the start ray in the same way as the span, so one
            // comparison decides, even where the sweep passes the jump of atan2 from pi to -pi.
            const double at = std::fmod(std::atan2(double(py), double(px)) - from + 2 * turn, turn);
            return at <= span;
        };
        int wrong = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 500; ++x) {
                const auto [px, py] = direction(x, y);
                const bool want = whole.at(x, y) != kWhite && in_sweep(px, py);
                const bool got = part.at(x, y) != kWhite;
                // The counter goes up only for a wrong pixel, since the first condition is tested
                // before it. All of them are counted, but just the first five are reported, which
                // keeps a badly wrong arc from flooding the output.
                if (want != got && wrong++ < 5)
                    ADD_FAILURE() << name << ": pixel " << x << ", " << y << (got ? " drawn" : " missing");
            }
        EXPECT_EQ(wrong, 0) << name;
    }
}

/* Figures drawn again (as a scene is at every repaint) come out as drawn the
   first time, and one drawn with another clip is worked out for that clip. */
TEST_F(Gdi, AFigureDrawnAgainOrClippedOtherwiseHasTheSamePixelsAsDrawnAfresh)
{
    const auto draw = [](Canvas &c) {
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
        HPEN pen = CreatePen(PS_SOLID, 5, RGB(200, 0, 0));
        HGDIOBJ oldBrush = SelectObject(c.dc, brush), oldPen = SelectObject(c.dc, pen);
        Ellipse(c.dc, 10, 12, 70, 50);
        Arc(c.dc, 20, 5, 90, 58, 90, 30, 20, 30);
        SelectObject(c.dc, oldBrush);
        SelectObject(c.dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
    };
    /* Many other figures, so that what is kept of the first ones is gone. */
    const auto draw_others = [] {
        Canvas scratch(100, 60);
        // Forty ellipses of one size at forty different places, drawn on a canvas of their own, so
        // they leave no pixels on the surfaces being compared.
        for (int i = 0; i < 40; ++i) Ellipse(scratch.dc, i, i, 50 + i, 40 + i);
    };
    struct Case {
        const char *what;
        RECT clip; /* of a 100 x 60 canvas; empty: all of it */
    } cases[] = {
        {"the whole canvas", {0, 0, 0, 0}},
        {"a clip cutting both figures", {15, 0, 60, 40}},
    };
    std::vector<uint32_t> whole;
    for (const Case &c : cases) {
        draw_others();
        Canvas fresh(100, 60, kWhite, c.clip);
        draw(fresh);
        Canvas again(100, 60, kWhite, c.clip);
        draw(again);
        // Comparing inside EXPECT_TRUE makes a failure print the short message instead of two
        // vectors of 6000 pixels.
        EXPECT_TRUE(again.surface.pixels == fresh.surface.pixels) << c.what << ": drawn again";
        // Taken from the first case only, which must therefore stay the one without a clip: the
        // last check compares a drawing on the whole canvas with it.
        if (whole.empty()) whole = fresh.surface.pixels;
    }
    /* Right after the clipped drawings, the whole canvas again: all of it. */
    Canvas last(100, 60);
    // No other figures are drawn in between, so the last thing worked out for this ellipse and arc
    // was the clipped form. If that were used again here, the parts outside the clip would be
    // missing.
    draw(last);
    EXPECT_TRUE(last.surface.pixels == whole) << "drawn on the whole canvas after a clipped drawing";
}

TEST_F(Gdi, AnArcWhoseRaysMeetIsTheWholeOutline)
{
    Canvas arc(50, 50), ellipse(50, 50);
    Arc(arc.dc, 3, 4, 40, 30, 45, 10, 45, 10);
    // The null brush leaves the ellipse's inside untouched, so only its outline remains, which is
    // what an arc draws.
    SelectObject(ellipse.dc, GetStockObject(NULL_BRUSH));
    Ellipse(ellipse.dc, 3, 4, 40, 30);
    EXPECT_EQ(arc.surface.pixels, ellipse.surface.pixels);
}

/* ------------------------------------------------------------------------ */
/* Regions                                                                  */
/* ------------------------------------------------------------------------ */

std::set<std::pair<int, int>> region_pixels(const std::vector<POINT> &points, int mode, int w = 120, int h = 240)
{
    // The default canvas of 120 x 240 holds the small test figures; a larger figure must pass its
    // own size, because pixels outside the canvas are lost without notice.
    Canvas canvas(w, h);
    HRGN rgn = CreatePolygonRgn(points.data(), int(points.size()), mode);
    EXPECT_NE(rgn, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    FillRgn(canvas.dc, rgn, brush);
    DeleteObject(brush);
    DeleteObject(rgn);
    return canvas.pixels_of(0);
}

TEST_F(Gdi, APolygonRegionCoversThePixelsWhoseCentresLieInside)
{
    /* A square: exactly its 10 x 10 pixels. */
    auto square = region_pixels({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, WINDING);
    EXPECT_EQ(square.size(), 100u);
    EXPECT_EQ(box_text(bounds_of(square)), box_text(Box{2, 2, 12, 12}));
    /* A right triangle: centre (x + 0.5, y + 0.5) inside x + y < 9 ... the pixels
       with x + y <= 8, 45 of them; the slanted edge's own centres stay out. */
    auto triangle = region_pixels({{0, 0}, {10, 0}, {0, 10}}, WINDING);
    // Row y holds the columns 0 to 8 - y, so the rows have 9, 8, and so on down to 1 pixels: 45
    // together.
    EXPECT_EQ(triangle.size(), 45u);
    for (auto [x, y] : triangle) EXPECT_LE(x + y, 8) << x << ", " << y;
    /* The same figure in the other direction covers the same pixels. */
    EXPECT_EQ(region_pixels({{0, 10}, {10, 0}, {0, 0}}, WINDING), triangle);
}

TEST_F(Gdi, WindingFillsTheCrossedMiddleOfAStarAndAlternateLeavesItOpen)
{
    // The corners are listed so that each edge skips a point of the star, which makes the outline
    // go round the middle twice. WINDING fills it because the count is not zero, ALTERNATE leaves
    // it open because the count is even; the points are circled once and belong to both.
    std::vector<POINT> star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    auto winding = region_pixels(star, WINDING);
    auto alternate = region_pixels(star, ALTERNATE);
    EXPECT_EQ(winding.count({50, 50}), 1u);
    EXPECT_EQ(alternate.count({50, 50}), 0u);
    EXPECT_EQ(alternate.count({50, 10}), 1u) << "a point of the star";
    EXPECT_LT(alternate.size(), winding.size());
    /* Made again from the same corners, as a scene does at every repaint, each
       rule gives its own region again. */
    EXPECT_EQ(region_pixels(star, WINDING), winding) << "the winding star made again";
    EXPECT_EQ(region_pixels(star, ALTERNATE), alternate) << "the alternate star made again";
    std::vector<POINT> moved = star;
    // A move of one pixel in one corner must give a new region, so a region kept from an earlier
    // call may be used again only when all corners agree.
    moved[0].x += 1;
    EXPECT_NE(region_pixels(moved, WINDING), winding) << "a star with one corner moved";
}

TEST_F(Gdi, TheFarGroundAndTheFloorMeetWithoutGapOrOverlap)
{
    // The two figures share the edge (0, 150), (100, 100), (400, 100), (500, 150), listed in
    // opposite directions. Whichever way an edge is walked, a pixel beside it has to fall to the
    // same side.
    std::vector<POINT> points{{0, 92}, {500, 92}, {500, 150}, {400, 100}, {100, 100}, {0, 150}};
    std::vector<POINT> playField{{0, 228}, {0, 150}, {100, 100}, {400, 100}, {500, 150}, {500, 228}};
    auto background = region_pixels(points, WINDING, 500, 260);
    auto floor = region_pixels(playField, WINDING, 500, 260);
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 500; ++x) {
            int count = int(background.count({x, y}) + floor.count({x, y}));
            // Rows 92 to 227 must be covered exactly once: 0 would be a gap along the shared edge
            // and 2 an overlap. Row 228 is already outside, as the lower end of a region is left
            // out.
            int want = (y >= 92 && y < 228) ? 1 : 0;
            ASSERT_EQ(count, want) << "pixel " << x << ", " << y;
        }
    // On the level stretch of the shared edge, at y = 100, the floor owns row 100 and the far
    // ground ends with row 99.
    EXPECT_EQ(floor.count({250, 100}), 1u);
    EXPECT_EQ(background.count({250, 99}), 1u);
}

/* ------------------------------------------------------------------------ */
/* Device-independent bitmaps                                               */
/* ------------------------------------------------------------------------ */

TEST_F(Gdi, SetDIBitsToDeviceDrawsBottomUpRowsOfEveryDepthClippedToTheDC)
{
    constexpr int W = 5, H = 3;
    for (int bpp : {1, 4, 8, 24}) {
        std::mt19937 rng{unsigned(bpp)};
        int colors = bpp <= 8 ? 1 << bpp : 0;
        // The palette follows the header directly with four bytes an entry, and 24-bit pictures
        // have none. At 4 bits that makes 40 + 16 * 4 = 104 bytes.
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + size_t(colors) * 4);
        BITMAPINFOHEADER header{};
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = W;
        // A positive height means that the rows are stored from the bottom up, so the first row in
        // memory is the lowest of the picture.
        header.biHeight = H;
        header.biPlanes = 1;
        header.biBitCount = WORD(bpp);
        header.biCompression = BI_RGB;
        std::memcpy(info.data(), &header, sizeof header);
        std::vector<uint32_t> palette;
        for (int i = 0; i < colors; ++i) {
            uint32_t c = rng() & 0xFFFFFF;
            palette.push_back(c);
            uint8_t *q = info.data() + sizeof header + size_t(i) * 4;
            // A palette entry is stored as blue, green, red and a zero byte. Blue is the low byte
            // of a 0xRRGGBB value, so the bytes go out from the low end.
            q[0] = uint8_t(c), q[1] = uint8_t(c >> 8), q[2] = uint8_t(c >> 16), q[3] = 0;
        }
        // Rows are padded to whole groups of 32 bits. Five pixels take 5, 20, 40 and 120 bits at
        // the four depths, which gives rows of 4, 4, 8 and 16 bytes.
        size_t stride = ((size_t(W) * size_t(bpp) + 31) / 32) * 4;
        /* Exactly the rows' bytes: a read past them is a fault the sanitizer sees. */
        std::vector<uint8_t> bits(stride * H);
        std::vector<uint32_t> want(W * H); /* top-down */
        for (int row = 0; row < H; ++row) {
            uint8_t *line = bits.data() + size_t(row) * stride;
            for (int x = 0; x < W; ++x) {
                uint32_t c;
                if (bpp == 24) {
                    c = rng() & 0xFFFFFF;
                    line[x * 3] = uint8_t(c), line[x * 3 + 1] = uint8_t(c >> 8), line[x * 3 + 2] = uint8_t(c >> 16);
                } else {
                    unsigned index = rng() % unsigned(colors);
                    c = palette[index];
                    int bit = x * bpp;
                    // The leftmost pixel takes the highest bits of its byte. At 4 bits pixel 0 is
                    // shifted by 4 and pixel 1 by 0; at 1 bit pixel 3 is shifted by 8 - 1 - 3 = 4.
                    // The OR relies on the buffer starting out as zeros.
                    line[bit / 8] |= uint8_t(index << (8 - bpp - bit % 8));
                }
                want[size_t(H - 1 - row) * W + size_t(x)] = c;
            }
        }
        /* A control 4 pixels wide at (2, 1) of its window: the picture is cut at the
           control's right edge. */
        Surface window(10, 6, kWhite);
        // The origin (2, 1) moves the picture, and the clip ends at column 6, so four of its five
        // columns can show. The last column must not reach the window.
        HDC dc = plat::gdi::create_window_dc(&window, 2, 1, RECT{2, 1, 6, 6});
        // The return value is the number of rows handled, all three of them, although part of each
        // row is clipped away.
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, bits.data(),
                                    reinterpret_cast<const BITMAPINFO *>(info.data()), DIB_RGB_COLORS),
                  H);
        plat::gdi::release_window_dc(dc);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                bool inside = x >= 2 && x < 6 && y >= 1 && y < 1 + H;
                uint32_t expected = inside ? want[size_t(y - 1) * W + size_t(x - 2)] : kWhite;
                EXPECT_EQ(window.at(x, y), expected) << bpp << " bits, pixel " << x << ", " << y;
            }
    }
}

/* ------------------------------------------------------------------------ */
/* Objects, selection and counts                                            */
/* ------------------------------------------------------------------------ */

TEST_F(Gdi, AMemoryDCStartsWithAOneByOneMonochromeStockBitmap)
{
    std::mt19937 rng(3);
    add_bitmap("OGRETEST", 28, 21, 4, rng);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = LoadBitmap(nullptr, "ogreTest");
    // Selecting the loaded bitmap hands back the one the DC was created with. That is the only way
    // to get hold of it, and it is needed again to free the loaded bitmap at the end.
    HBITMAP initial = static_cast<HBITMAP>(SelectObject(mem, bm));
    ASSERT_NE(initial, nullptr);
    BITMAP info{};
    EXPECT_EQ(GetObject(initial, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmPlanes, 1);
    GetObject(bm, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 28);
    EXPECT_EQ(info.bmHeight, 21);
    EXPECT_EQ(info.bmBitsPixel, 4);
    // A row of 28 pixels at 4 bits is 112 bits, or 14 bytes.
    EXPECT_EQ(info.bmWidthBytes, 14);
    /* Selecting the initial bitmap back returns the loaded one. */
    EXPECT_EQ(SelectObject(mem, initial), bm);
    EXPECT_EQ(plat::gdi::live_counts().bitmap, 1) << "the stock bitmap never counts";
    // The small bitmap is selected in the DC at this point, yet deleting it reports success: the
    // refusal that meets other selected objects does not apply to stock objects.
    EXPECT_TRUE(DeleteObject(initial)) << "deleting a stock object is harmless";
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteDC(mem));
}

TEST_F(Gdi, SelectObjectReturnsWhatItDisplaced)
{
    Canvas canvas(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(4, 5, 6));
    // A new DC starts with the white brush, the black pen and the system font, so those come back
    // from the first selections. Each kind has a place of its own: selecting the pen does not
    // displace the brush.
    EXPECT_EQ(SelectObject(canvas.dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(canvas.dc, pen), GetStockObject(BLACK_PEN));
    // Selecting stock objects pushes the two created ones out of the DC, which is what allows them
    // to be deleted at the end of the test.
    EXPECT_EQ(SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH)), brush);
    EXPECT_EQ(SelectObject(canvas.dc, GetStockObject(NULL_PEN)), pen);
    EXPECT_EQ(SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT)), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(canvas.dc, nullptr), nullptr);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(Gdi, DeleteObjectRefusesBadHandlesAndObjectsStillSelected)
{
    Canvas canvas(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(canvas.dc, brush);
    EXPECT_FALSE(DeleteObject(brush)) << "selected into a DC";
    SelectObject(canvas.dc, old);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush)) << "already deleted";
    EXPECT_FALSE(DeleteObject(nullptr));
    // This value was never handed out as a handle. The module has to find that out without reading
    // through it, since there is no object at that address.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(uintptr_t(0x1234))));
    for (int stock : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
                      BLACK_PEN, NULL_PEN, SYSTEM_FONT}) {
        // Deleting a stock object succeeds but does nothing, so callers may delete whatever
        // SelectObject gave back without asking whether it was stock.
        EXPECT_TRUE(DeleteObject(GetStockObject(stock))) << "stock object " << stock;
        EXPECT_NE(GetStockObject(stock), nullptr) << "stock object " << stock << " still there";
    }
}

TEST_F(Gdi, ABitmapIsSelectedIntoOneMemoryDCAtATime)
{
    std::mt19937 rng(8);
    add_bitmap("ONEDC", 4, 4, 4, rng);
    Canvas canvas(4, 4);
    HDC first = CreateCompatibleDC(canvas.dc), second = CreateCompatibleDC(canvas.dc);
    HBITMAP bm = LoadBitmap(nullptr, "ONEDC");
    HGDIOBJ saved = SelectObject(first, bm);
    EXPECT_NE(saved, nullptr);
    // A refused selection returns null and leaves the bitmap where it was, in the first DC, which
    // is why the delete below is refused too.
    EXPECT_EQ(SelectObject(second, bm), nullptr);
    EXPECT_EQ(SelectObject(canvas.dc, bm), nullptr) << "a window DC holds no bitmap";
    EXPECT_FALSE(DeleteObject(bm)) << "still selected";
    SelectObject(first, saved);
    EXPECT_NE(SelectObject(second, bm), nullptr);
    // The DC is deleted with the bitmap still in it, which ends the selection. The first DC holds
    // its own initial bitmap again by now and has no part in this.
    DeleteDC(second);
    EXPECT_TRUE(DeleteObject(bm)) << "deleting its DC lets the bitmap go";
    DeleteDC(first);
    EXPECT_EQ(LoadBitmap(nullptr, "no such bitmap"), nullptr);
}

TEST_F(Gdi, LiveCountsFollowWhatTheProgramCreatesAndDeletes)
{
    std::mt19937 rng(4);
    add_bitmap("COUNTED", 3, 3, 4, rng);
    auto counts = [] {
        auto c = plat::gdi::live_counts();
        return std::vector<int>{c.dc, c.bitmap, c.brush, c.pen, c.region};
    };
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0}));
    // Asking for stock objects may create them on first use; the counts must stay at zero even
    // then, so that a count above zero means something the program still has to free.
    for (int stock : {WHITE_BRUSH, BLACK_PEN, NULL_BRUSH, SYSTEM_FONT}) GetStockObject(stock);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0})) << "stock objects never count";
    Surface s(4, 4);
    HDC window = plat::gdi::create_window_dc(&s, 0, 0, RECT{0, 0, 4, 4});
    HDC mem = CreateCompatibleDC(window);
    HBITMAP bm = LoadBitmap(nullptr, "Counted");
    HBRUSH brush = CreateSolidBrush(0);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    POINT tri[] = {{0, 0}, {3, 0}, {0, 3}};
    HRGN rgn = CreatePolygonRgn(tri, 3, WINDING);
    // Two DCs are alive, the window's and the memory one; both kinds go into the same count.
    EXPECT_EQ(counts(), (std::vector<int>{2, 1, 1, 1, 1}));
    plat::gdi::release_window_dc(window);
    EXPECT_FALSE(plat::gdi::is_window_dc(window));
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1, 1}));
    DeleteObject(bm);
    DeleteObject(brush);
    DeleteObject(pen);
    DeleteObject(rgn);
    DeleteDC(mem);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0}));
    /* Reset releases whatever is left. */
    CreateSolidBrush(0);
    // The handles of this DC and of the brush above are dropped on purpose, so that reset is the
    // only thing left that can free them.
    CreateCompatibleDC(nullptr);
    plat::gdi::reset();
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(Gdi, BadHandlesAreRefusedEverywhere)
{
    HDC bad = reinterpret_cast<HDC>(uintptr_t(0x42));
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(bad, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_FALSE(BitBlt(bad, 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
    EXPECT_FALSE(LineTo(bad, 1, 1));
    EXPECT_FALSE(Ellipse(bad, 0, 0, 1, 1));
    EXPECT_FALSE(TextOut(bad, 0, 0, "x", 1));
    EXPECT_FALSE(DeleteDC(bad));
    // SetBkMode returns the mode it replaces, and neither mode is 0, so 0 can serve as the sign of
    // failure.
    EXPECT_EQ(SetBkMode(bad, OPAQUE), 0);
    Canvas canvas(4, 4);
    EXPECT_FALSE(DeleteDC(canvas.dc)) << "a window DC is released, not deleted";
    EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, bad, 0, 0, SRCCOPY)) << "a bad source";
    // The result of BLACKNESS depends on neither source nor pattern, so a null source is accepted
    // here, while the copy above fails because it has to read from its source.
    EXPECT_TRUE(BitBlt(canvas.dc, 0, 0, 4, 4, nullptr, 0, 0, BLACKNESS)) << "no source needed";
    EXPECT_EQ(canvas.at(3, 3), 0u);
    // Valid columns are 0 to 3. The value for a pixel outside has its top byte set, which no
    // colour made by RGB has, so it cannot be taken for white.
    EXPECT_EQ(GetPixel(canvas.dc, 4, 0), COLORREF(0xFFFFFFFF)) << "outside the DC";
}

/* ------------------------------------------------------------------------ */
/* Text and colours                                                         */
/* ------------------------------------------------------------------------ */

TEST_F(Gdi, TextOutFillsTheCellWithTheBackgroundColourWhenOpaque)
{
    // This background is neither the black of the text nor the grey of the cell, so each pixel
    // read back tells whether glyph, cell or nothing was drawn there.
    Canvas opaque(200, 40, 0x123456), clear(200, 40, 0x123456);
    SetBkColor(opaque.dc, GetNearestColor(opaque.dc, RGB(192, 192, 192)));
    SetBkMode(clear.dc, TRANSPARENT);
    for (Canvas *c : {&opaque, &clear}) ASSERT_TRUE(TextOut(c->dc, 10, 8, "9 men", 5));
    // In opaque mode the whole cell is painted, so the bounds of the changed pixels are the bounds
    // of the cell and not just of the glyphs in it.
    Box cell = bounds_of(opaque.pixels_not(0x123456));
    EXPECT_EQ(cell.left, 10);
    EXPECT_EQ(cell.top, 8);
    EXPECT_EQ(cell.bottom, 8 + 16) << "the system font's cell is 16 pixels high";
    EXPECT_LE(cell.right - cell.left, 45) << "\"9 men\" fits its pane";
    EXPECT_EQ(opaque.at(10, 8), 0xC0C0C0u);
    /* The same glyph pixels, in black, either way. */
    EXPECT_EQ(opaque.pixels_of(0), clear.pixels_of(0));
    EXPECT_FALSE(clear.pixels_of(0).empty());
    // In transparent mode the changed pixels and the black ones must be the same set: nothing but
    // the glyphs may be written.
    EXPECT_EQ(clear.pixels_not(0x123456), clear.pixels_of(0));
}

// Surfaces hold eight bits for each of red, green and blue, so no colour has to be rounded to a
// palette and the nearest one is the colour asked for.
TEST_F(Gdi, GetNearestColorGivesTheColourItself)
{
    Canvas canvas(1, 1);
    for (COLORREF c : {RGB(192, 192, 192), RGB(1, 2, 3), RGB(255, 128, 64)})
        EXPECT_EQ(GetNearestColor(canvas.dc, c), c);
}

} // namespace

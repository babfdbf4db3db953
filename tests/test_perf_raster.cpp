/*
 * DESCRIPTION: Tests that the rasterizer's shortcuts draw the pixels of the plain
 * rules: an arc is exactly the pixels of its whole outline whose direction from
 * the centre lies in the counterclockwise sweep from the start ray to the end ray
 * (asked pixel by pixel here, while the rasterizer asks once per piece of a row
 * and skips rows the sweep misses), for thin and wide pens, boxes of odd and even
 * size, rays on the axes and through the centre, and figures reaching outside.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/api.h"
#include "platform/internal/gdi.h"
#include "platform/internal/surface.h"

using plat::Surface;

namespace {

constexpr int W = 120, H = 90;

struct Canvas {
    Surface surface{W, H, 0xFFFFFF};
    HDC dc = plat::gdi::create_window_dc(&surface, 0, 0, RECT{0, 0, W, H});
    ~Canvas() { plat::gdi::release_window_dc(dc); }
};

struct Dir {
    int64_t x, y;
};

/* 0 for directions in [0, pi), 1 for [pi, 2 pi). */
int half(Dir d) { return (d.y > 0 || (d.y == 0 && d.x >= 0)) ? 0 : 1; }
/* The angle of a is smaller than the angle of b, both in [0, 2 pi). */
bool before(Dir a, Dir b)
{
    if (half(a) != half(b)) return half(a) < half(b);
    return a.x * b.y - a.y * b.x > 0;
}
/* The counterclockwise turn from s to d is no larger than the one from s to e. */
bool in_sweep(Dir s, Dir e, Dir d)
{
    if (d.x == 0 && d.y == 0) return true;
    bool same = !before(s, e) && !before(e, s);
    if (same) return true;
    /* Turn angles measured from s: a direction before s comes after a full turn. */
    bool dWraps = before(d, s), eWraps = before(e, s);
    if (dWraps != eWraps) return !dWraps;
    return !before(e, d);
}

void draw_arc(HDC dc, int penWidth, const RECT &box, POINT start, POINT end)
{
    HPEN pen = CreatePen(PS_SOLID, penWidth, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    Arc(dc, box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

class PerfRaster : public ::testing::Test {
protected:
    void SetUp() override { plat::gdi::reset(); }
    void TearDown() override { plat::gdi::reset(); }
};

TEST_F(PerfRaster, AnArcIsItsWholeOutlineCutToTheSweepPixelByPixel)
{
    std::mt19937 rng(2024);
    auto coord = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    for (int trial = 0; trial < 300; ++trial) {
        const int pens[] = {1, 2, 3, 7};
        int penWidth = pens[trial % 4];
        RECT box{coord(-30, 60), coord(-30, 50), 0, 0};
        box.right = box.left + coord(3, 110);
        box.bottom = box.top + coord(3, 90);
        int64_t cx2 = int64_t(box.left) + box.right - 1, cy2 = int64_t(box.top) + box.bottom - 1;
        auto ray_point = [&]() {
            switch (rng() % 5) {
            case 0: return POINT{int(cx2 / 2), coord(-20, 110)}; /* on or near the vertical */
            case 1: return POINT{coord(-20, 140), int(cy2 / 2)}; /* on or near the horizontal */
            default: return POINT{coord(-20, 140), coord(-20, 110)};
            }
        };
        POINT start = ray_point(), end = trial % 17 == 0 ? start : ray_point();

        Canvas whole, arc;
        draw_arc(whole.dc, penWidth, box, start, start); /* rays that meet: the whole outline */
        draw_arc(arc.dc, penWidth, box, start, end);

        auto ray = [&](POINT p) {
            Dir d{2 * int64_t(p.x) - cx2, -(2 * int64_t(p.y) - cy2)};
            return (d.x == 0 && d.y == 0) ? Dir{1, 0} : d;
        };
        Dir s = ray(start), e = ray(end);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool onOutline = whole.surface.at(x, y) == 0;
                Dir d{2 * int64_t(x) - cx2, -(2 * int64_t(y) - cy2)};
                bool want = onOutline && in_sweep(s, e, d);
                ASSERT_EQ(arc.surface.at(x, y) == 0, want)
                    << "pen " << penWidth << ", box (" << box.left << ", " << box.top << ")-(" << box.right << ", "
                    << box.bottom << "), rays to (" << start.x << ", " << start.y << ") and (" << end.x << ", " << end.y
                    << "): pixel (" << x << ", " << y << ")";
            }
    }
}

} // namespace

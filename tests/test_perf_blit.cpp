/*
 * DESCRIPTION: Tests of the fast paths of the GDI drawing functions: block
 * transfers of every width the vector loops split differently (short rows, rows
 * that end inside a vector, the last vector overlapping the one before), at odd
 * places and with the DC's clip, against the raster operation's truth table; and
 * fills that stop exactly at their edges.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/api.h"
#include "platform/internal/gdi.h"
#include "platform/internal/surface.h"

using plat::Surface;

namespace {

/* A surface of random colours with a window DC drawing on it. */
struct Canvas {
    Surface surface;
    HDC dc;
    Canvas(int w, int h, std::mt19937 &rng, RECT clip) : surface(w, h), dc(nullptr)
    {
        for (auto &p : surface.pixels) p = rng() & 0xFFFFFF;
        dc = plat::gdi::create_window_dc(&surface, 0, 0, clip);
    }
    ~Canvas() { plat::gdi::release_window_dc(dc); }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
};

/* The raster operation's result for one pixel, bit by bit from its code. */
uint32_t truth_table(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        int index = int((p >> bit) & 1) << 2 | int((s >> bit) & 1) << 1 | int((d >> bit) & 1);
        out |= uint32_t((code >> index) & 1) << bit;
    }
    return out;
}

class PerfBlit : public ::testing::Test {
protected:
    void SetUp() override { plat::gdi::reset(); }
    void TearDown() override { plat::gdi::reset(); }
};

TEST_F(PerfBlit, EveryWidthOfEveryFastOperationMatchesItsTruthTableAndStaysInItsBlock)
{
    /* The operations with loops of their own, and one without for comparison. */
    const uint8_t codes[] = {0xCC, 0x99, 0x66, 0x88, 0xEE, 0x33, 0x55, 0xF0, 0x00, 0xFF, 0xAA, 0x5A};
    constexpr int W = 40, H = 9;
    const RECT clip{1, 1, W - 2, H - 1}; /* cuts the blocks that reach the edges */
    std::mt19937 rng(77);
    for (uint8_t code : codes) {
        for (int width = 1; width <= 14; ++width) {
            for (int x : {0, 3, 26, 30}) {
                Canvas dest(W, H, rng, clip), src(W, H, rng, RECT{0, 0, W, H});
                Surface before = dest.surface;
                uint32_t pattern = rng() & 0xFFFFFF;
                HBRUSH brush = CreateSolidBrush(plat::colorref_of(pattern));
                HGDIOBJ old = SelectObject(dest.dc, brush);
                const int y = 0, height = H, srcX = 5, srcY = 0;
                ASSERT_TRUE(BitBlt(dest.dc, x, y, width, height, src.dc, srcX, srcY, DWORD(code) << 16));
                SelectObject(dest.dc, old);
                DeleteObject(brush);
                for (int py = 0; py < H; ++py) {
                    for (int px = 0; px < W; ++px) {
                        bool inBlock = px >= x && px < x + width && py >= y && py < y + height;
                        bool inClip = px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom;
                        uint32_t d = before.at(px, py);
                        uint32_t want = d;
                        if (inBlock && inClip)
                            want = truth_table(code, pattern, src.surface.at(px - x + srcX, py - y + srcY), d);
                        ASSERT_EQ(dest.surface.at(px, py), want)
                            << "operation 0x" << std::hex << int(code) << std::dec << ", width " << width << " at x "
                            << x << ": pixel (" << px << ", " << py << ")";
                    }
                }
            }
        }
    }
}

TEST_F(PerfBlit, ABlockCopiedOntoItselfOverlappingReadsThePixelsBeforeTheCopy)
{
    std::mt19937 rng(5);
    constexpr int W = 30, H = 6;
    for (int shift : {-5, -1, 1, 4}) {
        Canvas canvas(W, H, rng, RECT{0, 0, W, H});
        Surface before = canvas.surface;
        ASSERT_TRUE(BitBlt(canvas.dc, 8 + shift, 1, 13, 4, canvas.dc, 8, 1, 0x00990066));
        for (int py = 1; py < 5; ++py)
            for (int px = 8 + shift; px < 21 + shift; ++px)
                ASSERT_EQ(canvas.surface.at(px, py), ~(before.at(px - shift, py) ^ before.at(px, py)) & 0xFFFFFFu)
                    << "shift " << shift << ": pixel (" << px << ", " << py << ")";
    }
}

TEST_F(PerfBlit, FillsCoverExactlyTheirRectangleCutToTheClip)
{
    constexpr int W = 37, H = 7;
    const RECT clip{2, 1, W - 3, H};
    struct Case {
        RECT rect;
    } cases[] = {{{0, 0, W, H}}, {{3, 2, 4, 3}}, {{5, 1, 22, 6}}, {{-10, -10, 100, 3}}, {{20, 3, 20, 6}}};
    std::mt19937 rng(3);
    for (const Case &c : cases) {
        Canvas canvas(W, H, rng, clip);
        Surface before = canvas.surface;
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        ASSERT_EQ(FillRect(canvas.dc, &c.rect, brush), 1);
        DeleteObject(brush);
        RECT r = plat::intersect(c.rect, clip);
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                bool in = px >= r.left && px < r.right && py >= r.top && py < r.bottom;
                ASSERT_EQ(canvas.surface.at(px, py), in ? 0x010203u : before.at(px, py))
                    << "rectangle (" << c.rect.left << ", " << c.rect.top << ")-(" << c.rect.right << ", "
                    << c.rect.bottom << "): pixel (" << px << ", " << py << ")";
            }
    }
}

} // namespace

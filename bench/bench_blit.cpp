/*
 * DESCRIPTION: Benchmark of the layer's block transfer: BitBlt of guard-sized
 * (28 x 21, 32 x 32) and jewel-sized (13 x 17) bitmaps onto a 500 x 260 window
 * surface, with the plain copy and with the invertible operation a tick draws
 * every guard with twice, against memcpy of the same blocks row by row.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/internal/gdi.h"
#include "platform/internal/resource.h"
#include "platform/internal/surface.h"

namespace {

constexpr int kWindowW = 500, kWindowH = 260;

/* Places across the play field, some of them cut by its edges, so the timings
   include clipping and are not one cache-hot spot. */
constexpr POINT kPlaces[] = {{10, 10}, {250, 100}, {480, 30}, {-8, 200}, {120, 240}, {400, 150}, {60, 90}, {300, 5}};

void add_sprite(const std::string &name, int w, int h)
{
    for (const auto &b : plat::res::table().bitmaps)
        if (b.name == name) return;
    std::mt19937 rng(unsigned(w * 100 + h));
    plat::res::Bitmap b;
    b.name = name;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = 4;
    for (int i = 0; i < 16; ++i) b.palette.push_back(rng() & 0xFFFFFF);
    for (int i = 0; i < w * h; ++i) b.indices.push_back(uint8_t(rng() % 16));
    plat::res::table().bitmaps.push_back(std::move(b));
}

void bitblt(benchmark::State &state, int w, int h, DWORD rop)
{
    std::string name = "BENCH" + std::to_string(w) + "X" + std::to_string(h);
    add_sprite(name, w, h);
    plat::Surface window(kWindowW, kWindowH, 0x00FF00);
    HDC screen = plat::gdi::create_window_dc(&window, 0, 0, RECT{0, 0, kWindowW, kWindowH});
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP sprite = LoadBitmap(nullptr, name.c_str());
    HGDIOBJ saved = SelectObject(mem, sprite);
    size_t i = 0;
    for (auto _ : state) {
        const POINT &at = kPlaces[i++ % std::size(kPlaces)];
        BitBlt(screen, at.x, at.y, w, h, mem, 0, 0, rop);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    SelectObject(mem, saved);
    DeleteObject(sprite);
    DeleteDC(mem);
    plat::gdi::release_window_dc(screen);
}

/* The yardstick: the same block copied row by row with memcpy, clipped to the
   window the same way. */
void memcpy_blit(benchmark::State &state, int w, int h)
{
    std::vector<uint32_t> window(size_t(kWindowW) * kWindowH, 0x00FF00);
    std::vector<uint32_t> sprite(size_t(w) * size_t(h));
    std::mt19937 rng(7);
    for (uint32_t &p : sprite) p = rng() & 0xFFFFFF;
    size_t i = 0;
    for (auto _ : state) {
        const POINT &at = kPlaces[i++ % std::size(kPlaces)];
        const int x0 = std::max(0, int(at.x)), x1 = std::min(kWindowW, int(at.x) + w);
        const int y0 = std::max(0, int(at.y)), y1 = std::min(kWindowH, int(at.y) + h);
        for (int y = y0; y < y1; ++y)
            std::memcpy(&window[size_t(y) * kWindowW + size_t(x0)],
                        &sprite[size_t(y - at.y) * size_t(w) + size_t(x0 - at.x)], size_t(x1 - x0) * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_BitBlt_SrcCopy(benchmark::State &state) { bitblt(state, int(state.range(0)), int(state.range(1)), SRCCOPY); }
void BM_BitBlt_Invertible(benchmark::State &state)
{
    bitblt(state, int(state.range(0)), int(state.range(1)), 0x00990066);
}
void BM_Memcpy_Rows(benchmark::State &state) { memcpy_blit(state, int(state.range(0)), int(state.range(1))); }

/* Guard 28 x 21 (the ogre), guard 32 x 32 (the largest), jewel 13 x 17. */
#define SPRITE_SIZES Args({28, 21})->Args({32, 32})->Args({13, 17})
BENCHMARK(BM_BitBlt_SrcCopy)->SPRITE_SIZES;
BENCHMARK(BM_BitBlt_Invertible)->SPRITE_SIZES;
BENCHMARK(BM_Memcpy_Rows)->SPRITE_SIZES;

} // namespace

BENCHMARK_MAIN();

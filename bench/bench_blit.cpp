/*
 * DESCRIPTION: Benchmark of the layer's block transfer: BitBlt of guard-sized
 * (28 x 21, 32 x 32) and jewel-sized (13 x 17) bitmaps onto a 500 x 260 window
 * surface, with the plain copy and with the invertible operation a tick draws
 * every guard with twice, against SDL_BlitSurface of the same blocks between SDL
 * surfaces of the same pixel format.
 */
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <random>
#include <string>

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

void sdl_blit(benchmark::State &state, int w, int h)
{
    SDL_Surface *window = SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface *sprite = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (window == nullptr || sprite == nullptr) {
        state.SkipWithError("SDL could not make the surfaces");
        SDL_FreeSurface(window);
        SDL_FreeSurface(sprite);
        return;
    }
    std::mt19937 rng(7);
    auto *pixels = static_cast<uint32_t *>(sprite->pixels);
    for (int i = 0; i < sprite->pitch / 4 * h; ++i) pixels[i] = rng() & 0xFFFFFF;
    SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_NONE);
    size_t i = 0;
    for (auto _ : state) {
        const POINT &at = kPlaces[i++ % std::size(kPlaces)];
        SDL_Rect dest{at.x, at.y, w, h};
        SDL_BlitSurface(sprite, nullptr, window, &dest);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    SDL_FreeSurface(sprite);
    SDL_FreeSurface(window);
}

void BM_BitBlt_SrcCopy(benchmark::State &state) { bitblt(state, int(state.range(0)), int(state.range(1)), SRCCOPY); }
void BM_BitBlt_Invertible(benchmark::State &state) { bitblt(state, int(state.range(0)), int(state.range(1)), 0x00990066); }
void BM_SDL_BlitSurface(benchmark::State &state) { sdl_blit(state, int(state.range(0)), int(state.range(1))); }

/* Guard 28 x 21 (the ogre), guard 32 x 32 (the largest), jewel 13 x 17. */
#define SPRITE_SIZES Args({28, 21})->Args({32, 32})->Args({13, 17})
BENCHMARK(BM_BitBlt_SrcCopy)->SPRITE_SIZES;
BENCHMARK(BM_BitBlt_Invertible)->SPRITE_SIZES;
BENCHMARK(BM_SDL_BlitSurface)->SPRITE_SIZES;

} // namespace

BENCHMARK_MAIN();

/*
 * DESCRIPTION: The release figures of the running program against SDL doing the
 * same copies: one timer tick at level 12 (22 guards: erase, move, draw, contact
 * test) against 44 SDL_BlitSurface calls of the guard's size, and a full repaint
 * of each scene (levels 0, 2, ... 12) against SDL_FillRect of the client area
 * plus the bitmap copies that repaint makes (scene pictures, status strip,
 * jewels, guards off and on). tools/run-benchmarks.sh prints the ratios.
 */
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "game/gemlift.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "platform/internal/instance.h"

#include "bench_support.h"
#include "platform/internal/resource.h"

namespace {

constexpr int kClientW = 500, kClientH = 260;
constexpr int kStripIconWidth = 20; /* pixels per level in the status strip */

using bench::inside_program;

/* Sets the game at the start of a level as the level advance leaves it (new
   guards in every slot, the level's jewels) and paints it. The thief stands
   disarmed inside the field, so every tick runs the whole contact test without
   costing a man. */
void enter_level(HWND main, short lvl)
{
    DrawGuards(main);
    level = lvl;
    for (GUARD &g : guard) g.x = -1;
    InitGuards(main, level);
    InitJewels(main, level);
    InvalidateRect(main, nullptr, TRUE);
    UpdateWindow(main);
    player.x = 240;
    player.y = 100;
    playing = 0;
}

/* ------------------------------------------------------------------------ */
/* What a repaint copies, as the game has it at a level                      */
/* ------------------------------------------------------------------------ */

struct Copy {
    int w, h, x, y;
};

struct Layout {
    std::vector<Copy> copies; /* in the repaint's order */
    int guards = 0;
    int guardW = 0, guardH = 0;
};

/* The scene pictures each painter copies, by scene: the stars of scene 0 (ten
   at places drawn anew each time), the sphinx, the water's 16 tiles, the cave,
   the castle, the skyline; the rainbow copies none. */
std::vector<Copy> scene_copies(short scene, int w, int h)
{
    std::vector<Copy> out;
    switch (scene) {
    case 0: {
        std::mt19937 rng(5);
        for (int n = 0; n < 10; ++n) out.push_back({w, h, int(rng() % (kClientW - 10)), int(rng() % 82)});
        break;
    }
    case 1: out.push_back({w, h, 300, 45}); break;
    case 2:
        for (int c = 0; c <= 6; ++c) {
            out.push_back({w, h, c * w, 0});
            out.push_back({w, h, c * w, h});
            if (c == 0 || c == 6) out.push_back({w, h, c * w, 2 * h});
        }
        break;
    case 3: out.push_back({w, h, 0, 0}); break;
    case 4: out.push_back({w, h, 300, 0}); break;
    case 5: out.push_back({w, h, 0, 0}); break;
    default: break;
    }
    return out;
}

const Layout &layout_of(short lvl)
{
    static std::map<short, Layout> cache;
    auto it = cache.find(lvl);
    if (it != cache.end()) return it->second;
    Layout l;
    inside_program([&](HWND main) {
        enter_level(main, lvl);
        std::vector<Copy> guards;
        for (int i = 0; i < guardCount; ++i)
            guards.push_back({int(guardBitmap.bmWidth), int(guardBitmap.bmHeight), guard[i].x, guard[i].y});
        l.guards = guardCount;
        l.guardW = guardBitmap.bmWidth;
        l.guardH = guardBitmap.bmHeight;
        l.copies = guards; /* guards off */
        for (const Copy &c : scene_copies(short(lvl / 2), bkgndBitmap.bmWidth, bkgndBitmap.bmHeight))
            l.copies.push_back(c);
        for (int k = 1; k <= lvl + 1; ++k)
            l.copies.push_back({kStripIconWidth * k, int(samBitmap.bmHeight), 90, kClientH - 32 + 7});
        for (int i = 0; i < (lvl + 2) * 2; ++i)
            if (jewel[i].present)
                l.copies.push_back({int(rockBitmap.bmWidth), int(rockBitmap.bmHeight), jewel[i].x, jewel[i].y});
        l.copies.insert(l.copies.end(), guards.begin(), guards.end()); /* guards on */
    });
    return cache.emplace(lvl, std::move(l)).first->second;
}

/* ------------------------------------------------------------------------ */
/* SDL doing the same copies                                                */
/* ------------------------------------------------------------------------ */

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

/* The layer's pixels: 32 bits, 0x00RRGGBB. */
SurfacePtr make_surface(int w, int h, unsigned seed)
{
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888), SDL_FreeSurface);
    if (s) {
        std::mt19937 rng(seed);
        auto *pixels = static_cast<uint32_t *>(s->pixels);
        for (int i = 0; i < s->pitch / 4 * h; ++i) pixels[i] = rng() & 0xFFFFFF;
        SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_NONE);
    }
    return s;
}

/* One source surface per size, made before the timing. */
class Sources {
public:
    SDL_Surface *of(int w, int h)
    {
        auto key = std::make_pair(w, h);
        auto it = surfaces_.find(key);
        if (it == surfaces_.end()) it = surfaces_.emplace(key, make_surface(w, h, unsigned(w * 1000 + h))).first;
        return it->second.get();
    }

private:
    std::map<std::pair<int, int>, SurfacePtr> surfaces_;
};

void run_copies(benchmark::State &state, const std::vector<Copy> &copies, bool fillFirst)
{
    SurfacePtr target = make_surface(kClientW, kClientH, 1);
    Sources sources;
    std::vector<std::pair<SDL_Surface *, Copy>> plan;
    for (const Copy &c : copies) plan.emplace_back(sources.of(c.w, c.h), c);
    if (!target) {
        state.SkipWithError("SDL could not make the surfaces");
        return;
    }
    const Uint32 white = SDL_MapRGB(target->format, 255, 255, 255);
    for (auto _ : state) {
        if (fillFirst) SDL_FillRect(target.get(), nullptr, white);
        for (auto &[source, c] : plan) {
            SDL_Rect at{c.x, c.y, c.w, c.h};
            SDL_BlitSurface(source, nullptr, target.get(), &at);
        }
        benchmark::ClobberMemory();
    }
    state.counters["copies"] = double(copies.size());
}

/* ------------------------------------------------------------------------ */
/* The timer tick at level 12                                               */
/* ------------------------------------------------------------------------ */

void BM_Tick_Game(benchmark::State &state)
{
    inside_program([&](HWND main) {
        enter_level(main, 12);
        state.counters["guards"] = guardCount;
        state.counters["guard_w"] = guardBitmap.bmWidth;
        state.counters["guard_h"] = guardBitmap.bmHeight;
        for (auto _ : state) SendMessage(main, WM_TIMER, 0, 0);
    });
}
BENCHMARK(BM_Tick_Game)->Unit(benchmark::kMicrosecond);

/* 22 guards of 11 x 18, each copied twice (off and on) at its place. */
void BM_Tick_Sdl(benchmark::State &state)
{
    std::vector<Copy> copies;
    std::mt19937 rng(12);
    for (int i = 0; i < 22; ++i) {
        Copy c{11, 18, int(rng() % (kClientW - 20) + 10), int(rng() % (kClientH - 32 - 20) + 10)};
        copies.push_back(c);
        copies.push_back(c);
    }
    run_copies(state, copies, false);
}
BENCHMARK(BM_Tick_Sdl)->Unit(benchmark::kMicrosecond);

/* ------------------------------------------------------------------------ */
/* A full repaint of each scene                                             */
/* ------------------------------------------------------------------------ */

void BM_Repaint_Game(benchmark::State &state)
{
    const short lvl = short(state.range(0));
    inside_program([&](HWND main) {
        enter_level(main, lvl);
        for (auto _ : state) {
            InvalidateRect(main, nullptr, TRUE);
            UpdateWindow(main);
        }
    });
}
BENCHMARK(BM_Repaint_Game)->DenseRange(0, 12, 2)->Unit(benchmark::kMicrosecond);

void BM_Repaint_Sdl(benchmark::State &state)
{
    run_copies(state, layout_of(short(state.range(0))).copies, true);
}
BENCHMARK(BM_Repaint_Sdl)->DenseRange(0, 12, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

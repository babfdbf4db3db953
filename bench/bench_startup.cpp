/*
 * DESCRIPTION: Benchmarks of the SDL backend on a real X display (DISPLAY; an
 * Xvfb will do): opening the display and showing the main window's first
 * picture, and opening and closing a box as every dialog does.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/backend/sdl/sdl_backend.h"

namespace {

using plat::Backend;
using plat::Event;
using plat::NativeId;
using plat::NativeWindowDesc;
using plat::Surface;

bool have_display(benchmark::State &state)
{
    if (std::getenv("DISPLAY")) return true;
    state.SkipWithError("needs an X display: run under Xvfb with DISPLAY set");
    return false;
}

NativeWindowDesc main_desc()
{
    NativeWindowDesc desc;
    desc.title = "Gemlift";
    desc.x = 60;
    desc.y = 30;
    desc.width = 500;
    desc.height = 280;
    return desc;
}

/* Runs the backend's loop until nothing is left to do right now. */
void settle(Backend &b)
{
    Event e;
    while (b.wait_event(b.now_us(), e)) {}
}

void BM_OpenDisplayAndShowMainWindow(benchmark::State &state)
{
    if (!have_display(state)) return;
    const Surface picture(500, 280, 0xC0C0C0);
    for (auto _ : state) {
        std::string error;
        auto b = plat::sdl::try_create_backend(error);
        if (!b) {
            state.SkipWithError(error.c_str());
            return;
        }
        const NativeId id = b->create_window(main_desc());
        b->show_window(id, true);
        const RECT whole{0, 0, picture.width, picture.height};
        b->present(id, picture, std::span<const RECT>(&whole, 1));
        settle(*b);
    }
}
BENCHMARK(BM_OpenDisplayAndShowMainWindow)->Unit(benchmark::kMillisecond);

void BM_OpenAndCloseABox(benchmark::State &state)
{
    if (!have_display(state)) return;
    std::string error;
    auto b = plat::sdl::try_create_backend(error);
    if (!b) {
        state.SkipWithError(error.c_str());
        return;
    }
    const NativeId owner = b->create_window(main_desc());
    b->show_window(owner, true);
    for (auto _ : state) {
        NativeWindowDesc desc;
        desc.title = "Options";
        desc.x = 120;
        desc.y = 90;
        desc.width = 300;
        desc.height = 200;
        desc.decorated = false;
        desc.owner = owner;
        const NativeId box = b->create_window(desc);
        b->show_window(box, true);
        b->destroy_window(box);
        settle(*b);
    }
}
BENCHMARK(BM_OpenAndCloseABox)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

/*
 * DESCRIPTION: Benchmarks of the running program on the headless backend: a full
 * repaint of the main window (scene, status bar, jewels, guards) and one timer
 * tick (erase, move, draw, contact test), measured inside the program's own
 * message loop.
 */
#include <benchmark/benchmark.h>

#include <functional>

#include "game/gemlift.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "platform/internal/instance.h"

namespace {

/* Starts the program and runs body once its loop first waits; then ends it. */
void inside_program(const std::function<void(HWND)> &body)
{
    plat::headless::Options options;
    options.modulePath = "/nonexistent-gemlift-bench/gemlift";
    options.calendarSeconds = 1234;
    plat::headless::install(options);
    bool done = false;
    plat::headless::set_idle_hook([&](uint64_t) {
        if (!done) {
            done = true;
            body(plat::headless::main_window());
        }
        return false;
    });
    try {
        char empty[1] = {0};
        WinMain(plat::program_instance(), nullptr, empty, SW_SHOWNORMAL);
    } catch (const plat::headless::ScriptEnded &) {
    }
    plat::headless::set_idle_hook(nullptr);
}

void BM_FullRepaint(benchmark::State &state)
{
    inside_program([&](HWND main) {
        for (auto _ : state) {
            InvalidateRect(main, nullptr, TRUE);
            UpdateWindow(main);
        }
    });
}
BENCHMARK(BM_FullRepaint);

void BM_TimerTick(benchmark::State &state)
{
    inside_program([&](HWND main) {
        for (auto _ : state) SendMessage(main, WM_TIMER, 0, 0);
    });
}
BENCHMARK(BM_TimerTick);

} // namespace

BENCHMARK_MAIN();

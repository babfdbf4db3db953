/*
 * DESCRIPTION: Benchmarks of the running program on the headless backend: a full
 * repaint of the main window (scene, status bar, jewels, guards) and one timer
 * tick (erase, move, draw, contact test), measured inside the program's own
 * message loop.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace {

using bench::inside_program;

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

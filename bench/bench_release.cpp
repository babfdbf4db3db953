/*
 * DESCRIPTION: The release figures of the running program against a plain
 * yardstick: one timer tick at level 12 (22 guards: erase, move, draw, contact
 * test) and a full repaint of each scene (levels 0, 2, ... 12), each against
 * plain memset and memcpy doing the same fills and copies, and a plain
 * exclusive or where the operation reads what it writes (the invertible blits,
 * SRCINVERT). The yardstick is recorded from the program itself (the layer
 * notes every fill and copy it makes while a log is set) and replayed row by
 * row into buffers of the same sizes: what is left over is everything else the
 * program and the layer do (messages, handles, regions, shapes, text).
 * Beside them the frame floor: one memcpy of the main window's whole picture,
 * the least any repaint costs. tools/run-benchmarks.sh runs the repetitions of
 * all of them interleaved in random order and prints the ratios.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <tuple>
#include <vector>

#include "game/gemlift.h"
#include "platform/api.h"
#include "platform/internal/instance.h"
#include "platform/internal/paint.h"
#include "platform/testing/headless.h"

#include "bench_support.h"
#include "tests/support/level_start.h"

namespace {

using bench::inside_program;
using gametest::enter_level;
using plat::paint::PixelWork;

void repaint(HWND main)
{
    InvalidateRect(main, nullptr, TRUE);
    UpdateWindow(main);
}

void tick(HWND main) { SendMessage(main, WM_TIMER, 0, 0); }

/* ------------------------------------------------------------------------ */
/* The yardstick: the same fills and copies, plainly                        */
/* ------------------------------------------------------------------------ */

/* The fills and copies of one call of work at a level, as the layer noted them. */
std::vector<PixelWork> recorded(short lvl, void (*work)(HWND))
{
    std::vector<PixelWork> log;
    inside_program([&](HWND main) {
        enter_level(main, lvl);
        work(main); /* once before, so the recorded call is one of many alike */
        plat::paint::pixelWorkLog = &log;
        work(main);
        plat::paint::pixelWorkLog = nullptr;
    });
    return log;
}

/* The recorded work replayed: each fill a wmemset (memset of 32-bit pixels) and
   each copy a memcpy, row by row, between buffers of the surfaces' sizes; one
   that reads its destination (SRCINVERT, PATINVERT) an exclusive or into it. */
class Yardstick {
public:
    explicit Yardstick(const std::vector<PixelWork> &log)
    {
        for (const PixelWork &w : log) {
            Step s;
            s.rows = w.area.bottom - w.area.top;
            s.n = size_t(w.area.right - w.area.left);
            s.stride = size_t(w.toWidth);
            s.to = buffer(w.to, w.toWidth, w.toHeight) + size_t(w.area.top) * s.stride + size_t(w.area.left);
            if (w.from != nullptr) {
                s.fromStride = size_t(w.fromWidth);
                s.from = buffer(w.from, w.fromWidth, w.fromHeight) + size_t(w.fromY) * s.fromStride + size_t(w.fromX);
                ++copies_;
            } else {
                ++fills_;
            }
            if (w.readsTo) ++reads_;
            s.color = w.color;
            s.readsTo = w.readsTo;
            steps_.push_back(s);
        }
    }
    void run() const
    {
        for (const Step &s : steps_) {
            uint32_t *to = s.to;
            if (s.from == nullptr && s.readsTo) {
                for (int r = 0; r < s.rows; ++r, to += s.stride)
                    for (size_t i = 0; i < s.n; ++i) to[i] ^= s.color;
            } else if (s.from == nullptr) {
                for (int r = 0; r < s.rows; ++r, to += s.stride)
                    std::wmemset(reinterpret_cast<wchar_t *>(to), wchar_t(s.color), s.n);
            } else if (s.readsTo) {
                const uint32_t *from = s.from;
                for (int r = 0; r < s.rows; ++r, to += s.stride, from += s.fromStride)
                    for (size_t i = 0; i < s.n; ++i) to[i] ^= from[i];
            } else {
                const uint32_t *from = s.from;
                for (int r = 0; r < s.rows; ++r, to += s.stride, from += s.fromStride)
                    std::memcpy(to, from, s.n * sizeof(uint32_t));
            }
        }
    }
    int fills() const { return fills_; }
    int copies() const { return copies_; }
    int reads() const { return reads_; }

private:
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wmemset fills 32-bit pixels");
    struct Step {
        uint32_t *to = nullptr;
        const uint32_t *from = nullptr;
        size_t stride = 0, fromStride = 0, n = 0;
        int rows = 0;
        uint32_t color = 0;
        bool readsTo = false;
    };
    uint32_t *buffer(const void *surface, int w, int h)
    {
        std::vector<uint32_t> &b = buffers_[std::make_tuple(surface, w, h)];
        if (b.empty()) b.assign(size_t(w) * size_t(h), 0x00808080u);
        return b.data();
    }
    std::map<std::tuple<const void *, int, int>, std::vector<uint32_t>> buffers_;
    std::vector<Step> steps_;
    int fills_ = 0, copies_ = 0, reads_ = 0;
};

void run_yardstick(benchmark::State &state, const std::vector<PixelWork> &log)
{
    Yardstick y(log);
    for (auto _ : state) {
        y.run();
        benchmark::ClobberMemory();
    }
    state.counters["fills"] = y.fills();
    state.counters["copies"] = y.copies();
    state.counters["reading"] = y.reads();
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
        for (auto _ : state) tick(main);
    });
}
BENCHMARK(BM_Tick_Game)->Unit(benchmark::kMicrosecond);

void BM_Tick_Yardstick(benchmark::State &state) { run_yardstick(state, recorded(12, tick)); }
BENCHMARK(BM_Tick_Yardstick)->Unit(benchmark::kMicrosecond);

/* ------------------------------------------------------------------------ */
/* A full repaint of each scene                                             */
/* ------------------------------------------------------------------------ */

void BM_Repaint_Game(benchmark::State &state)
{
    const short lvl = short(state.range(0));
    inside_program([&](HWND main) {
        enter_level(main, lvl);
        for (auto _ : state) repaint(main);
    });
}
BENCHMARK(BM_Repaint_Game)->DenseRange(0, 12, 2)->Unit(benchmark::kMicrosecond);

void BM_Repaint_Yardstick(benchmark::State &state) { run_yardstick(state, recorded(short(state.range(0)), repaint)); }
BENCHMARK(BM_Repaint_Yardstick)->DenseRange(0, 12, 2)->Unit(benchmark::kMicrosecond);

/* ------------------------------------------------------------------------ */
/* The frame floor: one memcpy of the main window's picture                 */
/* ------------------------------------------------------------------------ */

/* The least a repaint can cost: every pixel of the main window's surface
   written once, by one memcpy from a picture made beforehand. */
void BM_Frame_Memcpy(benchmark::State &state)
{
    size_t pixels = 0;
    inside_program([&](HWND main) {
        const plat::Surface s = plat::inspect::surface_pixels(main);
        pixels = size_t(s.width) * size_t(s.height);
        state.counters["width"] = s.width;
        state.counters["height"] = s.height;
    });
    std::vector<uint32_t> from(pixels, 0x00808080u), to(pixels, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame_Memcpy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

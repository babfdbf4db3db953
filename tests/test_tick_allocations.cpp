/*
 * DESCRIPTION: The running game's timer tick allocates nothing: the real program
 * on the headless backend, its message loop left to run tick after tick, with
 * every operator new of the process counted (this program replaces them) while
 * the ticks after a warm-up run. A count, not a timing: an allocation is a fault
 * here whatever it costs, since the tick runs 18 times a second for hours.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "test_game_harness.h"
#include "tests/support/level_start.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void *allocate(std::size_t n)
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void *allocate_aligned(std::size_t n, std::align_val_t a)
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = std::size_t(a);
    if (void *p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return allocate(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void *operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void *operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using gametest::enter_level;
using gametest::RunningGame;

struct Case {
    const char *what;
    short level;
    bool keepPresented; /* the backend keeps what it was shown, as the harness checks do */
    bool screenMode;    /* one picture of the screen, as in fullscreen */
};

TEST(TickAllocations, ATimerTickAndItsPresentAllocateNothing)
{
    constexpr int kWarmUp = 40, kTicks = 400;
    const Case cases[] = {
        {"level 0, as the game starts (three guards)", 0, false, false},
        {"level 12 (22 guards)", 12, false, false},
        {"level 12, the backend keeping what it was shown", 12, true, false},
        {"level 12, one picture of the screen", 12, true, true},
    };
    for (const Case &c : cases) {
        RunningGame game;
        plat::headless::keep_presented(c.keepPresented);
        if (c.screenMode) plat::headless::set_screen_mode(true, RECT{0, 0, 800, 600});
        enter_level(game.window(), c.level);
        int ticks = 0;
        const long presentsBefore = plat::headless::present_count();
        allocations = 0;
        /* Each wait of the loop runs the clock on to the next tick; the ticks
           after the warm-up are counted, the warm-up having grown what grows once. */
        plat::headless::set_idle_hook([&](uint64_t deadline) {
            if (deadline == UINT64_MAX) return false;
            plat::headless::set_now_us(deadline);
            ++ticks;
            counting = ticks > kWarmUp && ticks <= kWarmUp + kTicks;
            return ticks <= kWarmUp + kTicks;
        });
        try {
            MSG msg;
            while (GetMessage(&msg, nullptr, 0, 0)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        } catch (const plat::headless::ScriptEnded &) {}
        counting = false;
        plat::headless::set_idle_hook(nullptr);
        ASSERT_EQ(ticks, kWarmUp + kTicks + 1) << c.what << ": the loop stopped early";
        EXPECT_GT(plat::headless::present_count() - presentsBefore, kTicks) << c.what << ": the guards were not shown";
        EXPECT_EQ(allocations.load(), 0) << c.what << ": allocations in " << kTicks << " ticks";
    }
}

} // namespace

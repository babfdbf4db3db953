/*
 * DESCRIPTION: A running game inside a test process, for the game's and the
 * scene's tests: the real WinMain on the headless backend, stopped in its message
 * loop as soon as it would wait, so a test can call the game's routines on the
 * live main window and read its pixels.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/gemlift.h"
#include "platform/program.h"
#include "platform/testing/headless.h"
#include "support/generator.h"
#include "support/replay_run.h"

namespace gametest {

using testgen::Generator;

/* Slots and handles left by an earlier run in this process name objects of a
   layer that has been reset since; the program never sees that, so empty them. */
inline void forget_handles()
{
    hGuard = hOldGuard = hRock = hOldRock = hSam = hOldSam = hBkgnd = hOldBkgnd = nullptr;
    hGuardDC = hRockDC = hSamDC = hBkgndDC = nullptr;
    guardBitmap = rockBitmap = samBitmap = bkgndBitmap = BITMAP{};
    hEraseBrush = nullptr;
    background = playground = nullptr;
    hWnd = nullptr;
    player = POINT{0, 0};
}

/* Starts the program with a settings file (empty: none) and a calendar clock, and
   returns once its loop would wait for the first time: the window is shown and
   painted, level 0 is set up. */
class RunningGame {
public:
    explicit RunningGame(const std::string &ini = "[Gemlift]\nLevelWait=0\n", int64_t clock = 1234,
                         plat::headless::IdleHook startHook = nullptr)
    {
        if (!ini.empty()) dir_.write("TOVARIN.INI", ini);
        forget_handles();
        plat::headless::Options o;
        o.modulePath = dir_.path() + "/gemlift";
        o.calendarSeconds = clock;
        o.keepPresented = true; /* the picture checks (platform/testing/checks.h) compare what was shown */
        plat::headless::install(o);
        /* The hook answers the boxes of the start-up and stops the program's loop
           by returning false once nothing is left to do. */
        if (!startHook) startHook = [](uint64_t) { return false; };
        plat::headless::set_idle_hook(startHook);
        try {
            plat::run_program();
        } catch (const plat::headless::ScriptEnded &) {}
    }
    ~RunningGame() { plat::headless::set_idle_hook(nullptr); }
    RunningGame(const RunningGame &) = delete;
    RunningGame &operator=(const RunningGame &) = delete;

    HWND window() const { return hWnd; }
    const std::string &dir() const { return dir_.path(); }

    /* The whole client area repainted now, with the generator at seed so that the
       stars of the first scene land in the same places every time. */
    void repaint(uint16_t seed) const
    {
        GameSrand(seed);
        InvalidateRect(hWnd, nullptr, TRUE);
        UpdateWindow(hWnd);
    }
    plat::Surface pixels() const { return plat::headless::client_pixels(hWnd); }

private:
    testreplay::ProgramDir dir_;
};

inline uint32_t pixel(const plat::Surface &s, int x, int y) { return s.at(x, y); }
inline uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

/* The first differing pixel of two frames within a rectangle, for failure messages. */
inline std::string first_difference(const plat::Surface &a, const plat::Surface &b, RECT r)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                char buf[96];
                snprintf(buf, sizeof buf, "(%d, %d): %06X vs %06X", x, y, a.at(x, y), b.at(x, y));
                return buf;
            }
    return "";
}

} // namespace gametest

/*
 * DESCRIPTION: The fixture of the dialog tests (test_dialog.cpp, the manager's
 * behaviour; test_dialog_look.cpp, its pixels): a fresh layer on the headless
 * backend, a main window of the test's own for the boxes to open over, and a
 * script of steps that the idle hook runs one at a time, each when the box's
 * modal loop has nothing left to do. When the script runs out the loop ends
 * with ScriptEnded, so a box left open fails its test instead of waiting.
 * Before each step the pictures are checked (platform/testing/checks.h): every box
 * shows its state, and the backend was shown what the windows hold.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/api.h"
#include "platform/internal/instance.h"
#include "platform/testing/checks.h"
#include "platform/testing/headless.h"

namespace dialogtest {

namespace hl = plat::headless;

/* Public: the tests' tables of cases drive it through a reference. */
class BoxFixture : public ::testing::Test {
public:
    /* A fresh layer and the main window: class className with proc and a stock
       brush, at (60, 30), 500 x 300. */
    void open_main(const char *className, WNDPROC proc, int stockBrush)
    {
        hl::Options options;
        options.keepPresented = true; /* for the picture checks */
        hl::install(options);
        steps.clear();
        stepsTaken = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = plat::program_instance();
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(stockBrush));
        wc.lpszClassName = className;
        RegisterClass(&wc);
        main = CreateWindow(className, "Test", WS_OVERLAPPED, 60, 30, 500, 300, nullptr, nullptr,
                            plat::program_instance(), nullptr);
        ShowWindow(main, SW_SHOW);
        UpdateWindow(main);
        hl::set_idle_hook([this](uint64_t deadline) { return next_step(deadline); });
    }
    void TearDown() override { hl::set_idle_hook(nullptr); }

    /* Steps run one at a time, each when the box's loop has nothing left to do. */
    void then(std::function<void()> step)
    {
        steps.push_back([step](uint64_t) { step(); });
    }
    void key(int vk, unsigned mods = 0)
    {
        then([vk, mods] { hl::key(vk, mods); });
    }
    void type(const std::string &text)
    {
        then([text] { hl::type_text(text); });
    }
    /* Lets the clock run to the next due timer, times times. */
    void let_time_pass(int times)
    {
        for (int i = 0; i < times; ++i)
            steps.push_back([](uint64_t deadline) {
                if (deadline != UINT64_MAX) hl::set_now_us(deadline);
            });
    }

    /* The open box: the topmost top-level window. */
    static HWND box()
    {
        auto list = hl::windows();
        return list.empty() ? nullptr : list.front().hwnd;
    }

    HWND main = nullptr;
    std::deque<std::function<void(uint64_t)>> steps;
    int stepsTaken = 0;

private:
    bool next_step(uint64_t deadline)
    {
        /* Whatever the last step did has settled: the boxes show their state,
           and the backend was shown what the windows hold. */
        if (std::string wrong = plat::checks::pictures(); !wrong.empty())
            ADD_FAILURE() << "after step " << stepsTaken << ": " << wrong;
        if (steps.empty()) return false;
        ++stepsTaken;
        auto step = std::move(steps.front());
        steps.pop_front();
        step(deadline);
        return true;
    }
};

} // namespace dialogtest

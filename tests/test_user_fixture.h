/*
 * DESCRIPTION: A small world for the window manager's tests: the headless backend,
 * a test window class whose procedure records every message, a menu and an
 * accelerator table of the tests' own, and a pump that runs the message loop
 * until it would sleep with nothing due.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/internal/backend.h"
#include "platform/internal/instance.h"
#include "platform/internal/resource.h"
#include "platform/testing/checks.h"
#include "platform/testing/headless.h"

namespace usertest {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Seen> &seen()
{
    static std::vector<Seen> s;
    return s;
}

inline LRESULT CALLBACK RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen().push_back(Seen{hwnd, message, wParam, lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

/* The messages of one kind that a window received, in order. */
inline std::vector<Seen> of(UINT message, HWND hwnd = nullptr)
{
    std::vector<Seen> out;
    for (const Seen &s : seen())
        if (s.message == message && (hwnd == nullptr || s.hwnd == hwnd)) out.push_back(s);
    return out;
}

inline std::vector<UINT> input_messages(HWND hwnd = nullptr)
{
    std::vector<UINT> out;
    for (const Seen &s : seen())
        if (hwnd != nullptr && s.hwnd != hwnd) continue;
        else if (s.message == WM_MOUSEMOVE || s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONUP ||
                 s.message == WM_KEYDOWN || s.message == WM_KEYUP || s.message == WM_SYSKEYDOWN ||
                 s.message == WM_SYSKEYUP || s.message == WM_CHAR || s.message == WM_SYSCHAR)
            out.push_back(s.message);
    return out;
}

constexpr UINT kNew = 110, kPause = 120, kOptions = 130, kScores = 140, kExit = 190;
constexpr UINT kStory = 210, kInstr = 220, kHints = 230, kAbout = 240;

class UserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::headless::Options options;
        options.keepPresented = true; /* so a test can check the pictures (platform/testing/checks.h) */
        plat::headless::install(options);
        seen().clear();
        auto &table = plat::res::table();
        if (plat::res::find_menu("UserTestMenu") == nullptr) {
            using Item = plat::res::MenuItem;
            Item game{"&Game", 0, false, {}};
            game.popup = {
                Item{"&New...\tF2", 110, false, {}},  Item{"&Pause\tF3", 120, false, {}},   Item{"", 0, true, {}},
                Item{"&Options...", 130, false, {}},  Item{"High &Scores", 140, false, {}}, Item{"", 0, true, {}},
                Item{"&Exit\tAlt-F4", 190, false, {}}};
            Item help{"&Help", 0, false, {}};
            help.popup = {Item{"Our &Story", 210, false, {}}, Item{"&Instructions", 220, false, {}},
                          Item{"&Hints", 230, false, {}}, Item{"", 0, true, {}}, Item{"&About...", 240, false, {}}};
            table.menus.push_back(plat::res::Menu{"USERTESTMENU", {game, help}});
            table.accels.push_back(plat::res::AccelTable{
                "USERTESTMENU", {plat::res::Accel{VK_F2, 110, FVIRTKEY}, plat::res::Accel{VK_F3, 120, FVIRTKEY}}});
        }
        WNDCLASS wc{};
        wc.lpfnWndProc = RecordProc;
        wc.hInstance = plat::program_instance();
        wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        wc.lpszMenuName = "UserTestMenu";
        wc.lpszClassName = "UserTestMain";
        ASSERT_NE(RegisterClass(&wc), 0);
        WNDCLASS child{};
        child.lpfnWndProc = RecordProc;
        child.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
        child.lpszClassName = "UserTestChild";
        ASSERT_NE(RegisterClass(&child), 0);
        WNDCLASS box{};
        box.lpfnWndProc = RecordProc;
        box.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        box.lpszClassName = "UserTestBox";
        ASSERT_NE(RegisterClass(&box), 0);
        accel = LoadAccelerators(plat::program_instance(), "UserTestMenu");
    }

    void TearDown() override { plat::headless::set_idle_hook(nullptr); }

    HWND make_main()
    {
        HWND w = CreateWindow("UserTestMain", "Test", WS_SYSMENU | WS_MINIMIZEBOX, 60, 30, 500, 300, nullptr, nullptr,
                              plat::program_instance(), nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        UpdateWindow(w);
        mainWnd = w;
        return w;
    }

    HWND make_child(HWND parent, int id, RECT r, DWORD extra = 0)
    {
        return CreateWindow("UserTestChild", "child", WS_CHILD | WS_VISIBLE | extra, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, parent, HMENU(uintptr_t(id)), plat::program_instance(), nullptr);
    }

    /* Runs the loop (accelerators first, as the program's loop does) until it would
       sleep; with advanceTo, the clock moves on to each due timer until then. */
    void pump(uint64_t advanceTo = 0)
    {
        plat::headless::set_idle_hook([advanceTo](uint64_t deadline) {
            if (deadline <= advanceTo) {
                if (deadline > plat::headless::now_us()) plat::headless::set_now_us(deadline);
                return true;
            }
            if (advanceTo > plat::headless::now_us()) {
                plat::headless::set_now_us(advanceTo);
                return true;
            }
            return false;
        });
        try {
            MSG msg;
            for (int n = 0; GetMessage(&msg, nullptr, 0, 0); ++n) {
                /* A message that keeps coming (a paint never validated) would
                   keep the loop from ever waiting. */
                if (n == kMaxMessages) {
                    ADD_FAILURE() << "the loop never waited: " << kMaxMessages << " messages, the last " << msg.message
                                  << " for " << msg.hwnd;
                    break;
                }
                if (accel != nullptr && mainWnd != nullptr && TranslateAccelerator(mainWnd, accel, &msg)) continue;
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            quit = true;
        } catch (const plat::headless::ScriptEnded &) {}
        plat::headless::set_idle_hook(nullptr);
        /* The loop waited with nothing to do: what the windows hold was shown. */
        if (std::string wrong = plat::checks::pictures(); !wrong.empty()) ADD_FAILURE() << wrong;
    }

    /* The commands the window was sent, in order. */
    std::vector<UINT> commands(HWND hwnd)
    {
        std::vector<UINT> out;
        for (const Seen &s : of(WM_COMMAND, hwnd)) out.push_back(UINT(s.wParam));
        return out;
    }

    static constexpr int kMaxMessages = 100000;
    HACCEL accel = nullptr;
    HWND mainWnd = nullptr;
    bool quit = false;
};

} // namespace usertest

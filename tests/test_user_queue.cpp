/*
 * DESCRIPTION: The message queue on the virtual clock: the order in which
 * GetMessage hands messages out, the timers' pace on the 54.925 ms tick with at
 * most one pending per timer, mouse-move coalescing, input to disabled windows,
 * focus from the desktop, accelerators and Alt+F4.
 */
#include "test_user_fixture.h"

#include "platform/internal/wm.h"

using namespace usertest;

namespace {

// In microseconds, the unit of the virtual clock. Tick boundaries are the whole multiples of this
// value.
constexpr uint64_t kTick = 54925;

/* Takes one message without blocking; false if the loop would have slept. */
bool take(MSG &msg)
{
    bool slept = false;
    // The hook runs when GetMessage finds nothing to hand out. Returning false ends the script
    // instead of moving the clock on, so take() never makes a later timer due by waiting.
    plat::headless::set_idle_hook([&slept](uint64_t) {
        slept = true;
        return false;
    });
    // The exception is the way out of GetMessage once the hook has refused to wait; here it only
    // means an empty queue.
    try {
        GetMessage(&msg, nullptr, 0, 0);
    } catch (const plat::headless::ScriptEnded &) {}
    // The hook refers to the local variable slept, so it must be gone before this function
    // returns.
    plat::headless::set_idle_hook(nullptr);
    // The result of GetMessage itself is not looked at: a WM_QUIT would count as a message taken.
    return !slept;
}

} // namespace

TEST_F(UserTest, PostedComeBeforeInputBeforePaintBeforeTimers)
{
    HWND w = make_main();
    pump();
    // The four sources are made ready in the reverse of the order expected, so a queue that simply
    // handed messages out as they arrived would fail.
    SetTimer(w, 7, 5, nullptr);
    // Moves the clock to the first boundary, which makes the timer due before anything is taken.
    plat::headless::set_now_us(kTick);
    InvalidateRect(w, nullptr, TRUE);
    plat::headless::mouse_move(w, 10, 10);
    PostMessage(w, WM_USER + 1, 0, 0);

    std::vector<UINT> order;
    MSG msg;
    while (take(msg)) {
        order.push_back(msg.message);
        // Dispatching matters for the paint: until the window procedure validates the area,
        // WM_PAINT is generated again and would keep the timer from its turn. The limit below
        // turns such an endless loop into a failure.
        DispatchMessage(&msg);
        ASSERT_LT(order.size(), 100u) << "the queue never ran dry; the last message " << msg.message;
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
}

// All times but requestMs are absolute microseconds on the virtual clock, not distances from the
// moment the timer was set.
struct TimerCase {
    const char *name;
    UINT requestMs;
    uint64_t setAtUs;
    uint64_t firstUs, secondUs;
};

TEST_F(UserTest, TimersFireOnTheTickBoundaries)
{
    // The period is the request rounded up to whole ticks: 54 ms fits in one, 55 ms needs two,
    // 3000 ms is 54.6 and so 55. The first firing is the first boundary at or after set time plus
    // request: 1000000 + 3000000 is 72.8 ticks, so tick 73, and the second follows 55 later at
    // 128.
    const TimerCase cases[] = {
        {"the game's 5 ms timer", 5, 0, kTick, 2 * kTick},
        {"5 ms set between ticks", 5, 60000, 2 * kTick, 3 * kTick},
        {"a box's 3000 ms timer", 3000, 0, 55 * kTick, 110 * kTick},
        {"3000 ms set late", 3000, 1000000, 73 * kTick, 128 * kTick},
        {"55 ms is two ticks", 55, 0, 2 * kTick, 4 * kTick},
        {"exactly one tick", 54, 0, kTick, 2 * kTick},
    };
    for (const TimerCase &c : cases) {
        SetUp();
        HWND w = make_main();
        pump();
        seen().clear();
        plat::headless::set_now_us(c.setAtUs);
        SetTimer(w, 1, c.requestMs, nullptr);
        // A missing timer reads as 0, which no case expects, so it fails the comparison instead of
        // throwing.
        EXPECT_EQ(plat::headless::timer_due_us(w, 1).value_or(0), c.firstUs) << c.name;
        std::vector<uint64_t> firedAt;
        plat::headless::set_idle_hook(nullptr);
        /* Without a hook the clock jumps to each deadline by itself. */
        MSG msg;
        // Other messages may come between the ticks, so the loop counts firings, not messages. The
        // limit on n stops the test if the timer never fires.
        for (int n = 0; firedAt.size() < 2 && GetMessage(&msg, nullptr, 0, 0); ++n) {
            ASSERT_LT(n, 1000) << c.name << ": the timer fired " << firedAt.size() << " times in 1000 messages";
            // The time is read before the dispatch, at the moment GetMessage hands the tick out.
            if (msg.message == WM_TIMER) firedAt.push_back(plat::headless::now_us());
            DispatchMessage(&msg);
        }
        EXPECT_EQ(firedAt, (std::vector<uint64_t>{c.firstUs, c.secondUs})) << c.name;
        TearDown();
    }
}

TEST_F(UserTest, ALateProgramGetsOneTickAndNoCatchingUp)
{
    HWND w = make_main();
    pump();
    SetTimer(w, 0, 5, nullptr);
    // Ten boundaries have passed with nobody taking messages, and they collapse into one WM_TIMER.
    plat::headless::set_now_us(10 * kTick + 100);
    seen().clear();
    pump();
    EXPECT_EQ(of(WM_TIMER, w).size(), 1u);
    // The next deadline is counted from the present, not from the first missed one: at 10 ticks
    // and 100 microseconds, that is boundary 11.
    EXPECT_EQ(plat::headless::timer_due_us(w, 0).value_or(0), 11 * kTick);
}

TEST_F(UserTest, SettingATimerAgainRestartsIt)
{
    HWND w = make_main();
    SetTimer(w, 3, 5, nullptr);
    plat::headless::set_now_us(3 * kTick + 10);
    // The old timer is already due here, and the second call with the same id replaces its
    // deadline. From 164785, plus 200000, gives 364785, or 6.64 ticks, so the first firing is at
    // boundary 7.
    SetTimer(w, 3, 200, nullptr); /* four ticks, first at or after +200 ms */
    EXPECT_EQ(plat::headless::timer_due_us(w, 3).value_or(0), 7 * kTick);
}

TEST_F(UserTest, KillTimerRemovesATickAlreadyDue)
{
    HWND w = make_main();
    pump();
    SetTimer(w, 0, 5, nullptr);
    plat::headless::set_now_us(5 * kTick);
    // Succeeds because the timer exists; the second call finds nothing and says so. The tick that
    // was due must go with the timer, or the program would get a WM_TIMER for an id it has given
    // up.
    EXPECT_TRUE(KillTimer(w, 0));
    EXPECT_FALSE(KillTimer(w, 0));
    seen().clear();
    pump();
    EXPECT_TRUE(of(WM_TIMER).empty());
    EXPECT_FALSE(plat::headless::timer_due_us(w, 0).has_value());
}

TEST_F(UserTest, ATimerProcedureGetsTheTickInsteadOfTheWindow)
{
    // Static because a lambda used as a timer procedure cannot capture. The separate assignment
    // resets it when the test is run more than once in a process.
    static int calls = 0;
    calls = 0;
    HWND w = make_main();
    pump();
    // Only calls carrying this timer's id are counted, so a wrong id shows up as a low count.
    SetTimer(w, 4, 5, [](HWND, UINT, UINT id, DWORD) { calls += id == 4; });
    seen().clear();
    pump(3 * kTick);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(of(WM_TIMER).empty());
}

TEST_F(UserTest, MouseMovesWaitingTogetherComeAsOne)
{
    HWND w = make_main();
    pump();
    seen().clear();
    plat::headless::mouse_move(w, 10, 10);
    plat::headless::mouse_move(w, 20, 30);
    plat::headless::mouse_move(w, 40, 50);
    pump();
    std::vector<Seen> moves = of(WM_MOUSEMOVE, w);
    ASSERT_EQ(moves.size(), 1u);
    // The merged move carries the last position, not the first.
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(40, 50));

    /* A click between moves keeps its place: the move before it is not lost. */
    seen().clear();
    // Moves merge only with neighbours: (9, 10) and (11, 12) become one, but (5, 6) stays apart
    // because the click stands between. Merging across a click would make the program see the
    // button pressed at a place the cursor had not yet reached.
    plat::headless::mouse_move(w, 5, 6);
    plat::headless::click(w, 7, 8);
    plat::headless::mouse_move(w, 9, 10);
    plat::headless::mouse_move(w, 11, 12);
    pump();
    EXPECT_EQ(input_messages(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE}));
    ASSERT_FALSE(of(WM_MOUSEMOVE).empty());
    EXPECT_EQ(of(WM_MOUSEMOVE).back().lParam, MAKELPARAM(11, 12));
}

TEST_F(UserTest, MovesOverTheMenuBarReachNobody)
{
    HWND w = make_main();
    pump();
    seen().clear();
    plat::headless::mouse_move(w, 100, -5); /* the menu bar, above the client area */
    pump();
    EXPECT_TRUE(of(WM_MOUSEMOVE).empty());
    EXPECT_EQ(plat::headless::cursor_name(), "arrow");
}

TEST_F(UserTest, DisabledWindowsGetNoInput)
{
    HWND w = make_main();
    HWND c = make_child(w, 5, RECT{100, 100, 200, 150});
    pump();

    // The window that is disabled and the one that must hear nothing differ in the second case:
    // the child is enabled itself, yet its parent's state shuts it out.
    struct Case {
        const char *name;
        HWND disable;
        HWND target;
        int x, y;
    } cases[] = {
        {"disabled main window", w, w, 20, 20},
        {"child of a disabled window", w, c, 120, 120},
        {"disabled child", c, c, 120, 120},
    };
    for (const Case &k : cases) {
        EnableWindow(k.disable, FALSE);
        seen().clear();
        // The coordinates are those of the main window in every case; (120, 120) falls inside the
        // child at (100, 100).
        plat::headless::mouse_move(w, k.x, k.y);
        plat::headless::click(w, k.x, k.y);
        // Tries to put the focus on the target, so that the key would reach it if a disabled
        // window could take the focus.
        SetFocus(k.target);
        plat::headless::key('A', 0);
        pump();
        EXPECT_TRUE(input_messages(k.target).empty()) << k.name;
        // The cases share their windows, so each must undo its change before the next one starts.
        EnableWindow(k.disable, TRUE);
    }
    /* Enabled again, the same input arrives. */
    seen().clear();
    plat::headless::click(w, 120, 120);
    pump();
    EXPECT_EQ(of(WM_LBUTTONDOWN, c).size(), 1u);
    // The child gets its own coordinates: 120 - 100 = 20 both ways.
    EXPECT_EQ(of(WM_LBUTTONDOWN, c)[0].lParam, MAKELPARAM(20, 20));
}

TEST_F(UserTest, TheClassCursorComesBeforeEachMoveAndTheProgramMayChangeIt)
{
    plat::res::Cursor cur;
    cur.name = "USERTESTCUR";
    // The resource is stored in capitals and loaded in small letters, so the lookup must ignore
    // case. The name reported later is the one given to LoadCursor.
    plat::res::table().cursors.push_back(cur);
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // Runs after the class cursor was set for this move, so the program's choice has the last
        // word for that move only.
        if (m == WM_MOUSEMOVE && LOWORD(lp) > 100) SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return DefWindowProc(h, m, wp, lp);
    };
    wc.hCursor = LoadCursor(plat::program_instance(), "usertestcur");
    wc.lpszClassName = "UserTestCursor";
    ASSERT_NE(wc.hCursor, nullptr);
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND w = CreateWindow("usertestCURSOR", "c", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    pump();
    plat::headless::mouse_move(w, 50, 50);
    pump();
    EXPECT_EQ(plat::headless::cursor_name(), "usertestcur");
    plat::headless::mouse_move(w, 150, 50);
    pump();
    EXPECT_EQ(plat::headless::cursor_name(), "wait");
    // Back in the left part the procedure sets nothing. The wait cursor would stay if the class
    // cursor were not set anew before the move.
    plat::headless::mouse_move(w, 60, 50);
    pump();
    EXPECT_EQ(plat::headless::cursor_name(), "usertestcur");
}

TEST_F(UserTest, TheDesktopsFocusReachesTheWindowThatHadIt)
{
    HWND w = make_main();
    HWND c = make_child(w, 5, RECT{10, 10, 50, 30});
    pump();
    SetFocus(c);
    seen().clear();
    plat::headless::desktop_focus(false);
    pump();
    ASSERT_EQ(of(WM_KILLFOCUS).size(), 1u);
    // The child that held the focus is told, not its top-level window, and it is remembered for
    // the return.
    EXPECT_EQ(of(WM_KILLFOCUS)[0].hwnd, c);
    EXPECT_EQ(GetFocus(), nullptr);
    plat::headless::desktop_focus(true);
    pump();
    ASSERT_EQ(of(WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(of(WM_SETFOCUS)[0].hwnd, c);
    EXPECT_EQ(GetFocus(), c);
}

TEST_F(UserTest, FocusMovesWithKillFocusBeforeSetFocus)
{
    HWND w = make_main();
    HWND a = make_child(w, 1, RECT{0, 0, 10, 10});
    HWND b = make_child(w, 2, RECT{20, 0, 30, 10});
    EXPECT_EQ(GetFocus(), w); /* showing the main window gave it the focus */
    SetFocus(a);
    seen().clear();
    EXPECT_EQ(SetFocus(b), a);
    // SetFocus sends both messages before it returns, so they are here without a pump.
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].message, UINT(WM_KILLFOCUS));
    EXPECT_EQ(seen()[0].hwnd, a);
    // The wParam of WM_KILLFOCUS names the window gaining the focus, that of WM_SETFOCUS the one
    // losing it.
    EXPECT_EQ(plat::wm::window_from_param(seen()[0].wParam), b);
    EXPECT_EQ(seen()[1].message, UINT(WM_SETFOCUS));
    EXPECT_EQ(seen()[1].hwnd, b);
    EXPECT_EQ(plat::wm::window_from_param(seen()[1].wParam), a);
}

TEST_F(UserTest, AcceleratorsSendTheirCommandsForTheExactKeys)
{
    struct Case {
        const char *name;
        int vk;
        unsigned mods;
        std::vector<UINT> commands;
    } cases[] = {
        {"F2", VK_F2, 0, {kNew}},
        {"F3", VK_F3, 0, {kPause}},
        {"Shift+F2 is not F2", VK_F2, plat::kModShift, {}},
        {"Ctrl+F3 is not F3", VK_F3, plat::kModCtrl, {}},
        {"Alt+F2 is not F2", VK_F2, plat::kModAlt, {}},
        {"F4 has no entry", VK_F4, 0, {}},
    };
    HWND w = make_main();
    pump();
    // One window serves all the cases, since none of these keys closes it; clearing the log keeps
    // them apart.
    for (const Case &c : cases) {
        seen().clear();
        plat::headless::key(c.vk, c.mods);
        pump();
        EXPECT_EQ(commands(w), c.commands) << c.name;
        // A key that matches an accelerator is used up by it. For the other rows nothing is
        // asserted, as those keys may go on to the window.
        if (!c.commands.empty()) {
            EXPECT_TRUE(of(WM_KEYDOWN).empty()) << c.name << ": the key went on as well";
        }
    }
}

TEST_F(UserTest, AltF4ClosesTheWindow)
{
    HWND w = make_main();
    pump();
    seen().clear();
    plat::headless::key(VK_F4, plat::kModAlt);
    pump();
    // The handle is only compared with those in the log here, so it still works after the window
    // is gone.
    EXPECT_EQ(of(WM_CLOSE, w).size(), 1u);
    EXPECT_EQ(of(WM_DESTROY, w).size(), 1u);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(plat::headless::windows().empty());
}

TEST_F(UserTest, CharactersComeFromTypingAndTranslateMessage)
{
    HWND w = make_main();
    pump();
    seen().clear();
    plat::headless::type_text("aB");
    // Return is sent as a key, so its '\r' must come from TranslateMessage, and in its place after
    // the typed letters.
    plat::headless::key(VK_RETURN, 0);
    pump();
    std::vector<WPARAM> chars;
    for (const Seen &s : of(WM_CHAR, w)) chars.push_back(s.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'B', '\r'}));
}

TEST_F(UserTest, PostQuitMessageEndsTheLoopWithItsCode)
{
    make_main();
    PostQuitMessage(3);
    MSG msg;
    // GetMessage returns zero for WM_QUIT but still fills in the message, whose wParam is the exit
    // code.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

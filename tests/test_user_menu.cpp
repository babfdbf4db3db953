/*
 * DESCRIPTION: The main window's menu bar: keyboard paths (Alt, F10, arrows,
 * Enter, mnemonics, Esc) and mouse paths to WM_COMMAND, what the window hears
 * while the menu is open, and that an open pop-up leaves the program's pixels alone.
 */
#include "test_user_fixture.h"

#include "platform/internal/wm.h"

using namespace usertest;

namespace {

// One keystroke of a script: a virtual-key code and the plat::kMod bits held with it. The key and
// click tables below are plain data, so a new path through the menu needs only a new row.
struct Press {
    int vk;
    unsigned mods;
};
constexpr Press Alt{VK_MENU, 0}, F10{VK_F10, 0}, Down{VK_DOWN, 0}, Up{VK_UP, 0}, Left{VK_LEFT, 0}, Right{VK_RIGHT, 0},
    Enter{VK_RETURN, 0}, Esc{VK_ESCAPE, 0};
// The letter itself serves as the virtual-key code. That holds for capitals only: 'S' is the code
// of the S key, while a lowercase 's' would be some other key's code.
constexpr Press key(char c) { return Press{c, 0}; }
constexpr Press alt(char c) { return Press{c, plat::kModAlt}; }

/* Title spans of the test menu: "Game" first, "Help" after it. Rows of the pop-up
   start at client y 0 (the pop-up's top edge lies on the bar's line), 18 each,
   separators 8. */
constexpr int kBarY = -10;
// Client coordinates of the main window. The bar lies above the client area, hence the negative
// kBarY, which falls in the middle of its 20 pixels.
constexpr int kGameX = 20;
constexpr int kHelpX = 70;
// The vertical middle of an 18-pixel row. Separators count as rows of their own: Exit is row 6
// with two separators above it, so 18 * 4 + 8 * 2 + 9 = 97.
int row_y(int row, int separatorsAbove) { return 18 * (row - separatorsAbove) + 8 * separatorsAbove + 9; }

} // namespace

TEST_F(UserTest, TheMenuByKeyboardSendsTheChosenCommand)
{
    struct Case {
        const char *name;
        std::vector<Press> keys;
        std::vector<UINT> commands;
    } cases[] = {
        {"F10, Down, Enter: the first item", {F10, Down, Enter}, {kNew}},
        {"Alt alone selects the bar", {Alt, Down, Enter}, {kNew}},
        {"Down moves to the next item", {F10, Down, Down, Enter}, {kPause}},
        {"Down skips a separator", {F10, Down, Down, Down, Enter}, {kOptions}},
        {"Up from the first wraps to the last", {F10, Down, Up, Enter}, {kExit}},
        {"Right moves to the next title", {Alt, Right, Down, Enter}, {kStory}},
        {"Left from the first wraps to the last", {F10, Left, Enter, Enter}, {kStory}},
        {"Right in an open pop-up opens the next", {F10, Down, Right, Down, Enter}, {kInstr}},
        {"Alt+letter opens that pop-up", {alt('H'), Enter}, {kStory}},
        {"a mnemonic chooses its item", {alt('G'), key('S')}, {kScores}},
        {"a title's mnemonic on the bar", {F10, key('H'), key('A')}, {kAbout}},
        {"Esc closes the pop-up, then the bar", {alt('G'), Esc, Esc, Enter}, {}},
        {"Esc in the bar leaves the menu", {F10, Esc, Down, Enter}, {}},
        {"Alt again leaves the menu", {F10, Alt, Enter}, {}},
    };
    // Each case runs in a fresh fixture. The framework calls SetUp and TearDown around the whole
    // test as well, so both must bear being called twice in a row.
    for (const Case &c : cases) {
        SetUp();
        HWND w = make_main();
        pump();
        // Creating and showing the window has its own messages; clearing here leaves only what the
        // keys cause.
        seen().clear();
        // The whole script is sent before the one pump, so later keys must be read in the menu
        // state the earlier ones left.
        for (const Press &p : c.keys) plat::headless::key(p.vk, p.mods);
        pump();
        EXPECT_EQ(commands(w), c.commands) << c.name;
        TearDown();
    }
}

TEST_F(UserTest, KeysUsedByTheMenuDoNotReachTheWindow)
{
    HWND w = make_main();
    pump();
    seen().clear();
    // F10 selects the bar, the first Down opens Game, the next two keys move down and back up. The
    // pop-up is still open when the log is read.
    for (Press p : {F10, Down, Down, Up}) plat::headless::key(p.vk, p.mods);
    pump();
    EXPECT_TRUE(of(WM_KEYDOWN, w).empty());
    // One Esc closes the pop-up, the second leaves the bar. With only one, Q would still be a menu
    // key.
    plat::headless::key(VK_ESCAPE, 0);
    plat::headless::key(VK_ESCAPE, 0);
    plat::headless::key('Q', 0);
    pump();
    /* Out of the menu, keys are the window's again. */
    ASSERT_EQ(of(WM_KEYDOWN, w).size(), 1u);
    // The log was not cleared since the menu opened, so this single entry also shows that neither
    // Esc was passed on.
    EXPECT_EQ(of(WM_KEYDOWN, w)[0].wParam, WPARAM('Q'));
}

TEST_F(UserTest, TheMenuByMouseSendsTheClickedCommand)
{
    // The separator row traces as row_y(2, 0) - 5 = 40, the middle of the 8 pixels from 36 to 44.
    // In the last two rows the second click closes the pop-up unseen by the window, and only the
    // third, at client (30, 9), arrives there: one window click, not two.
    struct Case {
        const char *name;
        std::vector<POINT> clicks;
        std::vector<UINT> commands;
        size_t windowClicks; /* clicks that reached the window after the menu closed */
    } cases[] = {
        {"Game, New", {{kGameX, kBarY}, {30, row_y(0, 0)}}, {kNew}, 0},
        {"Game, Pause", {{kGameX, kBarY}, {30, row_y(1, 0)}}, {kPause}, 0},
        {"Game, Exit below two separators", {{kGameX, kBarY}, {30, row_y(6, 2)}}, {kExit}, 0},
        {"Help, About", {{kHelpX, kBarY}, {kHelpX, row_y(4, 1)}}, {kAbout}, 0},
        {"another title switches pop-ups", {{kGameX, kBarY}, {kHelpX, kBarY}, {kHelpX, row_y(0, 0)}}, {kStory}, 0},
        {"a separator chooses nothing", {{kGameX, kBarY}, {30, row_y(2, 0) - 5}}, {}, 0},
        {"the open title again closes it", {{kGameX, kBarY}, {kGameX, kBarY}, {30, row_y(0, 0)}}, {}, 1},
        {"a click elsewhere closes it, and is eaten", {{kGameX, kBarY}, {400, 200}, {30, row_y(0, 0)}}, {}, 1},
    };
    for (const Case &c : cases) {
        SetUp();
        HWND w = make_main();
        pump();
        seen().clear();
        for (const POINT &p : c.clicks) plat::headless::click(w, p.x, p.y);
        pump();
        EXPECT_EQ(commands(w), c.commands) << c.name;
        // Comparing the count as well as the commands catches a click that acts on the menu and
        // also falls through to the window behind it.
        EXPECT_EQ(of(WM_LBUTTONDOWN, w).size(), c.windowClicks) << c.name;
        TearDown();
    }
}

TEST_F(UserTest, WhileTheMenuIsOpenTicksGoOnAndMovesStop)
{
    HWND w = make_main();
    pump();
    SetTimer(w, 0, 5, nullptr);
    plat::headless::click(w, kGameX, kBarY);
    pump();
    seen().clear();
    plat::headless::mouse_move(w, 300, 200);
    // The 5 ms timer comes once per tick of 54925 microseconds, so ten ticks must bring exactly
    // ten messages; fewer would mean that the open menu holds up the program's timers.
    pump(10 * 54925);
    EXPECT_EQ(of(WM_TIMER, w).size(), 10u);
    EXPECT_TRUE(of(WM_MOUSEMOVE, w).empty());
    /* Closed again, moves arrive. */
    plat::headless::key(VK_ESCAPE, 0);
    plat::headless::key(VK_ESCAPE, 0);
    plat::headless::mouse_move(w, 301, 200);
    pump();
    // Exactly one: the move made while the menu was open is dropped for good, not delivered late.
    EXPECT_EQ(of(WM_MOUSEMOVE, w).size(), 1u);
}

TEST_F(UserTest, AnOpenPopupLeavesTheProgramsPixelsAlone)
{
    HWND w = make_main();
    pump();
    // The red is drawn outside WM_PAINT and the program could not draw it again. If opening or
    // closing the pop-up invalidated the window, the repaint would erase to white and the
    // comparisons would fail.
    HDC dc = GetDC(w);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 500, 260};
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(w, dc);
    plat::Surface before = plat::headless::client_pixels(w);
    plat::headless::key('G', plat::kModAlt);
    pump();
    plat::Surface during = plat::headless::client_pixels(w);
    EXPECT_EQ(during.pixels, before.pixels);
    // A single Esc takes down the pop-up only; the bar itself is not part of the client pixels
    // compared here.
    plat::headless::key(VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(plat::headless::client_pixels(w).pixels, before.pixels);
}

TEST_F(UserTest, TheBarIsWhiteAboveABlackLineAndTheClientIs500By260)
{
    HWND w = make_main();
    pump();
    RECT client, window;
    GetClientRect(w, &client);
    GetWindowRect(w, &window);
    // The client rectangle starts at 0, 0, so right and bottom are its size. The window is 300
    // high, and caption and bar take 20 each, which leaves 260.
    EXPECT_EQ(client.right, 500);
    EXPECT_EQ(client.bottom, 260);
    EXPECT_EQ(window.left, 60);
    EXPECT_EQ(window.top, 30);
    EXPECT_EQ(window.right, 560);
    EXPECT_EQ(window.bottom, 330);
    POINT origin = plat::wm::client_origin_on_screen(w);
    EXPECT_EQ(origin.x, 60);
    EXPECT_EQ(origin.y, 70); /* the desktop's caption of 20 and the bar of 20 */
    plat::paint::Target t = plat::wm::client_target(w);
    ASSERT_NE(t.surface, nullptr);
    // The target's surface includes the bar, so its row 0 is the bar's top and row 19 the bar's
    // last line. Client y 0 is row 20 here.
    EXPECT_EQ(t.surface->at(250, 19), 0x000000u);
    EXPECT_EQ(t.surface->at(450, 5), 0xFFFFFFu);
}

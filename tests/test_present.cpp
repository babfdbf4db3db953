/*
 * DESCRIPTION: Presenting: the change lists (few rectangles, merged closest
 * first), what a game tick sends (a guard's old and new places, nothing else),
 * that what the backend was shown always equals the whole picture whatever the
 * sequence of ticks, menus, boxes and moves (each window on its own, and the
 * composed screen of Screen mode), input hit-tested in Screen mode, and the open
 * Game menu in the replay driver's screenshot of the screen, and the
 * whole-number scale every backend shows the pictures at; that the check of
 * what the backend was shown finds a pixel drawn past the change list; and that
 * the present log lists each tick's rectangles.
 */
#include "test_game_harness.h"
#include "test_play_driver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/internal/changes.h"
#include "platform/present_log.h"
#include "platform/testing/checks.h"
#include "platform/testing/inspect.h"
#include "platform/user/user_internal.h"

namespace {

using plat::ChangeList;
using plat::Surface;
namespace hl = plat::headless;
namespace in = plat::inspect;

std::string rect_text(const RECT &r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

/* ------------------------------------------------------------------------ */
/* Change lists                                                             */
/* ------------------------------------------------------------------------ */

TEST(ChangeList, RectanglesInsideOthersAddNothingCoveringOnesReplaceThemAndOverlapsJoinWhenThatSendsLess)
{
    struct Case {
        std::vector<RECT> added;
        std::vector<RECT> kept;
        const char *what;
    };
    const Case cases[] = {
        {{{0, 0, 10, 10}, {2, 2, 5, 5}}, {{0, 0, 10, 10}}, "a sprite's picture drawn where its mask was"},
        {{{2, 2, 5, 5}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}, "a fill over what was drawn"},
        {{{0, 0, 4, 4}, {10, 10, 14, 14}}, {{0, 0, 4, 4}, {10, 10, 14, 14}}, "two places stay two"},
        {{{0, 0, 0, 5}, {3, 3, 3, 3}}, {}, "empty rectangles are nothing"},
        {{{100, 50, 128, 71}, {105, 53, 133, 74}}, {{100, 50, 133, 74}}, "a guard's erase and its draw a step away"},
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}, "side by side, the same height: one, no pixel more"},
        {{{0, 0, 10, 10}, {11, 0, 21, 10}}, {{0, 0, 10, 10}, {11, 0, 21, 10}}, "a column apart: the gap is not sent"},
        {{{0, 48, 100, 52}, {48, 0, 52, 100}},
         {{0, 48, 100, 52}, {48, 0, 52, 100}},
         "crossing bars: their union would send far more"},
        {{{0, 0, 10, 10}, {30, 0, 40, 10}, {8, 0, 32, 10}},
         {{0, 0, 40, 10}},
         "a union that reaches a third takes it in too"},
    };
    for (const Case &c : cases) {
        ChangeList l;
        for (const RECT &r : c.added) l.add(r);
        auto got = l.rects();
        ASSERT_EQ(got.size(), c.kept.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(rect_text(got[i]), rect_text(c.kept[i])) << c.what;
    }
}

TEST(ChangeList, PastSixteenTheClosestPairMergesAndEverythingStaysCovered)
{
    // Twenty sprites in a row, 11 pixels wide, 30 apart, and one far below: the
    // neighbours merge, the lone one far away stays alone.
    ChangeList l;
    std::vector<RECT> added;
    for (int i = 0; i < 20; ++i) added.push_back(RECT{i * 30, 0, i * 30 + 11, 14});
    added.push_back(RECT{0, 200, 11, 214});
    for (const RECT &r : added) l.add(r);
    EXPECT_LE(l.rects().size(), ChangeList::kMaxRects);
    for (const RECT &r : added) {
        bool covered = false;
        for (const RECT &k : l.rects()) covered = covered || plat::contains(k, r);
        EXPECT_TRUE(covered) << rect_text(r) << " is still presented";
    }
    bool loneKept = false;
    for (const RECT &k : l.rects()) loneKept = loneKept || rect_text(k) == rect_text(RECT{0, 200, 11, 214});
    EXPECT_TRUE(loneKept) << "the sprite far from the others is not merged with them";
    long long area = 0;
    for (const RECT &k : l.rects()) area += plat::area(k);
    EXPECT_LT(area, 2 * 600 * 14) << "merging keeps to the row, not the whole picture";
}

/* ------------------------------------------------------------------------ */
/* A running game                                                           */
/* ------------------------------------------------------------------------ */

/* Runs the program's loop until it would wait: with steps, each wait first
   moves the clock to the next deadline, that many times. */
void run_loop(int ticks)
{
    int left = ticks;
    hl::set_idle_hook([&left](uint64_t deadline) {
        if (left <= 0 || deadline == UINT64_MAX) return false;
        --left;
        hl::set_now_us(deadline);
        return true;
    });
    try {
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    } catch (const hl::ScriptEnded &) {}
    hl::set_idle_hook(nullptr);
}

/* Where the client area lies in the main window's surface: under the menu bar,
   at the surface's bottom. */
POINT client_in_surface(HWND w)
{
    RECT c;
    GetClientRect(w, &c);
    return POINT{0, in::surface_pixels(w).height - c.bottom};
}

/* The check of what the backend was shown (platform/testing/checks.h) finds a pixel
   that changed behind the change list's back, each way the backend shows the
   windows, and is content again once that pixel is presented. */
TEST(PictureCheck, APixelChangedPastTheChangeListIsFoundInWhatTheBackendWasShown)
{
    for (bool screen : {false, true}) {
        const char *how = screen ? "Screen mode" : "Windows mode";
        gametest::RunningGame game;
        RECT main = in::surface_on_screen(hWnd);
        if (screen) hl::set_screen_mode(true, RECT{main.left - 5, main.top - 5, main.right + 5, main.bottom + 5});
        run_loop(0);
        EXPECT_EQ(plat::checks::presented_matches_windows(), "") << how;
        plat::wm::Window &top = *plat::wm::get(hWnd);
        top.surface->row(100)[200] ^= 0xFFFFFF;
        std::string found = plat::checks::presented_matches_windows();
        const std::string where =
            screen ? "1 pixel differs within (205, 105)-(206, 106)" : "1 pixel differs within (200, 100)-(201, 101)";
        EXPECT_NE(found.find(where), std::string::npos) << how << ": " << found;
        EXPECT_NE(found.find(screen ? "of the screen" : "main window \"Gemlift\""), std::string::npos)
            << how << ": " << found;
        plat::wm::mark_changed(top, RECT{200, 100, 201, 101});
        run_loop(0);
        EXPECT_EQ(plat::checks::presented_matches_windows(), "") << how << ": once presented";
    }
}

TEST(PresentScale, TheScaleIsTheLargestWholeNumberAtWhichThePictureFitsTheRoom)
{
    struct Case {
        int width, height, roomW, roomH, scale;
        const char *what;
    };
    const Case cases[] = {
        {500, 280, 500, 280, 1, "the picture's own size"},
        {500, 280, 1000, 560, 2, "exactly twice"},
        {500, 280, 1499, 839, 2, "a pixel short of three in both"},
        {500, 280, 1500, 839, 2, "three wide but a row short: the height decides"},
        {500, 280, 1499, 840, 2, "three high but a column short: the width decides"},
        {500, 280, 1920, 1080, 3, "full HD"},
        {500, 280, 7680, 4320, 15, "no upper bound of its own"},
        {500, 280, 400, 300, 1, "too narrow even at one: still 1"},
        {500, 280, 0, 0, 1, "no room at all"},
        {500, 280, -20, 560, 1, "a negative room"},
        {0, 280, 1000, 560, 1, "an empty picture"},
        {500, -1, 1000, 560, 1, "a negative height"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plat::whole_scale_that_fits(c.width, c.height, c.roomW, c.roomH), c.scale)
            << c.what << ": " << c.width << "x" << c.height << " in " << c.roomW << "x" << c.roomH;
}

TEST(PresentGame, AGuardsStepPresentsOnlyWhereTheGuardsWereAndAreNowEachInOneRectangle)
{
    gametest::RunningGame game;
    hl::keep_presented(true);
    run_loop(0);
    playing = 0; // no contact, no lost man: only the guards move
    const POINT o = client_in_surface(hWnd);
    auto places = [&] {
        std::vector<RECT> p;
        for (int i = 0; i < guardCount; ++i)
            p.push_back(RECT{guard[i].x + o.x, guard[i].y + o.y, guard[i].x + o.x + guardBitmap.bmWidth,
                             guard[i].y + o.y + guardBitmap.bmHeight});
        return p;
    };
    const std::vector<RECT> was = places();
    ASSERT_GT(guardCount, 0);
    const long before = hl::present_count();
    run_loop(1);
    ASSERT_GT(hl::present_count(), before) << "the tick is presented";
    const std::vector<RECT> is = places();
    // A guard's step a few pixels away: its erase and its draw overlap, and the
    // rectangle around both sends fewer pixels than the two apart.
    std::vector<RECT> around;
    long long apart = 0;
    for (int i = 0; i < guardCount; ++i) {
        around.push_back(plat::unite(was[size_t(i)], is[size_t(i)]));
        apart += plat::area(was[size_t(i)]) + plat::area(is[size_t(i)]);
    }
    std::vector<RECT> sent = hl::last_presented(hWnd);
    ASSERT_FALSE(sent.empty());
    EXPECT_LE(sent.size(), size_t(guardCount)) << "one rectangle for each guard's erase and draw, or fewer";
    long long sentArea = 0;
    for (const RECT &r : sent) {
        sentArea += plat::area(r);
        // Every presented pixel lies around some guard's old and new place.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                bool guardPixel = false;
                for (const RECT &p : around)
                    guardPixel = guardPixel || (x >= p.left && x < p.right && y >= p.top && y < p.bottom);
                ASSERT_TRUE(guardPixel) << "pixel " << x << "," << y << " of " << rect_text(r)
                                        << " is around no guard's places";
            }
    }
    EXPECT_LT(sentArea, apart) << "fewer pixels than the guards' places sent apart";
    const long long surfaceArea = 500LL * in::surface_pixels(hWnd).height;
    EXPECT_LT(sentArea * 10, surfaceArea) << "a tick sends a small part of the window";
    EXPECT_EQ(hl::presented_pixels(hWnd).pixels, in::window_picture(hWnd).pixels)
        << "what was shown is the window's picture";
}

/* The floor of the idle figures puts the rectangles of this log again: each
   tick's line must hold exactly what that tick presented. */
TEST(PresentLog, EachTicksLineListsTheRectanglesThatTickPresented)
{
    gametest::RunningGame game;
    hl::keep_presented(true);
    run_loop(0);
    playing = 0; // only the guards move
    const std::string path = testing::TempDir() + "gemlift_present_log_test.txt";
    ASSERT_EQ(setenv("GEMLIFT_PRESENT_LOG", path.c_str(), 1), 0);
    plat::start_present_log_from_environment();
    std::vector<std::string> presented;
    for (int i = 0; i < 4; ++i) {
        run_loop(1);
        std::string rects;
        for (const RECT &r : hl::last_presented(hWnd))
            rects += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                     std::to_string(r.bottom);
        presented.push_back(rects);
    }
    plat::stop_present_log();
    unsetenv("GEMLIFT_PRESENT_LOG");
    std::ifstream in(path);
    std::vector<std::string> logged;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, us;
        words >> kind >> us;
        ASSERT_EQ(kind, "tick") << line;
        logged.push_back(line.substr(kind.size() + 1 + us.size()));
    }
    std::remove(path.c_str());
    ASSERT_EQ(logged.size(), presented.size()) << "one line a tick";
    for (size_t i = 0; i < logged.size(); ++i) {
        EXPECT_FALSE(presented[i].empty()) << "tick " << i << " presented the guards";
        EXPECT_EQ(logged[i], presented[i]) << "tick " << i;
    }
}

TEST(PresentGame, ADeviceContextAloneChangesNothingAndDrawingThroughItOnlyWhatItTouched)
{
    gametest::RunningGame game;
    run_loop(0);
    HDC dc = GetDC(hWnd);
    ReleaseDC(hWnd, dc);
    EXPECT_TRUE(in::pending_changes(hWnd).empty()) << "GetDC and ReleaseDC drew nothing";
    const long before = hl::present_count();
    run_loop(0);
    EXPECT_EQ(hl::present_count(), before) << "nothing is presented for them";

    dc = GetDC(hWnd);
    RECT r{10, 20, 30, 25};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hWnd, dc);
    const POINT o = client_in_surface(hWnd);
    std::vector<RECT> pending = in::pending_changes(hWnd);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(rect_text(pending[0]), rect_text(RECT{10 + o.x, 20 + o.y, 30 + o.x, 25 + o.y}))
        << "the filled rectangle, in the surface";
}

/* One step of a sequence a player might make. */
struct Step {
    const char *what;
    std::function<void()> act;
};

std::vector<Step> player_steps()
{
    auto key = [](int vk, unsigned mods = 0) { return [=] { hl::key(vk, mods); }; };
    return {
        {"a tick", [] {}},
        {"the thief moves", [] { hl::mouse_move(hWnd, 250, 120); }},
        {"Alt+G opens the Game menu", key('G', plat::kModAlt)},
        {"Down lights the next item", key(VK_DOWN)},
        {"Right opens the Help menu", key(VK_RIGHT)},
        {"Esc closes the pop-up", key(VK_ESCAPE)},
        {"Esc leaves the bar", key(VK_ESCAPE)},
        {"F3 opens the pause box", key(VK_F3)},
        {"the thief moves under the box", [] { hl::mouse_move(hWnd, 100, 60); }},
        {"Esc closes it", key(VK_ESCAPE)},
        {"Alt+H opens the Help menu", key('H', plat::kModAlt)},
        {"a click on the field closes it", [] { hl::click(hWnd, 300, 200); }},
        {"the thief moves on", [] { hl::mouse_move(hWnd, 30, 150); }},
    };
}

TEST(PresentGame, WhatEachWindowWasShownIsItsWholePictureAfterEveryStep)
{
    gametest::RunningGame game;
    hl::keep_presented(true);
    run_loop(0);
    for (const Step &s : player_steps()) {
        s.act();
        run_loop(1);
        for (const in::WindowInfo &w : in::windows()) {
            Surface shown = hl::presented_pixels(w.hwnd), want = in::window_picture(w.hwnd);
            ASSERT_EQ(shown.width, want.width) << s.what << ": " << w.title;
            ASSERT_EQ(shown.height, want.height) << s.what << ": " << w.title;
            for (int y = 0; y < want.height; ++y)
                for (int x = 0; x < want.width; ++x)
                    ASSERT_EQ(shown.at(x, y), want.at(x, y))
                        << "after " << s.what << ": window \"" << w.title << "\" pixel " << x << "," << y;
        }
    }
}

TEST(PresentGame, InScreenModeTheComposedScreenShownIsTheWholePictureAfterEveryStep)
{
    gametest::RunningGame game;
    hl::keep_presented(true);
    // A screen larger than the main window all round, as fullscreen gives.
    RECT main = in::surface_on_screen(hWnd);
    RECT area{main.left - 37, main.top - 23, main.right + 41, main.bottom + 29};
    hl::set_screen_mode(true, area);
    run_loop(0);
    for (const Step &s : player_steps()) {
        s.act();
        run_loop(1);
        Surface want = in::screen_pixels(area, 0x000000);
        const Surface &shown = hl::presented_screen();
        ASSERT_EQ(shown.width, want.width) << s.what;
        ASSERT_EQ(shown.height, want.height) << s.what;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                ASSERT_EQ(shown.at(x, y), want.at(x, y)) << "after " << s.what << ": screen pixel " << x << "," << y;
    }
    // After a tick only the guards' places are sent again, not the screen.
    playing = 0;
    run_loop(1);
    long long sent = 0;
    for (const RECT &r : hl::last_presented_screen()) sent += plat::area(r);
    EXPECT_LT(sent * 10, plat::area(area)) << "a tick in Screen mode sends a small part of the screen";
}

TEST(PresentGame, InScreenModeTheMouseFindsTheWindowUnderIt)
{
    gametest::RunningGame game;
    RECT main = in::surface_on_screen(hWnd);
    hl::set_screen_mode(true, RECT{main.left - 50, main.top - 50, main.right + 50, main.bottom + 50});
    run_loop(0);
    const POINT o = client_in_surface(hWnd);
    // A move over the field reaches the game as a move in its client area.
    hl::screen_mouse_move(main.left + o.x + 123, main.top + o.y + 77);
    run_loop(0);
    EXPECT_EQ(player.x, 123);
    EXPECT_EQ(player.y, 77);
    // A click on the menu bar's first title opens its pop-up, shown in the picture.
    hl::screen_click(main.left + 10, main.top + 5);
    run_loop(0);
    Surface withMenu = in::screen_pixels(main, 0);
    Surface program = in::surface_pixels(hWnd);
    EXPECT_NE(withMenu.pixels, program.pixels) << "the Game menu opened over the window";
    // Outside every window nothing happens to the game.
    hl::screen_click(main.left - 20, main.top - 20);
    run_loop(0);
    EXPECT_EQ(player.x, 123);
}

/* ------------------------------------------------------------------------ */
/* The replay driver's screenshot of the screen                             */
/* ------------------------------------------------------------------------ */

TEST(PresentScreenshot, TheScreenWithTheGameMenuOpenShowsItsItems)
{
    playtest::Player p;
    p.send("tick 2");
    p.send("key Alt+G");
    testreplay::ProgramDir scratch;
    std::string closed = scratch.path() + "/closed.png", open = scratch.path() + "/open.png";
    p.send("screenshot " + open + " screen");
    p.send("key Esc");
    p.send("key Esc");
    p.send("screenshot " + closed + " screen");
    p.state();
    playtest::Picture withMenu = playtest::read_png(open), without = playtest::read_png(closed);
    ASSERT_GT(withMenu.width, 0) << "the screenshot with the menu was written";
    ASSERT_EQ(withMenu.width, without.width);
    // The pop-up hangs from the bar's bottom line at the left: a black frame, a
    // white ground, the first item lit in the selection's dark blue, and in each
    // item row the black of its text; the picture without it has none of that.
    const int frameTop = 19, left = 0;
    int bottom = frameTop + 1;
    while (bottom < withMenu.height && withMenu.at(left, bottom) == 0x000000) ++bottom;
    ASSERT_GT(bottom - frameTop, 18 * 4) << "a frame tall enough for the Game menu's items";
    int lit = 0;
    for (int x = 1; x < 40; ++x) lit += withMenu.at(x, frameTop + 5) == 0x000080;
    EXPECT_GT(lit, 30) << "the first item is lit";
    int rowsWithText = 0, differing = 0;
    for (int top = frameTop + 1 + 18; top + 18 <= bottom; top += 18) {
        int black = 0;
        for (int y = top; y < top + 18; ++y)
            for (int x = 2; x < 60; ++x) black += withMenu.at(x, y) == 0x000000;
        rowsWithText += black > 10;
    }
    for (int y = frameTop; y < bottom; ++y)
        for (int x = 0; x < 60; ++x) differing += withMenu.at(x, y) != without.at(x, y);
    EXPECT_GE(rowsWithText, 3) << "the items' texts are in the picture";
    EXPECT_GT(differing, 1000) << "and they are not there once the menu is closed";
}

} // namespace

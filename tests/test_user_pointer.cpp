/*
 * DESCRIPTION: The pointer among the layer's windows: the window under the cursor
 * hears of it when the windows there change (a box opened, hidden, destroyed or
 * moved), never after the cursor has left; and a box dragged by its caption
 * follows the cursor while the program hears nothing of the drag.
 */
#include "test_user_fixture.h"

#include "platform/internal/wm.h"

using namespace usertest;

namespace {

/* Screen places of the fixture's windows: the main window's client area starts at
   60, 70 (desktop caption and menu bar above it); a captioned box made at 100, 100
   has its client area at 101, 120. */
constexpr POINT kBoxAt{100, 100};
constexpr POINT kBoxClient{101, 120};

std::string where(const Seen &s)
{
    return std::to_string(short(LOWORD(s.lParam))) + "," + std::to_string(short(HIWORD(s.lParam)));
}

} // namespace

class PointerTest : public UserTest {
protected:
    HWND make_box(DWORD style = WS_POPUP | WS_CAPTION)
    {
        HWND box =
            CreateWindow("UserTestBox", "Box", style, kBoxAt.x, kBoxAt.y, 200, 100, mainWnd, nullptr, nullptr, nullptr);
        ShowWindow(box, SW_SHOW);
        return box;
    }
    /* The moves a window received since the last clear, as "x,y" in its client coordinates. */
    std::vector<std::string> moves(HWND hwnd)
    {
        std::vector<std::string> out;
        for (const Seen &s : of(WM_MOUSEMOVE, hwnd)) out.push_back(where(s));
        return out;
    }
};

TEST_F(PointerTest, WhenABoxGoesTheWindowUnderTheCursorHearsWhereItIs)
{
    enum class Gone { Hidden, Destroyed };
    struct Case {
        const char *name;
        Gone how;
        POINT cursor; /* main window client coordinates, moved to while the box is open */
        bool leave;   /* the cursor left the windows before the box went */
        std::vector<std::string> mainMoves;
    };
    const Case cases[] = {
        {"a hidden box, cursor where the box was", Gone::Hidden, {100, 80}, false, {"100,80"}},
        {"a destroyed box, cursor where the box was", Gone::Destroyed, {100, 80}, false, {"100,80"}},
        {"a destroyed box, cursor elsewhere over the main window", Gone::Destroyed, {400, 240}, false, {"400,240"}},
        {"the cursor has left the windows", Gone::Destroyed, {100, 80}, true, {}},
    };
    for (const Case &c : cases) {
        SetUp();
        HWND main = make_main();
        HWND box = make_box();
        EnableWindow(main, FALSE);
        pump();
        plat::headless::mouse_move(main, c.cursor.x, c.cursor.y);
        if (c.leave) plat::headless::mouse_leave();
        pump();
        EXPECT_TRUE(moves(main).empty()) << c.name << ": a disabled window hears no move";
        seen().clear();
        EnableWindow(main, TRUE);
        if (c.how == Gone::Hidden) ShowWindow(box, SW_HIDE);
        else
            DestroyWindow(box);
        pump();
        EXPECT_EQ(moves(main), c.mainMoves) << c.name;
        seen().clear();
        pump();
        EXPECT_TRUE(moves(main).empty()) << c.name << ": once only";
    }
}

TEST_F(PointerTest, ABoxOpeningUnderTheCursorHearsOfItAndRealMovesNeedNoExtraOne)
{
    HWND main = make_main();
    pump();
    plat::headless::mouse_move(main, 150, 100); /* screen 210, 170: inside the box to come */
    pump();
    seen().clear();
    HWND box = make_box();
    pump();
    ASSERT_EQ(moves(box).size(), 1u) << "the box now under the cursor hears of it";
    EXPECT_EQ(moves(box)[0], std::to_string(210 - kBoxClient.x) + "," + std::to_string(170 - kBoxClient.y));
    EXPECT_TRUE(moves(main).empty());

    /* A real move waiting when the box goes says where the cursor is by itself. */
    seen().clear();
    DestroyWindow(box);
    plat::headless::mouse_move(main, 20, 30);
    pump();
    EXPECT_EQ(moves(main), (std::vector<std::string>{"20,30"}));
}

TEST_F(PointerTest, ABoxDraggedByItsCaptionFollowsTheCursor)
{
    struct Case {
        const char *name;
        DWORD style;
        POINT press;             /* box client coordinates (the caption lies above the client area) */
        std::vector<POINT> path; /* the cursor's way from the press, in screen pixels */
        bool follows;
        bool programHearsThePress;
    };
    const Case cases[] = {
        {"held by the caption's middle", WS_POPUP | WS_CAPTION, {100, -10}, {{10, 5}, {50, 30}}, true, false},
        {"held by the caption's left end", WS_POPUP | WS_CAPTION, {0, -19}, {{-30, -21}}, true, false},
        {"dragged past the screen's corner", WS_POPUP | WS_CAPTION, {50, -10}, {{-250, -190}}, true, false},
        {"held by the caption's last row, right end", WS_POPUP | WS_CAPTION, {197, -1}, {{3, 4}}, true, false},
        {"held by the client area", WS_POPUP | WS_CAPTION, {100, 10}, {{50, 30}}, false, true},
        {"held by the border above the caption", WS_POPUP | WS_CAPTION, {100, -20}, {{50, 30}}, false, false},
        {"a box without a caption", WS_POPUP | WS_DLGFRAME, {100, -2}, {{50, 30}}, false, false},
    };
    // In windows of their own, and composed into one picture of the screen (a
    // fullscreen window, the browser), where the layer moves the box itself.
    for (bool screen : {false, true})
        for (const Case &c : cases) {
            SetUp();
            if (screen) plat::headless::set_screen_mode(true, RECT{-300, -300, 900, 700});
            HWND main = make_main();
            HWND box = make_box(c.style);
            pump();
            RECT before;
            GetWindowRect(box, &before);
            seen().clear();
            SCOPED_TRACE(screen ? "Screen mode" : "Windows mode");
            plat::headless::mouse_button(box, c.press.x, c.press.y, true);
            pump();
            /* A desktop tells positions relative to the window where it is now. */
            auto at = [&](POINT way) {
                RECT now;
                GetWindowRect(box, &now);
                return POINT{c.press.x + way.x - (now.left - before.left), c.press.y + way.y - (now.top - before.top)};
            };
            for (size_t i = 0; i < c.path.size(); ++i) {
                POINT p = at(c.path[i]);
                plat::headless::mouse_move(box, p.x, p.y);
                pump();
                RECT now;
                GetWindowRect(box, &now);
                POINT want = c.follows ? c.path[i] : POINT{0, 0};
                EXPECT_EQ(now.left - before.left, want.x) << c.name << ", step " << i << ": moves while held";
                EXPECT_EQ(now.top - before.top, want.y) << c.name << ", step " << i;
            }
            POINT release = at(c.path.back());
            plat::headless::mouse_button(box, release.x, release.y, false);
            pump();
            RECT after;
            GetWindowRect(box, &after);
            POINT want = c.follows ? c.path.back() : POINT{0, 0};
            EXPECT_EQ(after.left - before.left, want.x) << c.name << ": where it stays";
            EXPECT_EQ(after.top - before.top, want.y) << c.name;
            EXPECT_EQ(after.right - after.left, before.right - before.left) << c.name << ": the size stays";
            EXPECT_EQ(of(WM_LBUTTONDOWN, box).size(), c.programHearsThePress ? 1u : 0u) << c.name;
            if (!c.follows) continue;
            EXPECT_TRUE(moves(box).empty()) << c.name << ": the program hears nothing of the drag";
            POINT client = plat::wm::client_origin_on_screen(box);
            EXPECT_EQ(client.x, kBoxClient.x + want.x) << c.name << ": the client area moves along";
            EXPECT_EQ(client.y, kBoxClient.y + want.y) << c.name;
            EXPECT_FALSE(of(WM_PAINT, main).empty()) << c.name << ": the main window repaints what the box uncovered";
        }
}

TEST_F(PointerTest, ABoxHeldByItsCaptionStopsFollowingWhenItCloses)
{
    HWND main = make_main();
    HWND box = make_box();
    pump();
    plat::headless::mouse_button(box, 100, -10, true);
    pump();
    DestroyWindow(box);
    plat::headless::mouse_move(main, 300, 100);
    pump();
    EXPECT_EQ(moves(main), (std::vector<std::string>{"300,100"})) << "the main window hears the cursor again";
}

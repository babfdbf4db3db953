/*
 * DESCRIPTION: Windows and their paint cycle: classes found without regard to
 * case, the order of paints (UpdateWindow at once, parents before children), the
 * erase with the class brush of only the invalid part, DCs that draw where their
 * window lies, destruction (children first, owned boxes too, focus back to the
 * owner), the frame sizes the dialog manager builds boxes with, and what a
 * window that goes away (or the desktop's expose) leaves to repaint below it.
 */
#include "test_user_fixture.h"

#include <map>
#include <string>

#include "platform/internal/wm.h"

using namespace usertest;

namespace {

// Takes client coordinates of a top-level window. Its children show up in the same picture at
// their own places.
uint32_t pixel(HWND top, int x, int y) { return plat::headless::client_pixels(top).at(x, y); }

// Draws at once through GetDC and invalidates nothing. The tests use it to lay down a colour no
// paint would produce, so that any repaint shows as a change.
void fill(HWND hwnd, RECT r, COLORREF color)
{
    HDC dc = GetDC(hwnd);
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(hwnd, dc);
}

// Pixels read back as 0xRRGGBB, while a COLORREF holds red in its low byte: RGB(255, 0, 0) is the
// number 0x0000FF, yet reads back as 0xFF0000. The two kinds must not be compared directly.
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kLightGray = 0xC0C0C0;

} // namespace

TEST_F(UserTest, ClassNamesMatchWithoutRegardToCase)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "usertestmain"; /* the fixture registered "UserTestMain" */
    // Zero means refused: the name is already taken, although it is spelled differently.
    EXPECT_EQ(RegisterClass(&wc), 0);
    HWND w = CreateWindow("USERTESTMAIN", "x", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(CreateWindow("NoSuchClass", "x", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(UserTest, UpdateWindowPaintsAtOnceAndParentsPaintBeforeChildren)
{
    // Created and shown step by step, since the test needs the window while its first paint is
    // still outstanding.
    HWND w = CreateWindow("UserTestMain", "Test", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
    HWND c = make_child(w, 1, RECT{10, 10, 60, 40});
    ShowWindow(w, SW_SHOW);
    seen().clear();
    // Sends WM_PAINT straight to this window without the queue, which is why the count below is
    // one with no pump. The child stays invalid until the queue is pumped.
    UpdateWindow(w);
    ASSERT_EQ(of(WM_PAINT).size(), 1u);
    EXPECT_EQ(of(WM_PAINT)[0].hwnd, w);
    seen().clear();
    pump();
    ASSERT_EQ(of(WM_PAINT).size(), 1u) << "the child paints from the queue";
    EXPECT_EQ(of(WM_PAINT)[0].hwnd, c);

    /* Invalidating the parent repaints the child after it; nothing paints twice. */
    seen().clear();
    // Invalidating the parent takes in the child's area too; without that the child would stay
    // erased under its parent's fresh background.
    InvalidateRect(w, nullptr, TRUE);
    pump();
    std::vector<HWND> order;
    for (const Seen &s : of(WM_PAINT)) order.push_back(s.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{w, c}));
    seen().clear();
    pump();
    // The paints above validated everything, so a second pump has nothing left to hand out.
    EXPECT_TRUE(of(WM_PAINT).empty());
}

TEST_F(UserTest, BeginPaintErasesOnlyTheInvalidPartWithTheClassBrush)
{
    HWND w = make_main();
    pump();
    fill(w, RECT{0, 0, 500, 260}, RGB(255, 0, 0));
    // Right and bottom are exclusive: (199, 79) is the last pixel erased, while x 200 and y 80
    // already lie outside. The checks below sit on both sides of these edges.
    RECT part{100, 50, 200, 80};
    InvalidateRect(w, &part, TRUE);
    pump();
    EXPECT_EQ(pixel(w, 100, 50), kWhite);
    EXPECT_EQ(pixel(w, 199, 79), kWhite);
    EXPECT_EQ(pixel(w, 200, 79), kRed);
    EXPECT_EQ(pixel(w, 99, 50), kRed);
    EXPECT_EQ(pixel(w, 150, 80), kRed);

    /* Without erase the pixels stay; the invalid area is still painted. */
    fill(w, RECT{0, 0, 500, 260}, RGB(255, 0, 0));
    seen().clear();
    // With FALSE the window still gets its WM_PAINT, but BeginPaint sends no WM_ERASEBKGND and so
    // the red survives.
    InvalidateRect(w, nullptr, FALSE);
    pump();
    EXPECT_EQ(of(WM_PAINT).size(), 1u);
    EXPECT_TRUE(of(WM_ERASEBKGND).empty());
    EXPECT_EQ(pixel(w, 150, 60), kRed);
}

TEST_F(UserTest, PaintRectIsTheUnionOfWhatWasInvalidated)
{
    // Static because the window procedure is a lambda without captures, the only kind that
    // converts to a function pointer.
    static RECT painted;
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProc(h, m, wp, lp);
        PAINTSTRUCT ps;
        // BeginPaint reports the invalid area and also validates it. A handler that skipped it
        // would be asked to paint again and again.
        BeginPaint(h, &ps);
        painted = ps.rcPaint;
        EndPaint(h, &ps);
        return 0;
    };
    wc.lpszClassName = "UserTestPaintRect";
    RegisterClass(&wc);
    HWND w = CreateWindow("UserTestPaintRect", "p", WS_OVERLAPPED, 0, 0, 300, 220, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    // Takes the first paint of the whole window out of the way, so that only the two rectangles
    // below are joined.
    pump();
    RECT a{10, 20, 30, 40}, b{50, 5, 60, 25};
    // The result is one bounding rectangle, (10, 5)-(60, 40). It also covers places in neither
    // part, such as (40, 10), so a program may be asked to paint more than was invalidated.
    InvalidateRect(w, &a, TRUE);
    InvalidateRect(w, &b, TRUE);
    pump();
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.top, 5);
    EXPECT_EQ(painted.right, 60);
    EXPECT_EQ(painted.bottom, 40);
}

TEST_F(UserTest, GetDCDrawsAnywhereInTheClientAndAChildsDCStaysInsideTheChild)
{
    HWND w = make_main();
    HWND c = make_child(w, 1, RECT{100, 100, 150, 130});
    pump();
    /* The whole client area, whatever is invalid. */
    InvalidateRect(w, nullptr, FALSE);
    // Done while a paint is outstanding: the invalid area must not clip a DC from GetDC, which
    // reaches to the last pixel at (499, 259).
    fill(w, RECT{0, 0, 500, 260}, RGB(255, 0, 0));
    EXPECT_EQ(pixel(w, 0, 0), kRed);
    EXPECT_EQ(pixel(w, 499, 259), kRed);
    // Settles the outstanding paints first; otherwise they could cover the blue that follows.
    pump();
    // The rectangle goes beyond the child on every side, so only clipping can keep the blue within
    // its 50 x 30 pixels, from (100, 100) to (149, 129).
    fill(c, RECT{-50, -50, 500, 500}, RGB(0, 0, 255));
    EXPECT_EQ(pixel(w, 100, 100), 0x0000FFu);
    EXPECT_EQ(pixel(w, 149, 129), 0x0000FFu);
    EXPECT_NE(pixel(w, 150, 129), 0x0000FFu);
    EXPECT_NE(pixel(w, 99, 100), 0x0000FFu);
    /* The menu bar is out of the program's reach. */
    plat::paint::Target t = plat::wm::client_target(w);
    // Surface rows include the bar, so row 19 is its black line, directly above the client row
    // that was filled red.
    EXPECT_EQ(t.surface->at(300, 19), 0x000000u);
}

TEST_F(UserTest, AChildShowsItsClassBrushWhenItPaints)
{
    HWND w = make_main();
    make_child(w, 1, RECT{10, 10, 40, 30});
    pump();
    EXPECT_EQ(pixel(w, 10, 10), kLightGray);
    // The last pixel inside the child; (40, 30) is the first one outside it in both directions and
    // shows the parent's white.
    EXPECT_EQ(pixel(w, 39, 29), kLightGray);
    EXPECT_EQ(pixel(w, 40, 30), kWhite);
}

TEST_F(UserTest, DestroyWindowTellsChildrenFirstAndTakesOwnedBoxesAlong)
{
    HWND w = make_main();
    // For a pop-up the parent argument names an owner. The box is not clipped to that window, but
    // it is destroyed with it.
    HWND box =
        CreateWindow("UserTestBox", "Box", WS_POPUP | WS_CAPTION, 100, 100, 200, 100, w, nullptr, nullptr, nullptr);
    HWND a = make_child(box, 1, RECT{0, 0, 10, 10});
    HWND b = make_child(box, 2, RECT{20, 0, 30, 10});
    seen().clear();
    DestroyWindow(w);
    std::vector<HWND> order;
    for (const Seen &s : of(WM_DESTROY)) order.push_back(s.hwnd);
    // Depth first: the box's children in the order they were made, then the box, then its owner. A
    // window can therefore still reach its parent while handling WM_DESTROY.
    EXPECT_EQ(order, (std::vector<HWND>{a, b, box, w}));
    for (HWND h : {w, box, a, b}) EXPECT_FALSE(IsWindow(h));
    // A handle that is already dead is refused, not destroyed twice.
    EXPECT_FALSE(DestroyWindow(w));
}

TEST_F(UserTest, ClosingABoxGivesTheFocusBackToItsOwner)
{
    HWND w = make_main();
    pump();
    HWND box =
        CreateWindow("UserTestBox", "Box", WS_POPUP | WS_CAPTION, 100, 100, 200, 100, w, nullptr, nullptr, nullptr);
    HWND ok = make_child(box, IDOK, RECT{10, 10, 60, 30});
    // The state of a modal dialog: its owner is disabled as long as the box is open.
    EnableWindow(w, FALSE);
    ShowWindow(box, SW_SHOW);
    SetFocus(ok);
    // The headless view names the top-level window that holds the focus, though the keyboard focus
    // itself is on the button inside.
    EXPECT_EQ(plat::headless::focus_window(), box);
    auto list = plat::headless::windows();
    ASSERT_EQ(list.size(), 2u);
    // The list runs from front to back, so the box comes before the main window.
    EXPECT_EQ(list[0].hwnd, box);
    EXPECT_EQ(list[0].kind, "dialog");
    EXPECT_TRUE(list[0].focus);
    EXPECT_EQ(list[0].texts, (std::vector<std::string>{"child"}));
    EXPECT_EQ(list[1].kind, "main");
    EXPECT_FALSE(list[1].enabled);
    EXPECT_FALSE(list[1].focus);

    seen().clear();
    // The owner must be enabled before the box goes. A disabled window cannot take the focus, so
    // with these two lines swapped the focus could not return to it.
    EnableWindow(w, TRUE);
    DestroyWindow(box);
    ASSERT_EQ(of(WM_SETFOCUS, w).size(), 1u);
    EXPECT_EQ(GetFocus(), w);
    // The child inside the box still hears that it loses the focus, although it is being
    // destroyed.
    EXPECT_EQ(of(WM_KILLFOCUS, ok).size(), 1u);
}

TEST_F(UserTest, DisablingTheFocusWindowTakesTheFocusAway)
{
    HWND w = make_main();
    EXPECT_EQ(GetFocus(), w);
    seen().clear();
    // The focus is dropped within the call itself; nothing is pumped before the checks.
    EnableWindow(w, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(of(WM_KILLFOCUS, w).size(), 1u);
    EXPECT_EQ(SetFocus(w), nullptr) << "a disabled window cannot take the focus";
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(UserTest, FramesGrowTheClientAreaAsCreateWindowTakesThem)
{
    struct Case {
        const char *name;
        DWORD style;
        bool menu;
        // The numbers add up from the parts: a caption of 19 under a border of 1 gives -20, the
        // same caption inside a frame of 4 gives -23, and the main window's caption and menu of 20
        // each give -40. WS_CAPTION includes the bits of WS_DLGFRAME, so the first two rows also
        // check that a caption is not taken for a dialog frame.
        RECT grown; /* of the client rectangle 0, 0, 100, 50 */
    } cases[] = {
        {"captioned box", WS_POPUP | WS_CAPTION, false, {-1, -20, 101, 51}},
        {"dialog frame", WS_POPUP | WS_DLGFRAME, false, {-4, -4, 104, 54}},
        {"modal frame with caption", WS_POPUP | WS_CAPTION | DS_MODALFRAME, false, {-4, -23, 104, 54}},
        {"bare pop-up", WS_POPUP, false, {0, 0, 100, 50}},
        {"main window with menu", WS_OVERLAPPED | WS_SYSMENU, true, {0, -40, 100, 50}},
        {"child", WS_CHILD | WS_BORDER, false, {0, 0, 100, 50}},
    };
    for (const Case &c : cases) {
        RECT r{0, 0, 100, 50};
        plat::wm::adjust_window_rect(r, c.style, c.menu);
        EXPECT_EQ(r.left, c.grown.left) << c.name;
        EXPECT_EQ(r.top, c.grown.top) << c.name;
        EXPECT_EQ(r.right, c.grown.right) << c.name;
        EXPECT_EQ(r.bottom, c.grown.bottom) << c.name;
        // A child's position is relative to its parent, so the screen checks below would not apply
        // to it.
        if (c.style & WS_CHILD) continue;
        /* The window made at that size has that client area. */
        HWND w = CreateWindow(c.menu ? "UserTestMain" : "UserTestBox", "t", c.style, 200 + r.left, 100 + r.top,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, 100) << c.name;
        EXPECT_EQ(client.bottom, 50) << c.name;
        // The window was placed so that its client area should start at (200, 100). The captioned
        // box, for example, is made at (199, 80) with 102 x 71 pixels, and taking the frame off
        // again must lead back. This holds only while CreateWindow and adjust_window_rect agree on
        // every frame.
        POINT origin = plat::wm::client_origin_on_screen(w);
        EXPECT_EQ(origin.x, 200) << c.name;
        EXPECT_EQ(origin.y, 100) << c.name;
        DestroyWindow(w);
    }
}

TEST_F(UserTest, WindowTextAndLongsReadBack)
{
    HWND w = make_main();
    HWND c = make_child(w, 42, RECT{0, 0, 10, 10}, WS_TABSTOP);
    SetWindowText(c, "Hello");
    // Room for three characters and the terminator. The text is cut to fit, and the returned
    // length does not count the terminator.
    char buf[4];
    EXPECT_EQ(GetWindowText(c, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Hel");
    EXPECT_EQ(plat::wm::text_of(c), "Hello");
    EXPECT_EQ(GetWindowLong(c, GWL_ID), 42);
    // Only WS_TABSTOP was passed in, so make_child adds the other two. The mask leaves out
    // whatever further bits the style may hold.
    EXPECT_EQ(DWORD(GetWindowLong(c, GWL_STYLE)) & (WS_CHILD | WS_VISIBLE | WS_TABSTOP),
              DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    EXPECT_EQ(GetParent(c), w);
    // A top-level window without an owner has no parent to report.
    EXPECT_EQ(GetParent(w), nullptr);
    EXPECT_EQ(plat::wm::children(w), (std::vector<HWND>{c}));
    EXPECT_EQ(plat::wm::top_level_of(c), w);
}

/* ------------------------------------------------------------------------ */
/* Uncovering                                                               */
/* ------------------------------------------------------------------------ */

namespace {

/* What each window painted: the rectangles BeginPaint gave it, and its erases. */
struct PaintLog {
    // In the client coordinates of the window that painted, one entry for each WM_PAINT.
    std::vector<RECT> paints;
    int erases = 0;
};
// One log for all windows of the class, made on first use. Looking a window up with [] adds an
// empty entry if it never painted, and the checks below rely on that to read as no paints and no
// erases.
std::map<HWND, PaintLog> &paint_log()
{
    static std::map<HWND, PaintLog> log;
    return log;
}

LRESULT CALLBACK PaintLogProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    // Only counts and then falls through to DefWindowProc, which does the erasing with the class
    // brush.
    if (m == WM_ERASEBKGND) paint_log()[h].erases++;
    if (m != WM_PAINT) return DefWindowProc(h, m, wp, lp);
    PAINTSTRUCT ps;
    // BeginPaint sends WM_ERASEBKGND back into this same procedure, so the erase count goes up
    // during this call, before the rectangle is stored.
    BeginPaint(h, &ps);
    paint_log()[h].paints.push_back(ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
}

// RECT has no comparison of its own. Turning lists into text makes them comparable and shows the
// coordinates in a failure message; an empty list reads as "none".
std::string describe(const std::vector<RECT> &rects)
{
    std::string out;
    for (const RECT &r : rects)
        out += "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
               std::to_string(r.bottom) + ") ";
    return out.empty() ? "none" : out;
}

} // namespace

/* The main window's client area lies at (60, 50) on the screen, 500 x 280; the
   boxes are bare pop-ups, their client area their whole rectangle. */
TEST_F(UserTest, AWindowThatGoesAwayInvalidatesWhatItCoveredOfTheWindowsBelow)
{
    enum class How { Hide, Destroy, Expose, HideAndExpose };
    struct Expect {
        int window; /* 0: the main window, 1 + i: box i */
        std::vector<RECT> paints;
    };
    // Boxes are given in screen coordinates, expected paints in client ones. The first box, (160,
    // 120)-(360, 220), less the origin (60, 50) is (100, 70)-(300, 170). The corner box would give
    // (-60, -50)-(140, 50) and is clipped to (0, 0)-(140, 50). For the box in between, the lower
    // box takes the overlap at screen x 200 to 300 and the main window only the rest, 300 to 400,
    // which is 240 to 340 in its client area.
    struct Case {
        const char *name;
        std::vector<RECT> boxes; /* screen rectangles, bottom first */
        int going;               /* the box that goes, -1 none */
        How how;
        std::vector<Expect> expected;
    } cases[] = {
        {"a box hidden over the middle", {{160, 120, 360, 220}}, 0, How::Hide, {{0, {{100, 70, 300, 170}}}}},
        {"a box destroyed", {{160, 120, 360, 220}}, 0, How::Destroy, {{0, {{100, 70, 300, 170}}}}},
        {"a box over the window's corner", {{0, 0, 200, 100}}, 0, How::Hide, {{0, {{0, 0, 140, 50}}}}},
        {"a box beside the window", {{600, 400, 700, 450}}, 0, How::Hide, {{0, {}}}},
        {"a box above still covers its part",
         {{160, 120, 360, 220}, {160, 120, 260, 220}},
         0,
         How::Hide,
         {{0, {{200, 70, 300, 170}}}, {2, {}}}},
        {"a box between takes what lies over it",
         {{100, 100, 300, 300}, {200, 150, 400, 250}},
         1,
         How::Destroy,
         {{0, {{240, 100, 340, 200}}}, {1, {{100, 50, 200, 150}}}}},
        {"the desktop exposes the window", {}, -1, How::Expose, {{0, {{0, 0, 500, 280}}}}},
        {"a box goes and the desktop exposes the window too",
         {{160, 120, 360, 220}},
         0,
         How::HideAndExpose,
         {{0, {{0, 0, 500, 280}}}}},
    };
    // Registered once, ahead of the loop: the cases share one fixture, and a second registration
    // under the same name would return 0.
    WNDCLASS wc{};
    wc.lpfnWndProc = PaintLogProc;
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "UserTestPaintLog";
    ASSERT_NE(RegisterClass(&wc), 0);
    for (const Case &c : cases) {
        HWND main = CreateWindow("UserTestPaintLog", "main", WS_OVERLAPPED, 60, 30, 500, 300, nullptr, nullptr, nullptr,
                                 nullptr);
        ShowWindow(main, SW_SHOW);
        // The main window goes in first and the boxes follow in order, which gives each the index
        // that Expect::window uses.
        std::vector<HWND> windows{main};
        // Each new box lies on top of those made before it, so the order of the list is the
        // stacking order.
        for (const RECT &r : c.boxes)
            windows.push_back(CreateWindow("UserTestPaintLog", "box", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                           r.right - r.left, r.bottom - r.top, main, nullptr, nullptr, nullptr));
        pump();
        // The pump above used up the first paints; from here on the log holds only what the
        // uncovering causes.
        paint_log().clear();
        // Box i is at index i + 1, behind the main window. The expose case has no box, and going
        // stays null.
        HWND going = c.going >= 0 ? windows[size_t(c.going) + 1] : nullptr;
        if (c.how == How::Hide || c.how == How::HideAndExpose) ShowWindow(going, SW_HIDE);
        if (c.how == How::Destroy) DestroyWindow(going);
        // When a box is hidden as well, both invalid areas are there before anything is pumped, so
        // they must join into a single paint of the whole client area.
        if (c.how == How::Expose || c.how == How::HideAndExpose) plat::headless::desktop_expose(main);
        pump();
        for (const Expect &e : c.expected) {
            const PaintLog &log = paint_log()[windows[size_t(e.window)]];
            EXPECT_EQ(describe(log.paints), describe(e.paints)) << c.name << ", window " << e.window;
            // One erase for the one paint expected, none where nothing was uncovered. A second
            // erase would show as flicker even with the right rectangles.
            EXPECT_EQ(log.erases, e.paints.empty() ? 0 : 1) << c.name << ", window " << e.window << ": erased";
        }
        // Checks the box that was merely hidden: it still exists, but must not be asked to paint.
        // A destroyed box has no window left to ask.
        if (going != nullptr && c.how != How::Destroy) {
            EXPECT_TRUE(paint_log()[going].paints.empty()) << c.name << ": the hidden box paints nothing";
        }
        // Takes the remaining boxes along, as they are owned by the main window, so the next case
        // starts with an empty screen.
        DestroyWindow(main);
    }
}

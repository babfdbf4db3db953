/*
 * DESCRIPTION: The two picture rules of a headless run (checks.h), read through
 * the inspection module and the headless run: each box against itself painted
 * afresh, and each window against what the headless backend kept of its
 * presents.
 *
 * Where the pictures may rightly differ, and are not compared:
 *   Boxes against their state:
 *   - A box or control with a paint still due (an invalid part whose WM_PAINT
 *     the loop has not taken yet, as between an invalidation and the next pass)
 *     shows its old state until that paint: the box is checked once it is done.
 *   - A control of the program's own class (the About box's pictures) is drawn
 *     by the program, from files that may have changed since: it keeps what it
 *     shows (box_painted_afresh).
 *   - A box that has ended is hidden until its caller destroys it: not shown.
 *   - The edit field's caret does not blink (a steady line where the focus
 *     leaves it), so it is state like any other; a blinking caret's phase would
 *     have to be left out here.
 *   - An open pop-up menu is laid over a window only when it is presented, so it
 *     is in neither picture of a box.
 *   What the backend was shown:
 *   - A window's rectangles drawn since its last present are not shown yet: the
 *     loop presents them before it runs a timer or sleeps, so a check in the
 *     middle of a pass leaves them out.
 *   - A hidden window is not shown at all; the backend keeps its last picture,
 *     and a window shown again is presented whole.
 *   - The backend shows either the windows (Windows mode) or one picture of the
 *     screen (Screen mode): only the way it shows now is compared.
 */
#include "platform/testing/checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/internal/changes.h"
#include "platform/testing/headless.h"

namespace plat::checks {

namespace {

/* Where two pictures of one size differ, outside the rectangles left out. */
struct Difference {
    long count = 0;
    RECT bounds{0, 0, 0, 0};
    POINT first{0, 0};
    uint32_t a = 0, b = 0;
};

bool inside_any(const std::vector<RECT> &rects, int x, int y)
{
    for (const RECT &r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

Difference compare(const Surface &a, const Surface &b, const std::vector<RECT> &leftOut)
{
    Difference d;
    const size_t rowBytes = size_t(a.width) * sizeof(uint32_t);
    for (int y = 0; y < a.height; ++y) {
        /* Rows alike are the rule: the pixels are looked at only in a row that differs. */
        if (std::memcmp(a.row(y), b.row(y), rowBytes) == 0) continue;
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y) || inside_any(leftOut, x, y)) continue;
            if (d.count == 0) {
                d.first = POINT{x, y};
                d.a = a.at(x, y);
                d.b = b.at(x, y);
                d.bounds = RECT{x, y, x + 1, y + 1};
            }
            d.bounds = RECT{std::min(d.bounds.left, x), std::min(d.bounds.top, y), std::max(d.bounds.right, x + 1),
                            std::max(d.bounds.bottom, y + 1)};
            ++d.count;
        }
    }
    return d;
}

std::string format(const char *fmt, long a, long b, long c, long d)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

std::string colour(uint32_t p)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(p & 0xFFFFFF));
    return buf;
}

std::string window_text(HWND hwnd)
{
    char buf[256];
    GetWindowText(hwnd, buf, sizeof buf);
    return buf;
}

/* "N pixels differ within (l, t)-(r, b), the first at (x, y)" */
std::string where(const Difference &d)
{
    return std::to_string(d.count) + (d.count == 1 ? " pixel differs" : " pixels differ") +
           format(" within (%ld, %ld)-(%ld, %ld)", d.bounds.left, d.bounds.top, d.bounds.right, d.bounds.bottom) +
           format(", the first at (%ld, %ld)", d.first.x, d.first.y, 0, 0);
}

std::string sizes(const Surface &a, const Surface &b)
{
    return format("%ld x %ld against %ld x %ld", a.width, a.height, b.width, b.height);
}

} // namespace

std::string boxes_match_their_state()
{
    std::string out;
    for (const inspect::WindowInfo &w : inspect::windows()) {
        if (!w.visible || !inspect::is_box(w.hwnd) || inspect::paint_due(w.hwnd)) continue;
        Surface shown = inspect::surface_pixels(w.hwnd);
        Surface fresh = inspect::box_painted_afresh(w.hwnd);
        std::string what = "the box \"" + w.title + "\" ";
        if (shown.width != fresh.width || shown.height != fresh.height) {
            out += what + "was painted afresh at another size: " + sizes(fresh, shown) + "\n";
            continue;
        }
        Difference d = compare(shown, fresh, {});
        if (d.count == 0) continue;
        out += what + "shows another picture than its state paints: " + where(d);
        if (HWND c = inspect::control_at(w.hwnd, d.first.x, d.first.y))
            out += " in its control " + std::to_string(GetWindowLong(c, GWL_ID)) + " \"" + window_text(c) + "\"";
        out += ": shown " + colour(d.a) + ", painted afresh " + colour(d.b) + "\n";
    }
    return out;
}

std::string presented_matches_windows()
{
    Backend *b = installed_backend();
    if (b == nullptr) return "";
    if (!headless::keeps_presented())
        return "the headless backend keeps nothing of what it was shown: the run must start with keepPresented\n";
    std::string out;
    if (b->present_mode() == PresentMode::Screen) {
        RECT area = b->screen_area();
        if (is_empty(area)) return "";
        Surface expected = inspect::screen_pixels(area, b->screen_background());
        const Surface &shown = headless::presented_screen();
        if (shown.width != expected.width || shown.height != expected.height)
            return "the backend was shown a picture of the screen " + sizes(shown, expected) + " of the screen area\n";
        std::vector<RECT> leftOut;
        for (const inspect::WindowInfo &w : inspect::windows()) {
            RECT on = inspect::surface_on_screen(w.hwnd);
            for (const RECT &r : inspect::pending_changes(w.hwnd))
                leftOut.push_back(offset(r, on.left - area.left, on.top - area.top));
        }
        Difference d = compare(shown, expected, leftOut);
        if (d.count > 0)
            out += "the backend was shown another picture of the screen than its windows compose: " + where(d) +
                   format(" of the area from (%ld, %ld)", area.left, area.top, 0, 0) + ": shown " + colour(d.a) +
                   ", composed " + colour(d.b) + "\n";
        return out;
    }
    for (const inspect::WindowInfo &w : inspect::windows()) {
        if (!w.visible) continue;
        Surface expected = inspect::window_picture(w.hwnd);
        Surface shown = headless::presented_pixels(w.hwnd);
        std::string what = "the backend was shown another picture of the " + w.kind + " window \"" + w.title + "\" ";
        if (shown.width != expected.width || shown.height != expected.height) {
            out += what + "than its surface: " + sizes(shown, expected) + "\n";
            continue;
        }
        Difference d = compare(shown, expected, inspect::pending_changes(w.hwnd));
        if (d.count > 0)
            out += what + "than its surface holds: " + where(d) + ": shown " + colour(d.a) + ", the surface " +
                   colour(d.b) + "\n";
    }
    return out;
}

std::string pictures() { return boxes_match_their_state() + presented_matches_windows(); }

} // namespace plat::checks

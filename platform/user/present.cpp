/*
 * DESCRIPTION: Presenting: what each top-level window drew since the last pass of
 * the message loop goes to the backend, only those rectangles, once per pass;
 * or, when the backend wants one picture of the screen (Screen mode), the
 * changed part of the composed screen. Called by GetMessage before it runs a
 * timer or sleeps.
 *
 * The path from a window's framebuffer to the screen:
 *   1. Drawing is immediate into the top-level window's own 32-bit surface
 *      (0x00RRGGBB, fixed size; a child window is a rectangle of it). Each
 *      drawing call through a window DC, and each piece the layer draws itself
 *      (frames, the menu bar, controls), adds the rectangle it touched, clipped,
 *      to the window's change list (a few rectangles, merged when many).
 *   2. Once per pass of the message loop, before a timer runs or the loop
 *      sleeps, present_changed hands each visible window's changed rectangles
 *      and its surface to the backend's present. An open pop-up menu is laid
 *      over a copy of only those rectangles (the overlay), so the surface keeps
 *      the program's pixels.
 *   3. The backend copies those rectangles straight from the surface into its
 *      own target, scaled by a whole number (a row copy at 1, each pixel
 *      repeated above), and shows only them; it keeps no copy of the frame.
 *   4. In Screen mode (SDL fullscreen, the browser) the layer composes its
 *      windows into one picture of the backend's screen area (compose.cpp),
 *      again only where something changed, and presents that instead.
 *   Exposes, a new mode or a new area make the next present whole. Mouse
 *   positions come back through the same scale and offset, in surface pixels,
 *   or in Screen mode in screen pixels for the layer to hit-test.
 */
#include "platform/internal/present_timing.h"
#include "platform/user/compose.h"
#include "platform/user/user_internal.h"

namespace plat {

void (*present_timing_hook)(uint64_t timerDueUs, uint64_t inputUs, uint64_t presentedUs,
                            std::span<const RECT> presented) = nullptr;

} // namespace plat

namespace plat::wm {

namespace {

PresentMode &last_mode()
{
    static PresentMode mode = PresentMode::Windows;
    return mode;
}

/* What the pass presented, for the timing hook only (kept: no allocation a tick). */
std::vector<RECT> &presented()
{
    static std::vector<RECT> rects;
    return rects;
}

void note_rects(std::span<const RECT> rects)
{
    if (present_timing_hook != nullptr) presented().insert(presented().end(), rects.begin(), rects.end());
}

/* Windows mode: each visible window's changed rectangles, cut to its surface.
   The list is kept from one present to the next, so a tick allocates nothing. */
bool present_windows(Backend &b)
{
    bool any = false;
    static std::vector<RECT> rects;
    for (HWND h : state().zOrder) {
        Window *w = get(h);
        if (w == nullptr || !w->visible || w->changes.empty() || w->surface == nullptr || w->native == 0) continue;
        const Surface &surface = *w->surface;
        RECT whole{0, 0, surface.width, surface.height};
        rects.clear();
        for (const RECT &r : w->changes.rects())
            if (RECT c = intersect(r, whole); !is_empty(c)) rects.push_back(c);
        w->changes.clear();
        if (rects.empty()) continue;
        if (menu_popup_open(*w)) {
            if (!w->overlay || w->overlay->width != surface.width || w->overlay->height != surface.height)
                w->overlay = std::make_unique<Surface>(surface.width, surface.height);
            for (const RECT &r : rects) {
                paint::Target t{w->overlay.get(), 0, 0, r};
                paint::copy_surface(t, r.left, r.top, surface, r);
                menu_draw_popup(*w, t);
            }
            b.present(w->native, *w->overlay, rects);
        } else {
            w->overlay.reset();
            b.present(w->native, surface, rects);
        }
        note_rects(rects);
        any = true;
    }
    return any;
}

/* Tells the timing hook, if any, what this present showed, and starts afresh. */
void note_presented(Backend &b)
{
    State &s = state();
    if (present_timing_hook != nullptr) {
        present_timing_hook(s.timerDueSincePresentUs, s.inputSincePresentUs, b.now_us(), presented());
        presented().clear();
    }
    s.timerDueSincePresentUs = 0;
    s.inputSincePresentUs = 0;
}

} // namespace

void mark_changed(Window &top, const RECT &r) { top.changes.add(r); }

void mark_all(Window &top)
{
    if (top.surface != nullptr) top.changes.add_all(top.surface->width, top.surface->height);
}

void present_changed()
{
    Backend &b = backend();
    PresentMode mode = b.present_mode();
    if (mode != last_mode()) {
        /* Whatever the other way showed is gone: everything anew. */
        last_mode() = mode;
        compose::forget_screen();
        for (HWND h : state().zOrder)
            if (Window *w = get(h)) mark_all(*w);
    }
    if (mode == PresentMode::Screen) {
        note_rects(compose::present_screen(b));
        note_presented(b);
        return;
    }
    if (present_windows(b)) note_presented(b);
}

} // namespace plat::wm

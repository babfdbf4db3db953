/*
 * DESCRIPTION: The inspection module (inspect.h): reads the window manager's and
 * the GDI module's state for tests and the replay driver, and composes the
 * whole-screen picture through user/compose.
 */
#include "platform/testing/inspect.h"

#include <algorithm>

#include "platform/internal/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/png/png_file.h"
#include "platform/user/compose.h"
#include "platform/user/user_internal.h"

namespace plat::inspect {

void reset_layer()
{
    wm::reset();
    // The kept screen holds window handles and places of the earlier run. If it stayed, the next
    // present_screen would compare against them and compose only the differences instead of the
    // whole area.
    compose::forget_screen();
    gdi::reset();
    kernel::reset_global_memory();
}

ObjectCounts object_counts()
{
    gdi::Counts c = gdi::live_counts();
    return ObjectCounts{c.dc, c.bitmap, c.brush, c.pen, c.region};
}

std::string cursor_name() { return wm::cursor_name(wm::state().cursor); }

std::optional<uint64_t> timer_due_us(HWND hwnd, UINT id) { return wm::timer_due(hwnd, id); }
uint64_t layer_clock_us() { return wm::state().clockUs; }

std::optional<uint64_t> next_timer_due_us() { return wm::next_timer_due(); }

std::vector<WindowInfo> windows()
{
    std::vector<WindowInfo> out;
    // The focus may sit on a control, so it is mapped to its top-level window before being
    // compared with each listed one.
    HWND focusTop = wm::top_level_of(wm::state().focus);
    for (HWND h : wm::top_levels()) {
        wm::Window *w = wm::get(h);
        if (w == nullptr) continue;
        /* A box that has ended is hidden until its caller's loop destroys it: not open any more. */
        if (!w->visible && w->kind != wm::WindowKind::Main) continue;
        WindowInfo info;
        info.hwnd = h;
        info.title = w->text;
        switch (w->kind) {
        case wm::WindowKind::Main: info.kind = "main"; break;
        case wm::WindowKind::Message: info.kind = "message"; break;
        default: info.kind = "dialog"; break;
        }
        info.focus = focusTop == h;
        info.enabled = w->enabled;
        info.visible = w->visible;
        for (HWND c : w->children) info.texts.push_back(wm::text_of(c));
        out.push_back(std::move(info));
    }
    return out;
}

HWND main_window() { return wm::state().mainWindow; }

// Without a focused window the active one stands in, and a handle that no longer names a window
// gives null.
HWND focus_window()
{
    wm::State &s = wm::state();
    if (HWND top = wm::top_level_of(s.focus)) return top;
    return wm::get(s.active) ? s.active : nullptr;
}

Surface screen_pixels() { return compose::picture(compose::windows_bounds(), 0x008080); }

Surface screen_pixels(const RECT &area, uint32_t background) { return compose::picture(area, background); }

// Child windows draw on their top-level window's surface, so the pixels are cut out of that. With
// a client area starting at surface (4, 42), pixel (0, 0) of the result is surface pixel (4, 42).
// The area is cut to the surface but not to the parents' client areas, as shown_part does.
Surface client_pixels(HWND hwnd)
{
    wm::Window *w = wm::get(hwnd);
    wm::Window *top = wm::top_window(hwnd);
    if (w == nullptr || top == nullptr || top->surface == nullptr) return Surface();
    RECT c = intersect(wm::client_in_surface(*w), RECT{0, 0, top->surface->width, top->surface->height});
    Surface out(c.right - c.left, c.bottom - c.top);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.row(y)[x] = top->surface->at(c.left + x, c.top + y);
    return out;
}

Surface surface_pixels(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    return top != nullptr && top->surface != nullptr ? *top->surface : Surface();
}

// A missing surface needs no check here: compose::window_picture returns an empty picture for it.
Surface window_picture(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    return top != nullptr ? compose::window_picture(*top) : Surface();
}

RECT surface_on_screen(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    return top != nullptr && top->surface != nullptr ? compose::window_on_screen(*top) : RECT{0, 0, 0, 0};
}

POINT client_origin_on_screen(HWND hwnd) { return wm::client_origin_on_screen(hwnd); }

std::vector<HWND> children(HWND hwnd) { return wm::children(hwnd); }

// The result is a copy, so a later present that clears the change list does not alter it.
std::vector<RECT> pending_changes(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    if (top == nullptr) return {};
    auto r = top->changes.rects();
    return std::vector<RECT>(r.begin(), r.end());
}

/* ------------------------------------------------------------------------ */
/* A box painted afresh                                                     */
/* ------------------------------------------------------------------------ */

namespace {

/* What the fresh paint starts from: a colour no box paints, so a pixel that
   nothing paints afresh shows as a difference instead of passing unseen. */
constexpr uint32_t kUnpainted = 0xFF00FF;

// Appends the window before its descendants and does not clear out first, which is what lets the
// recursion share one list.
void subtree(HWND hwnd, std::vector<HWND> &out)
{
    out.push_back(hwnd);
    for (HWND c : wm::children(hwnd)) subtree(c, out);
}

bool layer_class(const wm::Window &w) { return w.cls != nullptr && w.cls->system; }

/* The part of a child window's client area its parents let it show, on the surface. */
RECT shown_part(const wm::Window &w, const wm::Window &top)
{
    // Each ancestor up to the top-level window cuts the rectangle further: a control spanning x 10
    // to 110 in a parent spanning 0 to 100 shows 10 to 100. The caller must have checked that top
    // has a surface.
    RECT r = wm::client_in_surface(w);
    for (const wm::Window *p = w.is_child() ? wm::get(w.parent) : nullptr; p != nullptr;
         p = p->is_child() ? wm::get(p->parent) : nullptr)
        r = intersect(r, wm::client_in_surface(*p));
    return intersect(r, RECT{0, 0, top.surface->width, top.surface->height});
}

} // namespace

// The window kind alone is not enough: a dialog whose class is the program's own is no box here.
bool is_box(HWND hwnd)
{
    wm::Window *w = wm::get(hwnd);
    return w != nullptr && w->is_top_level() && w->surface != nullptr && layer_class(*w) &&
           (w->kind == wm::WindowKind::Dialog || w->kind == wm::WindowKind::Message);
}

// Visibility is not looked at, so a hidden control with an invalid part counts too.
bool paint_due(HWND hwnd)
{
    std::vector<HWND> all;
    subtree(hwnd, all);
    for (HWND h : all)
        if (wm::Window *w = wm::get(h); w != nullptr && w->invalid) return true;
    return false;
}

// The box itself is never the answer. Right and bottom edges are outside, and of two controls with
// equal area the first in subtree order wins. A 80 by 20 radio button (1600) beats the 200 by 100
// group box (20000) around it.
HWND control_at(HWND box, int surfaceX, int surfaceY)
{
    wm::Window *top = wm::get(box);
    if (top == nullptr || top->surface == nullptr) return nullptr;
    std::vector<HWND> all;
    subtree(box, all);
    HWND found = nullptr;
    long long foundArea = 0;
    for (HWND h : all) {
        wm::Window *w = wm::get(h);
        if (h == box || w == nullptr || !wm::visible_chain(h)) continue;
        RECT r = shown_part(*w, *top);
        bool holds = surfaceX >= r.left && surfaceX < r.right && surfaceY >= r.top && surfaceY < r.bottom;
        if (holds && (found == nullptr || area(r) < foundArea)) {
            found = h;
            foundArea = area(r);
        }
    }
    return found;
}

Surface box_painted_afresh(HWND box)
{
    if (!is_box(box)) return Surface();
    wm::Window *top = wm::get(box);
    std::vector<HWND> windows;
    subtree(box, windows);

    /* Everything the paint touches is kept, to be put back afterwards. */
    struct Invalid {
        HWND hwnd;
        bool invalid;
        RECT rect;
        bool erase;
    };
    std::vector<Invalid> invalid;
    for (HWND h : windows)
        if (wm::Window *w = wm::get(h)) invalid.push_back({h, w->invalid, w->invalidRect, w->eraseNeeded});
    const ChangeList changes = top->changes;
    // Painting goes to whatever surface the top-level window owns, so the real one is set aside
    // and a blank of equal size takes its place.
    std::unique_ptr<Surface> shown = std::move(top->surface);
    top->surface = std::make_unique<Surface>(shown->width, shown->height, kUnpainted);

    /* The frame, then the box and its controls in paint order (parents before
       their children), as the message loop would paint them after an expose. */
    wm::draw_frame(*top);
    wm::invalidate(*top, nullptr, true);
    std::vector<HWND> programDrawn;
    // Painting one window may invalidate another, so passes repeat until one paints nothing, with
    // four as the limit that keeps this from running forever.
    for (int pass = 0; pass < 4; ++pass) {
        bool painted = false;
        for (HWND h : wm::state().creation) {
            wm::Window *w = wm::get(h);
            if (w == nullptr || !w->invalid || std::find(windows.begin(), windows.end(), h) == windows.end() ||
                !wm::visible_chain(h))
                continue;
            if (layer_class(*w)) {
                wm::call_proc(h, WM_PAINT, 0, 0);
                painted = true;
            } else {
                // Clearing the flag without sending WM_PAINT keeps the program's code from running
                // and later passes from listing the control again. The saved flag is put back at
                // the end.
                w->invalid = false;
                programDrawn.push_back(h);
            }
        }
        if (!painted) break;
    }
    Surface fresh = std::move(*top->surface);
    // The real surface must be back before the loop below, which copies the program-drawn
    // controls' pixels from it.
    top->surface = std::move(shown);
    for (HWND h : programDrawn) {
        wm::Window *w = wm::get(h);
        if (w == nullptr) continue;
        RECT r = shown_part(*w, *top);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) fresh.row(y)[x] = top->surface->at(x, y);
    }

    // The paint above may have added rectangles for pixels the real surface never received, so the
    // earlier list replaces them.
    top->changes = changes;
    // Handles are looked up again because a window may have gone during the paint.
    for (const Invalid &i : invalid)
        if (wm::Window *w = wm::get(i.hwnd)) {
            w->invalid = i.invalid;
            w->invalidRect = i.rect;
            w->eraseNeeded = i.erase;
        }
    return fresh;
}

bool write_png(const std::string &path, const Surface &pixels)
{
    return pngfile::write(path, pixels.width, pixels.height, pixels.pixels.data()).empty();
}

} // namespace plat::inspect

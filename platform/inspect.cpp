/*
 * DESCRIPTION: The inspection module (inspect.h): reads the window manager's and
 * the GDI module's state for tests and the replay driver, and composes the
 * whole-screen picture through user/compose.
 */
#include "platform/inspect.h"

#include "platform/internal/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/png/png_file.h"
#include "platform/user/compose.h"
#include "platform/user/user_internal.h"

namespace plat::inspect {

// A window DC holds plain pointers to its window's surface and change list, so the windows and the
// GDI objects are cleared together, in one call.
void reset_layer()
{
    wm::reset();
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
std::optional<uint64_t> next_timer_due_us() { return wm::next_timer_due(); }

std::vector<WindowInfo> windows()
{
    std::vector<WindowInfo> out;
    // The focus may be on a control inside a window, so it is mapped to its top-level window once
    // and that handle is compared with each window in the loop.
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
        // Any kind other than Main and Message is reported as a dialog, including one added to
        // WindowKind later.
        default: info.kind = "dialog"; break;
        }
        info.focus = focusTop == h;
        info.enabled = w->enabled;
        for (HWND c : w->children) info.texts.push_back(wm::text_of(c));
        out.push_back(std::move(info));
    }
    return out;
}

HWND main_window() { return wm::state().mainWindow; }

// The window that contains the focus comes first; without one the active window stands in, but
// only while its handle still resolves, so a stale handle gives nullptr.
HWND focus_window()
{
    wm::State &s = wm::state();
    if (HWND top = wm::top_level_of(s.focus)) return top;
    return wm::get(s.active) ? s.active : nullptr;
}

// The background is 0xRRGGBB: no red, green and blue at 0x80, which is the teal desktop.
Surface screen_pixels() { return compose::picture(compose::windows_bounds(), 0x008080); }

Surface screen_pixels(const RECT &area, uint32_t background) { return compose::picture(area, background); }

Surface client_pixels(HWND hwnd)
{
    wm::Window *w = wm::get(hwnd);
    wm::Window *top = wm::top_window(hwnd);
    if (w == nullptr || top == nullptr || top->surface == nullptr) return Surface();
    // A control has no surface of its own here: its client area is cut out of its top-level
    // window's surface. Clipping keeps the copy below within that surface: a client area from x =
    // 4 to 104 on a surface 90 wide gives a picture 86 wide, whose column 0 is surface column 4.
    RECT c = intersect(wm::client_in_surface(*w), RECT{0, 0, top->surface->width, top->surface->height});
    Surface out(c.right - c.left, c.bottom - c.top);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.row(y)[x] = top->surface->at(c.left + x, c.top + y);
    return out;
}

// Returns a copy, so drawing done afterwards does not alter a picture already taken.
Surface surface_pixels(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    return top != nullptr && top->surface != nullptr ? *top->surface : Surface();
}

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

// The rectangles are in surface coordinates, clipped when note_drawn_surface added them. An
// unknown window gives the same empty list as one with nothing waiting to be presented.
std::vector<RECT> pending_changes(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    if (top == nullptr) return {};
    auto r = top->changes.rects();
    return std::vector<RECT>(r.begin(), r.end());
}

bool write_png(const std::string &path, const Surface &pixels)
{
    // An empty result from the writer means success; what it says about a failure is dropped, and
    // the caller sees only false.
    return pngfile::write(path, pixels.width, pixels.height, pixels.pixels.data()).empty();
}

} // namespace plat::inspect

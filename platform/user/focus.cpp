/*
 * DESCRIPTION: The keyboard focus and the active window: which window gets the
 * keys (WM_SETFOCUS, WM_KILLFOCUS), which top-level window is active (its frame
 * drawn so, the desktop asked to raise it), where the focus goes back to when a
 * window is activated again, and which window becomes active when the active
 * one hides or goes away. SetFocus and GetFocus.
 */
#include "platform/user/user_internal.h"

namespace plat::wm {

namespace {

/* The window to make active when top goes away or hides. */
HWND next_active(const Window &top)
{
    Window *owner = get(top.parent);
    if (owner != nullptr && owner->self != top.self && !owner->destroying && owner->visible && owner->enabled)
        return owner->self;
    for (HWND h : state().zOrder) {
        Window *w = get(h);
        if (w != nullptr && h != top.self && !w->destroying && w->visible && w->enabled) return h;
    }
    return nullptr;
}

} // namespace

void set_focus_internal(HWND hwnd)
{
    State &s = state();
    if (hwnd == s.focus) return;
    HWND old = s.focus;
    s.focus = hwnd;
    if (Window *top = top_window(hwnd)) {
        top->lastFocus = hwnd;
        if (s.active != top->self) {
            HWND previous = s.active;
            s.active = top->self;
            if (top->native != 0) backend().activate_window(top->native);
            draw_frame(*top);
            if (Window *p = get(previous)) draw_frame(*p);
        }
    }
    /* Handles travel in wParam as their serial numbers (see window_from_param). */
    if (get(old) != nullptr) call_proc(old, WM_KILLFOCUS, WPARAM(serial_of(hwnd)), 0);
    if (hwnd != nullptr && s.focus == hwnd && get(hwnd) != nullptr)
        call_proc(hwnd, WM_SETFOCUS, WPARAM(serial_of(old)), 0);
}

void activate(HWND topHandle, bool raise)
{
    State &s = state();
    Window *top = get(topHandle);
    if (top == nullptr || top->is_child() || !top->enabled) return;
    HWND previous = s.active;
    s.active = topHandle;
    if (raise && top->native != 0) backend().activate_window(top->native);
    draw_frame(*top);
    if (previous != topHandle)
        if (Window *p = get(previous)) draw_frame(*p);
    HWND want = top->lastFocus;
    if (want == nullptr || !in_subtree(topHandle, want) || !enabled_chain(want) || !visible_chain(want))
        want = topHandle;
    if (s.focus == nullptr || !in_subtree(topHandle, s.focus)) set_focus_internal(want);
}

void deactivate(Window &top)
{
    State &s = state();
    if (s.focus != nullptr && in_subtree(top.self, s.focus)) set_focus_internal(nullptr);
    if (s.active == top.self) {
        s.active = nullptr;
        if (Window *t = get(top.self)) draw_frame(*t);
        if (HWND next = next_active(top)) activate(next);
    }
}

} // namespace plat::wm

/* ------------------------------------------------------------------------ */
/* The program's face                                                       */
/* ------------------------------------------------------------------------ */

using namespace plat;
using namespace plat::wm;

HWND SetFocus(HWND hwnd)
{
    State &s = state();
    HWND old = s.focus;
    if (hwnd != nullptr && (get(hwnd) == nullptr || !enabled_chain(hwnd))) return nullptr;
    set_focus_internal(hwnd);
    return old;
}

HWND GetFocus(void) { return state().focus; }

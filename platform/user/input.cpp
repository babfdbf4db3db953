/*
 * DESCRIPTION: Input translation: the backend's input events turned into the
 * program's mouse, key and character messages (typed text in the code page
 * Windows-1252, a character it lacks refused with the beep), the desktop's focus,
 * closes, exposes and refreshes, and TranslateMessage's characters from keys.
 * Called by GetMessage (queue.cpp), which reads the events and keeps the order.
 */
#include <cctype>

#include "platform/internal/codepage.h"
#include "platform/user/user_internal.h"

namespace plat::wm {

namespace {

constexpr WPARAM kMouseLeftButton = 0x0001; /* MK_LBUTTON */

/* The visible child of parent under the point (client coordinates of parent),
   the topmost (last created) first, skipping those that answer HTTRANSPARENT. */
HWND child_at(HWND parent, int x, int y)
{
    Window *p = get(parent);
    if (p == nullptr) return parent;
    std::vector<HWND> kids = p->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        Window *c = get(*it);
        if (c == nullptr || !c->visible) continue;
        if (x < c->rect.left || x >= c->rect.right || y < c->rect.top || y >= c->rect.bottom) continue;
        POINT screen = client_origin_on_screen(*it);
        int sx = screen.x + (x - c->rect.left), sy = screen.y + (y - c->rect.top);
        if (call_proc(*it, WM_NCHITTEST, 0, MAKELPARAM(sx, sy)) == HTTRANSPARENT) continue;
        return child_at(*it, x - c->rect.left, y - c->rect.top);
    }
    return parent;
}

/* Screen mode: the window a point of the screen belongs to. A window whose menu
   is active takes every mouse event, as the menu's own loop would; otherwise the
   topmost visible window under the point. */
Window *window_at_screen(POINT p)
{
    for (HWND h : state().zOrder)
        if (Window *w = get(h); w != nullptr && w->visible && menu_active(*w)) return w;
    for (HWND h : state().zOrder) {
        Window *w = get(h);
        if (w == nullptr || !w->visible || w->surface == nullptr) continue;
        POINT o = surface_origin_on_screen(*w);
        if (p.x >= o.x && p.y >= o.y && p.x < o.x + w->surface->width && p.y < o.y + w->surface->height) return w;
    }
    return nullptr;
}

bool mouse_message(const Event &event, MSG &out)
{
    State &s = state();
    Event ev = event;
    Window *top = nullptr;
    if (ev.window == 0) {
        /* Screen mode: a screen pixel, hit-tested here; the capture keeps a press's window. */
        s.cursorScreen = POINT{ev.x, ev.y};
        top = s.captureChild != nullptr      ? top_window(s.captureChild)
              : get(s.dragWindow) != nullptr ? get(s.dragWindow)
                                             : window_at_screen(s.cursorScreen);
        if (top == nullptr || top->surface == nullptr) {
            if (ev.kind == EventKind::ButtonDown && ev.button == 1) s.buttonHeld = true;
            if (ev.kind == EventKind::ButtonUp && ev.button == 1) s.buttonHeld = false;
            if (ev.kind == EventKind::MouseMove) set_cursor_internal(arrow_cursor());
            return false;
        }
        POINT origin = surface_origin_on_screen(*top);
        ev.x -= origin.x;
        ev.y -= origin.y;
    } else {
        top = by_native(ev.window);
        if (top == nullptr || top->surface == nullptr) return false;
        POINT origin = surface_origin_on_screen(*top);
        s.cursorScreen = POINT{origin.x + ev.x, origin.y + ev.y};
    }
    s.pointerInside = true;
    if (ev.kind == EventKind::ButtonDown && ev.button == 1) s.buttonHeld = true;
    if (ev.kind == EventKind::ButtonUp && ev.button == 1) s.buttonHeld = false;
    if (ev.button > 1) return false; /* the program uses the left button only */

    /* A box held by its caption follows the cursor until the button goes up. The
       release only lets go: a desktop may report it where the last move was,
       seen from where the box stood before that move. */
    if (s.dragWindow != nullptr && ev.kind == EventKind::MouseMove && !s.buttonHeld) s.dragWindow = nullptr;
    if (s.dragWindow != nullptr && ev.kind != EventKind::ButtonDown) {
        if (Window *box = get(s.dragWindow)) {
            if (ev.kind == EventKind::MouseMove)
                move_top_level(*box, s.cursorScreen.x - s.dragGrab.x, s.cursorScreen.y - s.dragGrab.y);
            if (ev.kind == EventKind::ButtonUp) {
                POINT at = surface_origin_on_screen(*box);
                s.cursorScreen = POINT{at.x + s.dragGrab.x, at.y + s.dragGrab.y};
                s.dragWindow = nullptr;
                s.pointerRecheck = true;
            }
            return false;
        }
        s.dragWindow = nullptr;
    }

    /* A control that took the press keeps the mouse until the release. */
    if (s.captureChild != nullptr && ev.kind != EventKind::ButtonDown) {
        HWND target = s.captureChild;
        if (ev.kind == EventKind::ButtonUp) s.captureChild = nullptr;
        Window *w = get(target);
        if (w != nullptr && enabled_chain(target)) {
            RECT c = client_in_surface(*w);
            POINT topOrigin = surface_origin_on_screen(*top_window(target));
            int x = s.cursorScreen.x - topOrigin.x - c.left, y = s.cursorScreen.y - topOrigin.y - c.top;
            UINT message = ev.kind == EventKind::ButtonUp ? WM_LBUTTONUP : WM_MOUSEMOVE;
            out = make_msg(target, message, s.buttonHeld ? kMouseLeftButton : 0, MAKELPARAM(x, y));
            return true;
        }
    }

    if (!top->enabled || !top->visible) {
        if (ev.kind == EventKind::MouseMove) set_cursor_internal(arrow_cursor());
        return false;
    }
    if (ev.kind == EventKind::ButtonDown && on_caption(*top, ev.x, ev.y)) {
        /* The caption is the desktop's part of a box: the program hears nothing. */
        if (s.active != top->self) activate(top->self);
        if (get(top->self) == nullptr) return false;
        s.dragWindow = top->self;
        s.dragGrab = POINT{ev.x, ev.y};
        return false;
    }
    if (top->menuBar && (menu_active(*top) || (ev.y < kMenuBarHeight && ev.kind == EventKind::ButtonDown))) {
        menu_mouse(*top, ev.kind, ev.x, ev.y);
        return false;
    }
    RECT client = client_in_surface(*top);
    if (ev.x < client.left || ev.x >= client.right || ev.y < client.top || ev.y >= client.bottom) {
        /* Over the menu bar or a frame: the program hears nothing. */
        if (ev.kind == EventKind::MouseMove) set_cursor_internal(arrow_cursor());
        return false;
    }
    HWND target = child_at(top->self, ev.x - client.left, ev.y - client.top);
    Window *w = get(target);
    if (w == nullptr || !enabled_chain(target)) return false;
    RECT c = client_in_surface(*w);
    LPARAM where = MAKELPARAM(ev.x - c.left, ev.y - c.top);
    switch (ev.kind) {
    case EventKind::MouseMove:
        /* WM_SETCURSOR's default: the class cursor, before the program may set its own. */
        if (w->cls && w->cls->cursor) set_cursor_internal(w->cls->cursor);
        out = make_msg(target, WM_MOUSEMOVE, s.buttonHeld ? kMouseLeftButton : 0, where);
        return true;
    case EventKind::ButtonDown:
        if (s.active != top->self) activate(top->self);
        if (get(target) == nullptr) return false;
        if (w->is_child()) s.captureChild = target;
        out = make_msg(target, WM_LBUTTONDOWN, kMouseLeftButton, where);
        return true;
    case EventKind::ButtonUp: out = make_msg(target, WM_LBUTTONUP, 0, where); return true;
    default: return false;
    }
}

unsigned modifier_bit(int vk)
{
    switch (vk) {
    case VK_SHIFT: return kModShift;
    case VK_CONTROL: return kModCtrl;
    case VK_MENU: return kModAlt;
    default: return 0;
    }
}

/* Where keys go: the focus, or with no focus the active window (as system keys). */
HWND keyboard_target(bool &noFocus)
{
    State &s = state();
    noFocus = s.focus == nullptr;
    return s.focus ? s.focus : s.active;
}

bool key_message(const Event &ev, MSG &out)
{
    State &s = state();
    bool down = ev.kind == EventKind::KeyDown;
    unsigned bit = modifier_bit(ev.key);
    s.mods = (ev.mods & (kModShift | kModCtrl | kModAlt)) | (down ? bit : 0);
    if (!down) s.mods &= ~bit;
    if (down) s.altAlone = ev.key == VK_MENU;

    bool noFocus = false;
    HWND target = keyboard_target(noFocus);
    Window *top = top_window(target);
    if (top != nullptr && top->menuBar && menu_active(*top)) {
        if (down) {
            menu_key(*top, ev.key);
            s.altAlone = false;
        }
        return false;
    }
    if (target == nullptr || !enabled_chain(target)) return false;
    bool alt = (s.mods & kModAlt) != 0 || (ev.key == VK_MENU && !down && (ev.mods & kModAlt));
    bool sys = alt || ev.key == VK_MENU || ev.key == VK_F10 || noFocus;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    DWORD flags = 1u | (alt || ev.key == VK_MENU ? (1u << 29) : 0u) | (down ? 0u : 0xC0000000u);
    out = make_msg(target, message, WPARAM(ev.key), LPARAM(flags));
    return true;
}

bool text_message(Event &ev, MSG &out)
{
    State &s = state();
    if (ev.text.empty()) return false;
    size_t length = 0;
    uint32_t cp = cp::utf8_decode(ev.text, length);
    if (length < ev.text.size()) {
        Event rest = ev;
        rest.text = ev.text.substr(length);
        s.input.push_front(rest);
    }
    /* With Alt or Ctrl held, characters come from TranslateMessage (WM_SYSCHAR);
       control characters likewise come from their keys. */
    if ((s.mods | ev.mods) & (kModAlt | kModCtrl)) return false;
    if (cp < 0x20 || cp == 0x7F) return false;
    bool noFocus = false;
    HWND target = keyboard_target(noFocus);
    Window *top = top_window(target);
    if (top != nullptr && top->menuBar && menu_active(*top)) return false;
    if (target == nullptr || noFocus || !enabled_chain(target)) return false;
    /* Characters reach the program in the platform's code page; one it lacks
       (or bytes that are no character) is refused, with the beep. */
    int byte = cp == cp::kNotUtf8 ? -1 : cp::cp1252_of(cp);
    if (byte < 0) {
        MessageBeep(0);
        return false;
    }
    out = make_msg(target, WM_CHAR, WPARAM(byte), 1);
    return true;
}

void desktop_focus(const Event &ev)
{
    State &s = state();
    Window *top = by_native(ev.window);
    if (top == nullptr) return;
    if (ev.kind == EventKind::FocusOut) {
        if (top->menuBar) menu_close(*top);
        if (s.focus != nullptr && top_window(s.focus) == top) {
            top->lastFocus = s.focus;
            set_focus_internal(nullptr);
        }
        if (s.active == top->self) {
            s.active = nullptr;
            if (Window *t = get(top->self)) draw_frame(*t);
        }
        return;
    }
    if (top->enabled) {
        activate(top->self, false);
        return;
    }
    /* A window disabled by its box hands the desktop's focus on to the box. */
    for (HWND h : s.zOrder) {
        Window *w = get(h);
        if (w != nullptr && w->parent == top->self && w->visible && w->enabled) {
            activate(h, true);
            return;
        }
    }
}

} // namespace

bool take_input(MSG &out)
{
    State &s = state();
    while (!s.input.empty()) {
        Event ev = std::move(s.input.front());
        s.input.pop_front();
        switch (ev.kind) {
        case EventKind::MouseMove:
            /* One move per pass: the latest of those waiting in a row. */
            while (!s.input.empty() && s.input.front().kind == EventKind::MouseMove &&
                   s.input.front().window == ev.window) {
                ev = std::move(s.input.front());
                s.input.pop_front();
            }
            [[fallthrough]];
        case EventKind::ButtonDown:
        case EventKind::ButtonUp:
            if (mouse_message(ev, out)) return true;
            break;
        case EventKind::KeyDown:
        case EventKind::KeyUp:
            if (key_message(ev, out)) return true;
            break;
        case EventKind::Text:
            if (text_message(ev, out)) return true;
            break;
        case EventKind::FocusIn:
        case EventKind::FocusOut: desktop_focus(ev); break;
        case EventKind::Close:
            if (Window *top = by_native(ev.window); top != nullptr && top->enabled) {
                out = make_msg(top->self, WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            }
            break;
        case EventKind::Leave:
            /* Windows tell a window nothing of a cursor that has left it. */
            s.pointerInside = false;
            break;
        case EventKind::Expose:
            /* The desktop says only that the window was exposed, not where: as
               when one of the layer's windows goes, the uncovered part (here all
               of it) must be painted again, and one WM_PAINT follows. */
            if (Window *top = by_native(ev.window)) {
                mark_all(*top);
                if (top->visible) invalidate(*top, nullptr, true);
            }
            break;
        case EventKind::Refresh:
            /* Shown again whole; window 0: every window (a new scale, a new screen). */
            if (ev.window == 0) {
                for (HWND h : s.zOrder)
                    if (Window *w = get(h)) mark_all(*w);
                compose_forget_screen();
            } else if (Window *top = by_native(ev.window)) {
                mark_all(*top);
            }
            break;
        }
    }
    return false;
}

/* After the windows under the cursor changed (a box opened, closed or moved),
   the window now under it hears of the cursor by a move at its place, as on the
   platform, where this keeps the cursor's shape right: a box that closes leaves
   the thief where the cursor is. Mouse input already waiting tells by itself. */
void recheck_pointer()
{
    State &s = state();
    if (!s.pointerRecheck) return;
    s.pointerRecheck = false;
    if (!s.pointerInside || s.dragWindow != nullptr) return;
    for (const Event &e : s.input)
        if (e.kind == EventKind::MouseMove || e.kind == EventKind::ButtonDown || e.kind == EventKind::ButtonUp ||
            e.kind == EventKind::Leave)
            return;
    const POINT p = s.cursorScreen;
    for (HWND h : s.zOrder) {
        Window *w = get(h);
        if (w == nullptr || !w->visible || w->surface == nullptr || w->native == 0) continue;
        RECT r = screen_rect(*w);
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
        Event e;
        e.kind = EventKind::MouseMove;
        e.window = w->native;
        e.x = p.x - r.left;
        e.y = p.y - r.top;
        s.input.push_front(std::move(e));
        return;
    }
}

} // namespace plat::wm

/* ------------------------------------------------------------------------ */
/* The program's face                                                       */
/* ------------------------------------------------------------------------ */

using namespace plat;
using namespace plat::wm;

BOOL TranslateMessage(const MSG *msg)
{
    if (msg == nullptr) return FALSE;
    State &s = state();
    WPARAM ch = 0;
    UINT message = WM_CHAR;
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_RETURN: ch = '\r'; break;
        case VK_ESCAPE: ch = 0x1B; break;
        case VK_BACK: ch = '\b'; break;
        case VK_TAB: ch = '\t'; break;
        default: return FALSE; /* printable characters come from the desktop's text input */
        }
    } else if (msg->message == WM_SYSKEYDOWN && (msg->lParam & (1L << 29))) {
        int vk = int(msg->wParam);
        if (!(vk >= 'A' && vk <= 'Z') && !(vk >= '0' && vk <= '9')) return FALSE;
        ch = WPARAM((s.mods & kModShift) || vk < 'A' ? vk : std::tolower(vk));
        message = WM_SYSCHAR;
    } else {
        return FALSE;
    }
    /* The character is the very next message, ahead of anything posted. */
    s.posted.push_front(MSG{msg->hwnd, message, ch, msg->lParam, msg->time, msg->pt});
    return TRUE;
}

/*
 * DESCRIPTION: Windows: creation and destruction, showing and enabling, texts and rectangles, the default window procedure, and
 * what the dialog manager asks of windows (internal/wm.h). Each top-level window
 * owns one Surface; child windows are rectangles of it. Their frames are
 * frame.cpp's, the focus and the active window focus.cpp's, what a top-level
 * window uncovers when it goes or moves uncover.cpp's, the window classes
 * window_class.cpp's.
 */
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/internal/codepage.h"
#include "platform/internal/gdi.h"
#include "platform/internal/recording.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user_internal.h"

namespace plat::wm {

/* ------------------------------------------------------------------------ */
/* Module state                                                             */
/* ------------------------------------------------------------------------ */

namespace {

// Walks depth first and appends hwnd last. A dead handle adds nothing, so each handle in out was
// live when collected, which is why DestroyWindow can use get(h) on the result without a null
// check.
void collect_subtree(HWND hwnd, std::vector<HWND> &out)
{
    Window *w = get(hwnd);
    if (w == nullptr) return;
    for (HWND c : std::vector<HWND>(w->children)) collect_subtree(c, out);
    out.push_back(hwnd); /* children before their parent */
}

/* What a box shown says (see WindowWords): its visible controls' words, in the
   order it made them; an edit control's text is the player's, not the box's. */
WindowWords words_of(const Window &box)
{
    // Looks at direct children only and goes by each child's own visible flag, so the words are
    // right even while the box itself is still hidden. Children that are neither STATIC nor BUTTON
    // add nothing.
    WindowWords words;
    words.title = cp::utf8_of(box.text);
    for (HWND h : box.children) {
        const Window *c = get(h);
        if (c == nullptr || !c->visible || c->text.empty()) continue;
        const bool isStatic = same_name(c->cls->name, "STATIC");
        /* A button's text always marks its mnemonic; a static's unless SS_NOPREFIX. */
        std::string said = isStatic && (c->style & SS_NOPREFIX) ? c->text : paint::mnemonic_shown(c->text);
        // The conversion to UTF-8 comes last because the mnemonic is looked for in the text as the
        // program gave it.
        said = cp::utf8_of(said);
        if (isStatic) {
            words.texts.push_back(std::move(said));
        } else if (same_name(c->cls->name, "BUTTON")) {
            // The low four bits of a button's style are its type. A group box is a caption around
            // other controls, not something to press, so its text is listed with the statics.
            if ((c->style & 0x0F) == BS_GROUPBOX) words.texts.push_back(std::move(said));
            else
                words.buttons.push_back(std::move(said));
        }
    }
    return words;
}

} // namespace

State &state()
{
    // Built at the first call and kept until the program ends; each file of the window manager
    // works on this one instance.
    static State s;
    return s;
}

void reset()
{
    State &s = state();
    // The layer's own classes are held aside here, because s.classes is replaced as a whole below.
    std::vector<std::shared_ptr<WindowClass>> system;
    for (auto &c : s.classes)
        if (c->system) system.push_back(c);
    s.windows.clear();
    s.classes = std::move(system);
    s.zOrder.clear();
    s.creation.clear();
    s.mainWindow = s.focus = s.active = s.captureChild = nullptr;
    s.buttonHeld = false;
    s.posted.clear();
    s.input.clear();
    s.held.clear();
    s.clockUs = 0;
    s.timers.clear();
    s.nextTimerId = 0x100;
    s.mods = 0;
    s.altAlone = false;
    s.cursorScreen = POINT{0, 0};
    s.pointerInside = s.pointerRecheck = false;
    s.dragWindow = nullptr;
    s.dragGrab = POINT{0, 0};
    reset_cursors();
    reset_accelerators();
    recording::reset();
}

Window *get(HWND hwnd) { return state().windows.get(hwnd); }

// Follows parent links only while the window is a child. It stops at a pop-up instead of going on
// to its owner, and gives null when hwnd or a parent on the way is gone.
Window *top_window(HWND hwnd)
{
    Window *w = get(hwnd);
    while (w != nullptr && w->is_child()) w = get(w->parent);
    return w;
}

Window *by_native(NativeId id)
{
    // A window without a native counterpart has native 0, so searching for 0 would match the first
    // of those.
    if (id == 0) return nullptr;
    for (HWND h : state().zOrder) {
        Window *w = get(h);
        if (w != nullptr && w->native == id) return w;
    }
    return nullptr;
}

// Adds up offsets from the top-level window down. A child at (10, 20)-(60, 40) in a main window
// with a 20-row menu bar gives (10, 40)-(60, 60). The result is not clipped, so it may reach past
// the parent or the surface.
RECT client_in_surface(const Window &w)
{
    if (w.is_top_level()) return RECT{w.clientX, w.clientY, w.clientX + w.clientW, w.clientY + w.clientH};
    const Window *parent = get(w.parent);
    if (parent == nullptr) return RECT{0, 0, 0, 0};
    RECT p = client_in_surface(*parent);
    return RECT{p.left + w.rect.left, p.top + w.rect.top, p.left + w.rect.right, p.top + w.rect.bottom};
}

POINT surface_origin_on_screen(const Window &top)
{
    // An overlapped window's surface starts under the desktop's caption: created at (60, 30), its
    // surface is at (60, 50). A pop-up's surface includes its own frame, so nothing is added. This
    // is the starting value before the backend is asked where the window is.
    POINT p{top.rect.left, top.rect.top + (top.style & WS_POPUP ? 0 : kDesktopCaption)};
    if (top.native != 0) backend().window_position(top.native, p.x, p.y);
    return p;
}

// Shifts x and y in place. When it returns false, x, y and native are left as they were.
bool client_to_surface(HWND hwnd, int &x, int &y, NativeId &native)
{
    Window *w = get(hwnd);
    Window *top = top_window(hwnd);
    if (w == nullptr || top == nullptr) return false;
    RECT c = client_in_surface(*w);
    x += c.left;
    y += c.top;
    native = top->native;
    return true;
}

LRESULT call_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window *w = get(hwnd);
    if (w == nullptr || w->cls == nullptr) return 0;
    // The procedure may destroy hwnd, so w is not used after the call. Callers that hold a Window
    // pointer across call_proc must fetch it again unless something else keeps the window alive.
    WNDPROC proc = w->cls->proc;
    return proc(hwnd, message, wParam, lParam);
}

// The climb ends at the top-level window, so an owned pop-up does not count as inside its owner.
bool in_subtree(HWND root, HWND hwnd)
{
    for (Window *w = get(hwnd); w != nullptr; w = w->is_child() ? get(w->parent) : nullptr)
        if (w->self == root) return true;
    return false;
}

bool enabled_chain(HWND hwnd)
{
    for (Window *w = get(hwnd); w != nullptr; w = w->is_child() ? get(w->parent) : nullptr)
        if (!w->enabled) return false;
    // For a dead handle the loop runs zero times; without this test it would count as enabled.
    return get(hwnd) != nullptr;
}

bool visible_chain(HWND hwnd)
{
    for (Window *w = get(hwnd); w != nullptr; w = w->is_child() ? get(w->parent) : nullptr)
        if (!w->visible) return false;
    // As in enabled_chain, this makes a dead handle answer false.
    return get(hwnd) != nullptr;
}

/* ------------------------------------------------------------------------ */
/* What the dialog manager asks of windows (internal/wm.h)                  */
/* ------------------------------------------------------------------------ */

void set_kind(HWND hwnd, WindowKind kind)
{
    if (Window *w = get(hwnd)) w->kind = kind;
}

WindowKind kind_of(HWND hwnd)
{
    Window *w = get(hwnd);
    return w ? w->kind : WindowKind::Control;
}

void set_font(HWND hwnd, paint::Font font)
{
    if (Window *w = get(hwnd)) w->font = font;
}

paint::Font font_of(HWND hwnd)
{
    Window *w = get(hwnd);
    return w ? w->font : paint::Font::System;
}

std::vector<HWND> children(HWND hwnd)
{
    // Hands out a copy, so a caller can go through it while windows are created or destroyed.
    Window *w = get(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

HWND top_level_of(HWND hwnd)
{
    Window *w = top_window(hwnd);
    return w ? w->self : nullptr;
}

std::vector<HWND> top_levels() { return state().zOrder; }

std::string text_of(HWND hwnd)
{
    Window *w = get(hwnd);
    return w ? w->text : std::string();
}

// Changes the stored bits and nothing else: no message, no repaint. A style of 0x5000000B given
// 0x00000009 becomes 0x50000009.
void set_style(HWND hwnd, DWORD style)
{
    Window *w = get(hwnd);
    if (w == nullptr) return;
    /* Only the class-specific low word: the window manager's own bits stay as they are. */
    w->style = (w->style & 0xFFFF0000u) | (style & 0xFFFFu);
}

// Surface origin plus the client's offset in the surface: a child at (10, 20) in a main window
// with a menu bar, created at (60, 30) and not moved, is at (70, 90). A dead window gives (0, 0),
// which is also a valid position.
POINT client_origin_on_screen(HWND hwnd)
{
    Window *w = get(hwnd);
    Window *top = top_window(hwnd);
    if (w == nullptr || top == nullptr) return POINT{0, 0};
    POINT origin = surface_origin_on_screen(*top);
    RECT c = client_in_surface(*w);
    return POINT{origin.x + c.left, origin.y + c.top};
}

paint::Target client_target(HWND hwnd)
{
    Window *w = get(hwnd);
    Window *top = top_window(hwnd);
    if (w == nullptr || top == nullptr || top->surface == nullptr) return paint::Target{};
    RECT c = client_in_surface(*w);
    RECT whole{0, 0, top->surface->width, top->surface->height};
    // The origin stays at the unclipped corner, so client coordinates keep their meaning when part
    // of the window lies outside the surface; only the clip is cut to the surface.
    return paint::Target{top->surface.get(), c.left, c.top, intersect(c, whole)};
}

void mark_drawn(HWND hwnd, const RECT &surfaceRect)
{
    // surfaceRect is already in the coordinates of the top-level surface, even when hwnd is a
    // child.
    if (Window *top = top_window(hwnd)) mark_changed(*top, surfaceRect);
}

HWND window_from_param(WPARAM param)
{
    // The number is turned back into a window handle and handed on only if a live window has it.
    return get(HWND(make_handle(Kind::Window, param))) ? HWND(make_handle(Kind::Window, param)) : nullptr;
}

// Only zero is filtered out here; whether the DC still exists is for the user of the handle to
// find out.
HDC dc_from_param(WPARAM param) { return param ? HDC(make_handle(Kind::DC, param)) : nullptr; }

} // namespace plat::wm

/* ------------------------------------------------------------------------ */
/* The program's face                                                       */
/* ------------------------------------------------------------------------ */

using namespace plat;
using namespace plat::wm;

// Fills in the Window while a local pointer owns it, then enters it into the shared lists, and
// only then sends WM_CREATE, so the handler can already use the handle. An unknown class, or a
// child whose parent is gone, returns null before any shared state changes.
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE, LPVOID)
{
    State &s = state();
    std::shared_ptr<WindowClass> cls = find_class(className);
    if (cls == nullptr) return nullptr;
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->text = title ? title : "";
    // Visibility and enabling live in their own flags, not in style; GetWindowLong puts the two
    // bits back. WS_VISIBLE is acted on at the very end, through ShowWindow.
    w->style = style & ~(WS_VISIBLE | WS_DISABLED);
    w->enabled = (style & WS_DISABLED) == 0;
    if (style & WS_CHILD) {
        if (get(parent) == nullptr) return nullptr;
        w->parent = parent;
        // For a child the menu argument carries the control's id, of which the low 16 bits are
        // kept.
        w->id = int(uintptr_t(menu) & 0xFFFF);
        w->font = get(parent)->font;
        if (x == CW_USEDEFAULT) x = 0;
        if (y == CW_USEDEFAULT) y = 0;
        if (width == CW_USEDEFAULT) width = 0;
        if (height == CW_USEDEFAULT) height = 0;
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    } else {
        // A default x replaces y as well, even one the caller gave; a default y alone leaves x as
        // it is. Width and height below follow the same pattern.
        if (x == CW_USEDEFAULT) x = 60, y = 30;
        if (y == CW_USEDEFAULT) y = 30;
        if (width == CW_USEDEFAULT) width = 500, height = 300;
        if (height == CW_USEDEFAULT) height = 300;
        // Keeps at least one pixel each way, since a surface of this size is made below.
        width = std::max(width, 1);
        height = std::max(height, 1);
        // If parent is a control, its top-level window becomes the owner. The parent field of a
        // top-level window thus holds a top-level window or null, which DestroyWindow relies on to
        // find owned pop-ups.
        if (Window *owner = top_window(parent)) w->parent = owner->self;
        w->rect = RECT{x, y, x + width, y + height};
        NativeWindowDesc desc;
        desc.title = w->text;
        if (style & WS_POPUP) {
            Insets in = popup_insets(style);
            w->surface = std::make_unique<Surface>(width, height);
            w->clientX = in.left;
            w->clientY = in.top;
            // A frame wider than the window leaves an empty client area, not a negative one.
            w->clientW = std::max(0, width - in.left - in.right);
            w->clientH = std::max(0, height - in.top - in.bottom);
            desc.decorated = false;
            desc.x = x;
            desc.y = y;
            w->kind = WindowKind::Dialog;
        } else {
            /* The desktop draws the caption; the menu bar is ours, inside the surface. */
            int surfaceH = std::max(1, height - kDesktopCaption);
            // With the default 500 x 300 the surface is 500 x 280; a menu bar takes 20 more rows,
            // which leaves a client area of 500 x 260.
            w->surface = std::make_unique<Surface>(width, surfaceH);
            const res::Menu *m = nullptr;
            if (!cls->menuName.empty()) m = res::find_menu(cls->menuName.c_str());
            else if (cls->menuNumber != 0)
                m = res::find_menu(MAKEINTRESOURCE(cls->menuNumber));
            if (m != nullptr) {
                w->menuBar = std::make_unique<MenuBar>();
                w->menuBar->menu = m;
            }
            w->clientY = m ? kMenuBarHeight : 0;
            w->clientW = width;
            w->clientH = std::max(0, surfaceH - w->clientY);
            desc.decorated = true;
            desc.x = x;
            desc.y = y + kDesktopCaption;
            // An overlapped window made while a main window exists is treated as a dialog.
            w->kind = s.mainWindow == nullptr ? WindowKind::Main : WindowKind::Dialog;
            if (w->kind == WindowKind::Main) {
                desc.tallestBoxHeight = dlg::tallest_box_height();
                desc.clientTop = w->clientY;
                RECT boxes = dlg::boxes_extent();
                // The boxes' extent is moved from client to surface coordinates, down 20 rows when
                // there is a menu bar. An empty extent is passed on unshifted, so it stays
                // recognisable as empty.
                desc.boxes = is_empty(boxes) ? boxes
                                             : RECT{boxes.left + w->clientX, boxes.top + w->clientY,
                                                    boxes.right + w->clientX, boxes.bottom + w->clientY};
            }
        }
        desc.width = w->surface->width;
        desc.height = w->surface->height;
        if (Window *owner = get(w->parent)) desc.owner = owner->native;
        desc.icon = icon_resource(cls->icon);
        // Only the title given to the desktop may differ; w->text keeps what the program passed.
        if (w->kind == WindowKind::Main) desc.title = recording::shown_title(desc.title);
        w->native = backend().create_window(desc);
        recording::window_created(w->native);
    }
    // Ownership moves into the table on the next line, so the window is reached through this
    // pointer from there on. It is not used after WM_CREATE, whose handler may destroy the window.
    Window *raw = w.get();
    HWND hwnd = HWND(s.windows.add(std::move(w)));
    raw->self = hwnd;
    s.creation.push_back(hwnd);
    if (raw->is_child()) {
        get(raw->parent)->children.push_back(hwnd);
    } else {
        // The front of zOrder is the top, so a new window starts above the others.
        s.zOrder.insert(s.zOrder.begin(), hwnd);
        if (raw->kind == WindowKind::Main && s.mainWindow == nullptr) s.mainWindow = hwnd;
        draw_frame(*raw);
    }
    // A result of -1 refuses the window. It is taken down the normal way, so its procedure also
    // gets WM_DESTROY.
    if (call_proc(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window itself.
    if (get(hwnd) == nullptr) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Works in a fixed order: owned pop-ups, then focus, capture and screen, then WM_DESTROY to the
// whole subtree, then the shared lists, and the Window objects last. Returns FALSE for a dead
// window and for one already on its way out, so a handler that calls it again on the same window
// does no harm.
BOOL DestroyWindow(HWND hwnd)
{
    State &s = state();
    Window *w = get(hwnd);
    if (w == nullptr || w->destroying) return FALSE;

    /* Owned pop-ups go first, as their owner's children would. */
    for (HWND h : std::vector<HWND>(s.zOrder)) {
        Window *o = get(h);
        if (o != nullptr && h != hwnd && o->parent == hwnd && !o->destroying) DestroyWindow(h);
    }
    // Destroying the pop-ups ran the program's procedures, which may have destroyed hwnd too.
    w = get(hwnd);
    if (w == nullptr) return FALSE;

    std::vector<HWND> doomed;
    collect_subtree(hwnd, doomed);
    // Marked before any further message goes out: a nested DestroyWindow on one of these returns
    // at once, so w and the handles in doomed stay usable through the calls below.
    for (HWND h : doomed) get(h)->destroying = true;
    if (s.captureChild != nullptr && in_subtree(hwnd, s.captureChild)) s.captureChild = nullptr;

    bool wasVisible = w->visible;
    if (w->is_top_level()) {
        if (w->menuBar) w->menuBar->mode = MenuBar::Mode::Closed;
        // Measured before hiding, while the native window can still be asked for its position.
        // uncover then looks for hwnd in zOrder to learn which windows lie below, so hwnd must not
        // be erased from that list until later.
        RECT covered = screen_rect(*w);
        if (w->visible && w->native != 0) backend().show_window(w->native, false);
        w->visible = false;
        if (wasVisible) {
            uncover(*w, covered);
            s.pointerRecheck = true;
        }
        if (s.dragWindow == hwnd) s.dragWindow = nullptr;
        deactivate(*w);
    } else if (s.focus != nullptr && in_subtree(hwnd, s.focus)) {
        set_focus_internal(nullptr);
    }

    /* Every window of the subtree hears WM_DESTROY, children before their parent,
       while all of them still exist. */
    for (HWND h : doomed) call_proc(h, WM_DESTROY, 0, 0);

    // Done after the WM_DESTROY round so that timers, posted messages and focus the handlers set
    // up on these windows go as well.
    for (HWND h : doomed) {
        remove_timers_of(h);
        std::erase_if(s.posted, [h](const MSG &m) { return m.hwnd == h; });
        std::erase(s.creation, h);
        if (s.focus == h) s.focus = nullptr;
        if (s.active == h) s.active = nullptr;
    }
    // Copied out because w is gone once the table gives up the windows below.
    HWND parent = w->parent;
    bool child = w->is_child();
    RECT rect = w->rect;
    if (!child) {
        for (HDC dc : w->dcs) gdi::release_window_dc(dc);
        w->dcs.clear();
        if (w->native != 0) backend().destroy_window(w->native);
        std::erase(s.zOrder, hwnd);
        // The next overlapped window created can become the main window again.
        if (s.mainWindow == hwnd) s.mainWindow = nullptr;
    }
    // Only a child is listed in its parent's children; for a pop-up, parent is the owner, which
    // does not list it.
    if (Window *p = get(parent); p != nullptr && child) std::erase(p->children, hwnd);
    for (HWND h : doomed) s.windows.take(h);
    /* What the child covered shows its parent again. */
    if (Window *p = get(parent); p != nullptr && child && wasVisible && !p->destroying) invalidate(*p, &rect, true);
    return TRUE;
}

// Returns whether the window was visible before, not whether the call worked. Any command other
// than SW_HIDE shows the window.
BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    Window *w = get(hwnd);
    if (w == nullptr) return FALSE;
    BOOL wasVisible = w->visible;
    bool show = cmdShow != SW_HIDE;
    if (show == w->visible) {
        // Showing a visible window repaints nothing; it only brings an inactive, enabled top-level
        // window to the front.
        if (show && w->is_top_level() && w->enabled && state().active != hwnd) activate(hwnd);
        return wasVisible;
    }
    w->visible = show;
    if (w->is_top_level()) {
        state().pointerRecheck = true;
        if (!show && state().dragWindow == hwnd) state().dragWindow = nullptr;
        // Taken before the backend hides the window, as uncover needs the place it had on the
        // screen.
        RECT covered = screen_rect(*w);
        if (w->native != 0) backend().show_window(w->native, show);
        if (show && w->native != 0 && w->kind != WindowKind::Main) backend().window_words(w->native, words_of(*w));
        if (show) {
            // The whole client area is to be painted and the whole surface presented, frame
            // included. A disabled window is shown without being activated.
            invalidate(*w, nullptr, true);
            mark_all(*w);
            if (w->enabled) activate(hwnd);
        } else {
            uncover(*w, covered);
            deactivate(*w);
        }
    } else {
        if (show) {
            invalidate(*w, nullptr, true);
        } else {
            State &s = state();
            if (s.focus != nullptr && in_subtree(hwnd, s.focus)) set_focus_internal(nullptr);
            // A child's rect is already in its parent's client coordinates, so it serves directly
            // as the area to repaint.
            if (Window *p = get(w->parent)) invalidate(*p, &w->rect, true);
        }
    }
    return wasVisible;
}

BOOL IsWindow(HWND hwnd) { return get(hwnd) != nullptr; }

// Returns whether the window was disabled before the call: disabling an enabled window gives
// FALSE. WM_ENABLE is sent only when the state changes.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    State &s = state();
    Window *w = get(hwnd);
    if (w == nullptr) return FALSE;
    BOOL wasDisabled = !w->enabled;
    bool on = enable != FALSE;
    if (on == w->enabled) return wasDisabled;
    w->enabled = on;
    if (!on) {
        // A disabled window may keep neither an open menu, nor the pressed control, nor the focus,
        // so all three are given up before it is told.
        if (w->menuBar) menu_close(*w);
        if (s.captureChild != nullptr && in_subtree(hwnd, s.captureChild)) s.captureChild = nullptr;
        if (s.focus != nullptr && in_subtree(hwnd, s.focus)) set_focus_internal(nullptr);
        // Giving up the focus can run program code that destroys the window.
        if (get(hwnd) == nullptr) return wasDisabled;
    }
    call_proc(hwnd, WM_ENABLE, WPARAM(on), 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window *w = get(hwnd);
    return w != nullptr && w->enabled;
}

HWND GetParent(HWND hwnd)
{
    Window *w = get(hwnd);
    // For a pop-up this is its owner. A parent or owner that no longer exists gives null instead
    // of a stale handle.
    return w && get(w->parent) ? w->parent : nullptr;
}

LONG GetWindowLong(HWND hwnd, int index)
{
    Window *w = get(hwnd);
    if (w == nullptr) return 0;
    switch (index) {
    // Puts together again what CreateWindow split: the stored style plus the current visible and
    // enabled flags.
    case GWL_STYLE: return LONG(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_ID: return w->id;
    default: return 0;
    }
}

void GetClientRect(HWND hwnd, RECT *rect)
{
    if (rect == nullptr) return;
    Window *w = get(hwnd);
    if (w == nullptr) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    if (w->is_top_level()) *rect = RECT{0, 0, w->clientW, w->clientH};
    else
        *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

void GetWindowRect(HWND hwnd, RECT *rect)
{
    if (rect == nullptr) return;
    Window *w = get(hwnd);
    if (w == nullptr) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    if (w->is_top_level()) {
        POINT p = surface_origin_on_screen(*w);
        // Takes the caption off again to get the outer rectangle: a surface at (60, 50) gives a
        // top of 30, and with a height of 300 a bottom of 330. The position is the current one,
        // the size the one in rect.
        int top = p.y - (w->style & WS_POPUP ? 0 : kDesktopCaption);
        *rect = RECT{p.x, top, p.x + (w->rect.right - w->rect.left), top + (w->rect.bottom - w->rect.top)};
    } else {
        POINT p = client_origin_on_screen(hwnd);
        *rect = RECT{p.x, p.y, p.x + (w->rect.right - w->rect.left), p.y + (w->rect.bottom - w->rect.top)};
    }
}

void SetWindowText(HWND hwnd, LPCSTR text)
{
    Window *w = get(hwnd);
    if (w == nullptr) return;
    w->text = text ? text : "";
    /* A caption is the layer's to draw; a control shows its text at its next paint. */
    if (w->is_top_level()) draw_frame(*w);
    else
        invalidate(*w, nullptr, true);
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0) return 0;
    Window *w = get(hwnd);
    std::string text = w ? w->text : std::string();
    // Leaves room for the terminator: with a size of 5, "Options" is cut to "Opti" and 4 is
    // returned. A dead window gives an empty string.
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int(n);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window *w = get(hwnd);
    if (w == nullptr) return 0;
    switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are not part of its identity, so 0xF063 still counts as
        // SC_CLOSE (0xF060). WM_CLOSE goes through the window's own procedure, which may refuse to
        // close.
        if ((wParam & 0xFFF0) == SC_CLOSE) call_proc(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
        /* System keys belong to the top-level window, as the platform passes them up. */
        if (w->is_child()) return w->parent ? call_proc(w->parent, message, wParam, lParam) : 0;
        // Bit 29 of lParam tells whether Alt was down with the key. It separates Alt+F4, which
        // closes, from plain F10, which selects the menu bar.
        bool alt = (lParam & (1L << 29)) != 0;
        if (message == WM_SYSKEYDOWN && wParam == VK_F4 && alt) {
            call_proc(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        if (!w->menuBar || !w->enabled) return 0;
        // F10, or Alt pressed and released alone, selects the first title without opening it. A
        // letter or digit with Alt goes to the menu's mnemonics and beeps if none takes it; the
        // test against 0x80 keeps the value in the range std::isalnum accepts.
        if (message == WM_SYSKEYDOWN && wParam == VK_F10 && !alt) menu_enter(*w, 0, false);
        else if (message == WM_SYSKEYUP && wParam == VK_MENU && state().altAlone)
            menu_enter(*w, 0, false);
        else if (message == WM_SYSCHAR && wParam < 0x80 && std::isalnum(int(wParam)) &&
                 !menu_mnemonic(*w, char(std::toupper(int(wParam)))))
            MessageBeep(0);
        return 0;
    }
    case WM_ERASEBKGND: {
        HDC dc = dc_from_param(wParam);
        uint32_t color = 0;
        paint::Target t;
        // Without a brush colour or a usable DC nothing is filled, and 0 tells the sender that the
        // background was not erased.
        if (w->cls == nullptr || !gdi::brush_color(w->cls->brush, color) || !gdi::target_of(dc, t)) return 0;
        RECT client;
        GetClientRect(hwnd, &client);
        paint::fill_rect(t, client, color);
        // The client rectangle is moved to surface coordinates and cut to the DC's clip, so only
        // pixels the fill could reach are marked for presenting.
        mark_drawn(hwnd, intersect(offset(client, t.originX, t.originY), t.clip));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Beginning and ending a paint without drawing still validates the window, as on the
        // platform; otherwise WM_PAINT would keep coming.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCHITTEST: return HTCLIENT;
    case WM_GETDLGCODE: return 0;
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    default: return 0;
    }
}

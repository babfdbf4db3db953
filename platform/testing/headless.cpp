/*
 * DESCRIPTION: A headless run (headless.h): installs the headless backend over a
 * reset layer and turns a test's input, given in the layer's terms, into the
 * backend's events, as a desktop would send them.
 */
#include "platform/testing/headless.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/internal/codepage.h"
#include "platform/user/user_internal.h"

namespace plat::headless {

namespace {

// Not owned: set_backend takes the unique_ptr, and this plain pointer keeps the concrete type
// within reach for the test calls below. A new install points it at the new backend.
HeadlessBackend *current = nullptr;

// Nearly all calls below reach the backend through here, so a test that forgot install stops with
// a message instead of dereferencing null.
HeadlessBackend &hb()
{
    if (current == nullptr) {
        std::fprintf(stderr, "gemlift: the headless backend is not installed\n");
        std::abort();
    }
    return *current;
}

// Events and pictures are addressed by top-level window, so a control's handle gives the id of the
// window holding it; 0 when there is none.
NativeId native_of(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    return top ? top->native : 0;
}

/* The character a key types on a US keyboard, or 0. */
char typed_char(int vk, unsigned mods)
{
    bool shift = (mods & kModShift) != 0;
    if (vk >= 'A' && vk <= 'Z') return shift ? char(vk) : char(std::tolower(vk));
    // The string is indexed by the digit: Shift with '2' takes index 2, '@', and Shift with '0'
    // takes index 0, ')'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : char(vk);
    if (vk == VK_SPACE) return ' ';
    return 0;
}

int modifier_key(unsigned bit) { return bit == kModShift ? VK_SHIFT : bit == kModCtrl ? VK_CONTROL : VK_MENU; }

/* A mouse event at a window's client point: in its surface's pixels, or in
   Screen mode in the screen's. */
bool mouse_event(HWND hwnd, int x, int y, Event &e)
{
    // Fills in the window and moves x and y from client to surface coordinates; when it fails, the
    // callers send nothing.
    if (!wm::client_to_surface(hwnd, x, y, e.window)) return false;
    if (hb().present_mode() == PresentMode::Screen) {
        // The backend shows one picture here, so the surface's origin is added and no window
        // named: surface point (10, 20) with its origin at (100, 50) becomes (110, 70).
        POINT o = wm::surface_origin_on_screen(*wm::top_window(hwnd));
        x += o.x;
        y += o.y;
        e.window = 0;
    }
    e.x = x;
    e.y = y;
    return true;
}

} // namespace

void install(const Options &options)
{
    inspect::reset_layer();
    auto backend = std::make_unique<HeadlessBackend>(
        BackendOptions{options.modulePath, options.calendarSeconds, options.keepPresented});
    // Taken before the move, which leaves the local unique_ptr null.
    current = backend.get();
    set_backend(std::move(backend));
}

void set_idle_hook(IdleHook hook)
{
    // Without a backend the hook is dropped silently, not refused with an abort, so install has to
    // come first.
    if (current != nullptr) current->set_hook(std::move(hook));
}

uint64_t now_us() { return hb().now_us(); }
void set_now_us(uint64_t t) { hb().set_now(t); }

void hold_us(uint64_t us) { hb().hold(us); }

void mouse_move(HWND hwnd, int x, int y)
{
    Event e;
    e.kind = EventKind::MouseMove;
    if (mouse_event(hwnd, x, y, e)) hb().push(e);
}

void click(HWND hwnd, int x, int y)
{
    Event e;
    // The point is worked out once for both events, so a window that moves on the press does not
    // shift the release.
    if (!mouse_event(hwnd, x, y, e)) return;
    e.button = 1;
    e.kind = EventKind::ButtonDown;
    hb().push(e);
    e.kind = EventKind::ButtonUp;
    hb().push(e);
}

void mouse_button(HWND hwnd, int x, int y, bool down)
{
    Event e;
    if (!mouse_event(hwnd, x, y, e)) return;
    e.button = 1;
    e.kind = down ? EventKind::ButtonDown : EventKind::ButtonUp;
    hb().push(e);
}

void mouse_leave()
{
    Event e;
    e.kind = EventKind::Leave;
    e.window = hb().present_mode() == PresentMode::Screen ? 0 : native_of(wm::state().mainWindow);
    hb().push(e);
}

void screen_mouse_move(int x, int y)
{
    Event e;
    e.kind = EventKind::MouseMove;
    e.x = x;
    e.y = y;
    hb().push(e);
}

void screen_click(int x, int y)
{
    Event e;
    e.x = x;
    e.y = y;
    e.button = 1;
    e.kind = EventKind::ButtonDown;
    hb().push(e);
    e.kind = EventKind::ButtonUp;
    hb().push(e);
}

void key(int vk, unsigned mods)
{
    HeadlessBackend &b = hb();
    Event e;
    // Keys go to the top-level window of the focus, or to the active window when nothing has the
    // focus.
    e.window = native_of(wm::state().focus ? wm::state().focus : wm::state().active);
    /* Modifiers go down first and up last, as a keyboard gives them. */
    unsigned held = 0;
    for (unsigned bit : {unsigned(kModCtrl), unsigned(kModShift), unsigned(kModAlt)}) {
        // A modifier sent as the key itself is left out here, or it would go down twice.
        if (!(mods & bit) || modifier_key(bit) == vk) continue;
        held |= bit;
        e.kind = EventKind::KeyDown;
        e.key = modifier_key(bit);
        // The modifiers build up as they go down: for Ctrl+Shift+A, Ctrl carries Ctrl alone, then
        // Shift carries both.
        e.mods = held;
        b.push(e);
    }
    e.kind = EventKind::KeyDown;
    e.key = vk;
    e.mods = mods;
    b.push(e);
    // The text comes between the key's down and up. Ctrl or Alt suppresses it, and keys typed_char
    // does not know send none.
    if (char c = typed_char(vk, mods); c != 0 && !(mods & (kModAlt | kModCtrl))) {
        Event t = e;
        t.kind = EventKind::Text;
        t.text = std::string(1, c);
        b.push(t);
    }
    e.kind = EventKind::KeyUp;
    b.push(e);
    for (unsigned bit : {unsigned(kModAlt), unsigned(kModShift), unsigned(kModCtrl)}) {
        if (!(held & bit)) continue;
        // Cleared before the event, so a release no longer counts its own key: after Ctrl+Shift+A,
        // Shift goes up with Ctrl held, then Ctrl with nothing.
        held &= ~bit;
        e.kind = EventKind::KeyUp;
        e.key = modifier_key(bit);
        e.mods = held;
        b.push(e);
    }
}

void type_text(const std::string &utf8)
{
    HeadlessBackend &b = hb();
    Event e;
    e.window = native_of(wm::state().focus ? wm::state().focus : wm::state().active);
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t n = 0;
        // n comes back as the character's length in bytes and drives the loop: "é" gives 2, so
        // both bytes travel in one text event.
        cp::utf8_decode(std::string_view(utf8).substr(i), n); /* one character a text event */
        std::string ch = utf8.substr(i, n);
        i += n;
        /* Letters, digits and the space come from their keys, as typing them would. */
        int vk = 0;
        unsigned mods = 0;
        // 'a' and 'A' both give key 'A', the capital with kModShift in mods; unlike key(), no
        // separate Shift press is sent. Other characters, punctuation included, arrive as text
        // alone.
        if (n == 1 && std::isalnum(c)) {
            vk = std::toupper(c);
            mods = std::isupper(c) ? unsigned(kModShift) : 0u;
        } else if (n == 1 && c == ' ') {
            vk = VK_SPACE;
        }
        if (vk != 0) {
            e.kind = EventKind::KeyDown;
            e.key = vk;
            e.mods = mods;
            b.push(e);
        }
        Event t = e;
        t.kind = EventKind::Text;
        t.key = 0;
        t.mods = mods;
        t.text = ch;
        b.push(t);
        if (vk != 0) {
            e.kind = EventKind::KeyUp;
            b.push(e);
        }
    }
}

void desktop_focus(bool in)
{
    wm::State &s = wm::state();
    Event e;
    e.kind = in ? EventKind::FocusIn : EventKind::FocusOut;
    // The window is the focus's top-level one, else the active one, else the main window, so the
    // event has a target even before anything takes the focus.
    HWND which = s.focus ? wm::top_level_of(s.focus) : s.active;
    if (which == nullptr) which = s.mainWindow;
    e.window = native_of(which);
    hb().push(e);
}

void desktop_expose(HWND top)
{
    Event e;
    e.kind = EventKind::Expose;
    e.window = native_of(top);
    // A window without a native id has nothing on the desktop to expose.
    if (e.window != 0) hb().push(e);
}

void desktop_refresh()
{
    Event e;
    e.kind = EventKind::Refresh;
    hb().push(e);
}

std::vector<int> menu_keys(UINT id)
{
    const wm::Window *main = wm::get(wm::state().mainWindow);
    return main != nullptr ? wm::menu_keys_of_command(*main, id) : std::vector<int>{};
}

int beep_count() { return hb().beeps(); }

long present_count() { return hb().present_count(); }

void keep_presented(bool on)
{
    hb().keep_presented(on);
    /* What was shown before was not kept: the next pass shows everything whole. */
    Event e;
    e.kind = EventKind::Refresh;
    if (on) hb().push(e);
}

bool keeps_presented() { return hb().keeps_presented(); }

Surface presented_pixels(HWND top)
{
    const Surface *s = hb().presented(native_of(top));
    // A copy, or a default Surface when the backend holds no picture for the window; callers
    // compare sizes before reading pixels.
    return s ? *s : Surface();
}

std::vector<RECT> last_presented(HWND top) { return hb().last_changed(native_of(top)); }

void set_screen_mode(bool on, const RECT &area)
{
    hb().set_mode(on ? PresentMode::Screen : PresentMode::Windows, area);
}

void set_work_area(const RECT &area) { hb().set_work_area(area); }

// A reference, unlike the copy presented_pixels gives: a caller that needs the picture past a
// later present or install must copy it.
const Surface &presented_screen() { return hb().presented_screen(); }

WindowWords words_told(HWND top) { return hb().words(native_of(top)); }

std::vector<TextDrawn> texts_drawn(HWND top)
{
    std::vector<TextDrawn> out;
    const NativeId id = native_of(top);
    for (const auto &d : hb().drawn_texts())
        if (d.window == id) out.push_back(TextDrawn{d.x, d.y, d.text});
    return out;
}

std::vector<RECT> last_presented_screen() { return hb().last_screen_changed(); }

} // namespace plat::headless

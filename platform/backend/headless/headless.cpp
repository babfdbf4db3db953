/*
 * DESCRIPTION: The headless backend: no display, a virtual clock that moves only
 * when told, input queued by a test or the replay driver, and the inspection
 * functions of platform/headless.h (windows, pixels, objects, beeps, cursor).
 * When the program waits with nothing due, wait_event hands control to the idle
 * hook, which plays the next part of the script.
 */
#include "platform/headless.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include <png.h>

#include "platform/internal/backend.h"
#include "platform/internal/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/user/user_internal.h"

namespace plat::headless {

/* ------------------------------------------------------------------------ */
/* The backend                                                              */
/* ------------------------------------------------------------------------ */

namespace {

// Holds the whole simulated desktop: window records, a FIFO of input events and a clock in
// microseconds. Only wait_event and set_now move the clock, so a run depends on the script and not
// on real time. Drawing and cursor calls are dropped or merely counted.
class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(const Options &o) : options_(o) {}

    NativeId create_window(const NativeWindowSpec &spec) override
    {
        // Ids start at 1 and are not reused, which leaves 0 free to mean "no native window", as
        // native_of returns it.
        NativeId id = ++lastId_;
        windows_[id] = Native{spec, false};
        return id;
    }
    void destroy_window(NativeId id) override { windows_.erase(id); }
    void show_window(NativeId id, bool shown) override
    {
        if (auto it = windows_.find(id); it != windows_.end()) it->second.shown = shown;
    }
    void activate_window(NativeId) override {}
    // For an unknown id x and y are left as they were, so the caller has to initialise them. A
    // known window reports the place it was created at.
    void window_position(NativeId id, int &x, int &y) override
    {
        if (auto it = windows_.find(id); it != windows_.end()) {
            x = it->second.spec.x;
            y = it->second.spec.y;
        }
    }
    void present(NativeId, const Surface &) override { ++presents_; }
    void set_cursor(const res::Cursor *) override {}
    void set_system_cursor(SystemCursor) override {}
    void beep() override { ++beeps_; }
    uint64_t now_us() override { return now_; }
    // The calendar follows the virtual clock in whole seconds: with now_ at 2,500,000 it is
    // calendarSeconds + 2.
    int64_t calendar_seconds() override { return options_.calendarSeconds + int64_t(now_ / 1000000u); }
    std::string module_path() override { return options_.modulePath; }

    // True means out holds an event. False means either that the deadline has come or that the
    // hook ran without queuing input, so the caller must check the clock and its own queues again.
    // ScriptEnded leaves through here when nothing more can happen.
    bool wait_event(uint64_t deadline, Event &out) override
    {
        if (pop(out)) return true;
        // Tested after the queue, so input already waiting is delivered even when the deadline has
        // passed, and the hook is not run while something is due.
        if (now_ >= deadline) return false;
        if (!hook_) {
            /* Without a script nothing can come: a wait without a deadline is the end. */
            if (deadline == UINT64_MAX) throw ScriptEnded{};
            // Time jumps straight to the deadline: waiting at 0 for 55,000 sets the clock to
            // 55,000 at once, with no real delay.
            now_ = deadline;
            return false;
        }
        IdleHook hook = hook_; /* the hook may replace itself */
        if (!hook(deadline)) throw ScriptEnded{};
        // A hook may step too far. With a deadline of 100 and a hook that sets 250, the clock is
        // pulled back to 100, so the caller handles what is due at 100 at its proper time.
        if (now_ > deadline) now_ = deadline;
        /* Whatever the hook did (input, clock, a posted message), the loop looks again. */
        return pop(out);
    }

    void push(Event e) { events_.push_back(std::move(e)); }
    void set_hook(IdleHook h) { hook_ = std::move(h); }
    void set_now(uint64_t t) { now_ = t; }
    int beeps() const { return beeps_; }

private:
    struct Native {
        NativeWindowSpec spec;
        bool shown = false;
    };

    bool pop(Event &out)
    {
        if (events_.empty()) return false;
        out = std::move(events_.front());
        events_.pop_front();
        return true;
    }

    Options options_;
    std::map<NativeId, Native> windows_;
    NativeId lastId_ = 0;
    std::deque<Event> events_;
    IdleHook hook_;
    uint64_t now_ = 0;
    int beeps_ = 0;
    long presents_ = 0;
};

// Borrowed pointer: set_backend takes ownership in install, so this is valid only while that
// backend stays installed.
HeadlessBackend *current = nullptr;

HeadlessBackend &hb()
{
    if (current == nullptr) {
        std::fprintf(stderr, "gemlift: the headless backend is not installed\n");
        std::abort();
    }
    return *current;
}

// Events are addressed to native windows, which belong to top-level windows, so a child is
// resolved to its top window first. The result is 0 when there is none.
NativeId native_of(HWND hwnd)
{
    wm::Window *top = wm::top_window(hwnd);
    return top ? top->native : 0;
}

/* The character a key types on a US keyboard, or 0. */
char typed_char(int vk, unsigned mods)
{
    bool shift = (mods & kModShift) != 0;
    // Letter key codes equal the capital ASCII letters, so the shifted case is the code itself.
    if (vk >= 'A' && vk <= 'Z') return shift ? char(vk) : char(std::tolower(vk));
    // The string is the shifted digit row indexed by digit: '2' gives index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : char(vk);
    if (vk == VK_SPACE) return ' ';
    return 0;
}

// Takes a single bit, not a mask; whatever is neither Shift nor Ctrl comes out as VK_MENU.
int modifier_key(unsigned bit) { return bit == kModShift ? VK_SHIFT : bit == kModCtrl ? VK_CONTROL : VK_MENU; }

} // namespace

/* ------------------------------------------------------------------------ */
/* Controls                                                                 */
/* ------------------------------------------------------------------------ */

void install(const Options &options)
{
    // The layer's state is reset while any earlier backend is still installed, since set_backend
    // comes last.
    wm::reset();
    gdi::reset();
    kernel::reset_global_memory();
    auto backend = std::make_unique<HeadlessBackend>(options);
    // Taken before the move, which leaves the unique_ptr empty.
    current = backend.get();
    set_backend(std::move(backend));
}

// Without a headless backend this does nothing, where the calls that go through hb() abort. Each
// install makes a backend with no hook, so set the hook after it.
void set_idle_hook(IdleHook hook)
{
    if (current != nullptr) current->set_hook(std::move(hook));
}

uint64_t now_us() { return hb().now_us(); }
void set_now_us(uint64_t t) { hb().set_now(t); }

std::optional<uint64_t> timer_due_us(HWND hwnd, UINT id) { return wm::timer_due(hwnd, id); }
std::optional<uint64_t> next_timer_due_us() { return wm::next_timer_due(); }

void mouse_move(HWND hwnd, int x, int y)
{
    Event e;
    e.kind = EventKind::MouseMove;
    // Converts the point from client to surface coordinates in place and fills in the target
    // window; on failure nothing is queued.
    if (!wm::client_to_surface(hwnd, x, y, e.window)) return;
    e.x = x;
    e.y = y;
    hb().push(e);
}

void click(HWND hwnd, int x, int y)
{
    Event e;
    if (!wm::client_to_surface(hwnd, x, y, e.window)) return;
    e.x = x;
    e.y = y;
    e.button = 1;
    e.kind = EventKind::ButtonDown;
    // push takes its event by value, so e can be reused for the release at the same point.
    hb().push(e);
    e.kind = EventKind::ButtonUp;
    hb().push(e);
}

// Queues what one keystroke produces. For 'S' with Ctrl and Shift: Ctrl down, Shift down, S down,
// S up, Shift up, Ctrl up, and no Text event because Ctrl is held.
void key(int vk, unsigned mods)
{
    HeadlessBackend &b = hb();
    Event e;
    e.window = native_of(wm::state().focus ? wm::state().focus : wm::state().active);
    /* Modifiers go down first and up last, as a keyboard gives them. */
    unsigned held = 0;
    for (unsigned bit : {unsigned(kModCtrl), unsigned(kModShift), unsigned(kModAlt)}) {
        // When the key is itself the modifier it is skipped here, so that VK_SHIFT with kModShift
        // goes down and up once and not twice.
        if (!(mods & bit) || modifier_key(bit) == vk) continue;
        held |= bit;
        e.kind = EventKind::KeyDown;
        e.key = modifier_key(bit);
        e.mods = held;
        b.push(e);
    }
    e.kind = EventKind::KeyDown;
    e.key = vk;
    e.mods = mods;
    b.push(e);
    // Text sits between the key's down and up. It is built in a copy, so the KeyUp below carries
    // no text.
    if (char c = typed_char(vk, mods); c != 0 && !(mods & (kModAlt | kModCtrl))) {
        Event t = e;
        t.kind = EventKind::Text;
        t.text = std::string(1, c);
        b.push(t);
    }
    e.kind = EventKind::KeyUp;
    b.push(e);
    for (unsigned bit : {unsigned(kModAlt), unsigned(kModShift), unsigned(kModCtrl)}) {
        // Tests held and not mods, so only modifiers pressed above are released. The bit is
        // cleared before the push: a release reports what is still down.
        if (!(held & bit)) continue;
        held &= ~bit;
        e.kind = EventKind::KeyUp;
        e.key = modifier_key(bit);
        e.mods = held;
        b.push(e);
    }
}

// Unlike key(), Shift shows only in mods and gets no events of its own. "H!" queues H down, Text
// "H", H up, then just Text "!", as punctuation has no key here.
void type_text(const std::string &utf8)
{
    HeadlessBackend &b = hb();
    Event e;
    e.window = native_of(wm::state().focus ? wm::state().focus : wm::state().active);
    for (size_t i = 0; i < utf8.size();) {
        // The cast keeps bytes above 0x7F positive, which isalnum and toupper require.
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Length from the UTF-8 lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A stray
        // continuation byte counts as 1, so the loop still advances.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the string is shortened to the bytes left.
        n = std::min(n, utf8.size() - i);
        std::string ch = utf8.substr(i, n);
        i += n;
        /* Letters, digits and the space come from their keys, as typing them would. */
        int vk = 0;
        unsigned mods = 0;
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
        // e may still hold the previous character's key and mods, so both are set afresh in the
        // copy.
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
    // The window is chosen in order: the top level holding the focus, the active window, the main
    // window. Only an event is queued; the focus state is not touched here.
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
    if (e.window != 0) hb().push(e);
}

/* ------------------------------------------------------------------------ */
/* What the program did                                                     */
/* ------------------------------------------------------------------------ */

ObjectCounts object_counts()
{
    gdi::Counts c = gdi::live_counts();
    return ObjectCounts{c.dc, c.bitmap, c.brush, c.pen, c.region};
}

int beep_count() { return hb().beeps(); }

std::string cursor_name() { return wm::cursor_name(wm::state().cursor); }

std::vector<WindowInfo> windows()
{
    std::vector<WindowInfo> out;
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
        // Focus on a child marks its top-level window.
        info.focus = focusTop == h;
        info.enabled = w->enabled;
        for (HWND c : w->children) info.texts.push_back(wm::text_of(c));
        out.push_back(std::move(info));
    }
    return out;
}

HWND main_window() { return wm::state().mainWindow; }

HWND focus_window()
{
    wm::State &s = wm::state();
    if (HWND top = wm::top_level_of(s.focus)) return top;
    // The active handle is returned only if it still resolves to a window.
    return wm::get(s.active) ? s.active : nullptr;
}

/* The screen as a person sees it: every visible top-level window's whole surface
   (the main window's menu bar and client area, each box with its frame) at its
   place, topmost last, on the desktop's colour where a box reaches past the main
   window. */
Surface screen_pixels()
{
    std::vector<HWND> tops = wm::top_levels();
    bool any = false;
    RECT all{0, 0, 0, 0};
    for (HWND h : tops) {
        wm::Window *w = wm::get(h);
        if (w == nullptr || !w->visible || w->surface == nullptr) continue;
        POINT o = wm::surface_origin_on_screen(*w);
        RECT r{o.x, o.y, o.x + w->surface->width, o.y + w->surface->height};
        // The first window replaces the zero rectangle; otherwise the union would always reach to
        // (0, 0). A lone 200x100 window at (100, 50) gives a 200x100 picture, not 300x150.
        if (!any) all = r;
        all = RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                   std::max(all.bottom, r.bottom)};
        any = true;
    }
    if (!any) return Surface();
    Surface out(all.right - all.left, all.bottom - all.top, 0x008080);
    // Painted in reverse list order, so that windows earlier in the list overwrite later ones.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        wm::Window *w = wm::get(*it);
        // Must skip the same windows as the first pass: the picture is sized for those alone, and
        // the row writes below are not clipped.
        if (w == nullptr || !w->visible || w->surface == nullptr) continue;
        POINT o = wm::surface_origin_on_screen(*w);
        for (int y = 0; y < w->surface->height; ++y)
            for (int x = 0; x < w->surface->width; ++x)
                out.row(o.y - all.top + y)[o.x - all.left + x] = w->surface->at(x, y);
    }
    return out;
}

Surface client_pixels(HWND hwnd)
{
    wm::Window *w = wm::get(hwnd);
    wm::Window *top = wm::top_window(hwnd);
    if (w == nullptr || top == nullptr || top->surface == nullptr) return Surface();
    // Pixels come from the top-level window's surface, clipped to it, so the result can be smaller
    // than the client area.
    RECT c = intersect(wm::client_in_surface(*w), RECT{0, 0, top->surface->width, top->surface->height});
    Surface out(c.right - c.left, c.bottom - c.top);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.row(y)[x] = top->surface->at(c.left + x, c.top + y);
    return out;
}

bool write_png(const std::string &path, const Surface &pixels)
{
    if (pixels.width <= 0 || pixels.height <= 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(pixels.width);
    image.height = png_uint_32(pixels.height);
    image.format = PNG_FORMAT_RGB;
    // Widened to size_t before multiplying, so a large picture does not overflow int.
    std::vector<png_byte> rgb(size_t(pixels.width) * size_t(pixels.height) * 3);
    for (size_t i = 0; i < pixels.pixels.size(); ++i) {
        uint32_t p = pixels.pixels[i];
        // A pixel is 0xRRGGBB and the top byte is dropped: 0x008080 becomes 00, 80, 80. The loop
        // relies on the surface holding exactly width times height pixels.
        rgb[3 * i] = png_byte(p >> 16);
        rgb[3 * i + 1] = png_byte(p >> 8);
        rgb[3 * i + 2] = png_byte(p);
    }
    // A row stride of 0 tells libpng that the rows are tightly packed, as rgb is.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

} // namespace plat::headless

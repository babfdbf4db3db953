/*
 * DESCRIPTION: The browser backend: the layer's windows composed into one canvas,
 * mouse, keys and focus from the page, the thief as a CSS cursor, the beep through
 * Web Audio, the clocks from performance.now() and the calendar, and a wait that
 * sleeps (through Asyncify) until an event or a deadline. The settings file lives
 * in an IndexedDB-backed folder, brought up to date under the browser's lock
 * across tabs; each replacement is stored when the layer syncs it (Emscripten's
 * fsync waits for IndexedDB). Created once by web_main.cpp.
 *
 * The display path: the layer composes its top-level windows into one picture of
 * the screen area (Screen mode) and hands over the rectangles that changed; each
 * is turned into RGBA and put into the canvas with putImageData. The canvas holds
 * the picture at one canvas pixel per layer pixel; the page scales it by a whole
 * number with CSS (image-rendering: pixelated), and mouse positions are divided by
 * the same number on the way back.
 */
#include "web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>

#include "web_convert.h"

/* ---------------------------------------------------------------------------
 * The page's side
 * ------------------------------------------------------------------------- */

// clang-format off
EM_JS(void, js_canvas_size, (int width, int height), {
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    if (Module.gemliftLayout) Module.gemliftLayout();
});

EM_JS(void, js_put_pixels, (int x, int y, int width, int height, const uint8_t *rgba), {
    const canvas = document.getElementById('screen');
    if (!Module.gemliftContext) Module.gemliftContext = canvas.getContext('2d', {alpha: false});
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.gemliftContext.putImageData(new ImageData(bytes, width, height), x, y);
    // The time of the first picture since the page's navigation began.
    if (Module.gemliftFirstPictureMs === undefined) Module.gemliftFirstPictureMs = performance.now();
});

EM_JS(void, js_set_cursor, (const uint8_t *rgba, int side, int hotX, int hotY), {
    const canvas = document.getElementById('screen');
    const picture = document.createElement('canvas');
    picture.width = side;
    picture.height = side;
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, side * side * 4);
    picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes), side, side), 0, 0);
    canvas.style.cursor = 'url(' + picture.toDataURL('image/png') + ') ' + hotX + ' ' + hotY + ', default';
});

EM_JS(void, js_set_named_cursor, (const char *name), {
    document.getElementById('screen').style.cursor = UTF8ToString(name);
});

/* The page's whole-number scale, as its layout last chose it: asked on every
   mouse event, so it is read, not measured (a measure would lay the page out). */
EM_JS(int, js_picture_scale, (), {
    return Module.gemliftScale || 1;
});

EM_JS(void, js_beep, (), {
    // A 660 Hz tone of 100 ms with short fades, as the desktop's beep. Browsers
    // allow sound only after the player has touched the page; before that the
    // beep is silent.
    try {
        if (!Module.gemliftAudio) Module.gemliftAudio = new (window.AudioContext || window.webkitAudioContext)();
        const audio = Module.gemliftAudio;
        if (audio.state === 'suspended') audio.resume();
        const t = audio.currentTime;
        const tone = audio.createOscillator();
        const level = audio.createGain();
        tone.frequency.value = 660;
        level.gain.setValueAtTime(0, t);
        level.gain.linearRampToValueAtTime(0.25, t + 0.005);
        level.gain.setValueAtTime(0.25, t + 0.095);
        level.gain.linearRampToValueAtTime(0, t + 0.1);
        tone.connect(level).connect(audio.destination);
        tone.start(t);
        tone.stop(t + 0.1);
    } catch (e) {}
});

/* Sleeps until an event arrives (the page calls Module.gemliftWake) or ms pass;
   ms < 0: no deadline. */
EM_ASYNC_JS(void, js_sleep, (double ms), {
    await new Promise((resolve) => {
        let timer = null;
        Module.gemliftWake = () => { if (timer !== null) clearTimeout(timer); Module.gemliftWake = null; resolve(); };
        if (ms >= 0) timer = setTimeout(Module.gemliftWake, ms);
        // What a test watches: how often the program went to sleep, and whether
        // it sleeps now.
        Module.gemliftSleeps = (Module.gemliftSleeps || 0) + 1;
        Module.gemliftIdle = true;
    });
    Module.gemliftIdle = false;
});

EM_JS(void, js_wake, (), {
    if (Module.gemliftWake) Module.gemliftWake();
});

EM_JS(void, js_tell_deadline, (double us), {
    Module.gemliftDeadlineUs = us;
});

/* Where the program's windows are on the canvas, for a test: the screen area's
   top-left in layer-screen pixels, and each shown window's surface rectangle. */
EM_JS(void, js_tell_window, (int id, int x, int y, int width, int height, int shown), {
    if (!Module.gemliftWindows) Module.gemliftWindows = {};
    if (width < 0) delete Module.gemliftWindows[id];
    else Module.gemliftWindows[id] = {x: x, y: y, width: width, height: height, shown: !!shown};
});

EM_JS(void, js_tell_area, (int left, int top), {
    Module.gemliftScreenOrigin = [left, top];
});

/* The browser's lock on the settings, across tabs: held from the grant until
   js_unlock_settings; under it the stored file is read again from IndexedDB.
   Storage cleared while the game runs takes the program's folder with it: it is
   made again, so the next save is stored (a store that cannot be read leaves
   the folder as it is, and its save fails at its fsync). */
EM_ASYNC_JS(void, js_lock_settings, (), {
    if (navigator.locks && navigator.locks.request) {
        await new Promise((granted) => {
            navigator.locks.request('gemlift-settings', () => new Promise((release) => {
                Module.gemliftUnlock = release;
                granted();
            }));
        });
    }
    await new Promise((done) => FS.syncfs(true, () => done()));
    if (!FS.analyzePath('/settings/gemlift').exists) FS.mkdir('/settings/gemlift', 0o700);
});

/* Gives the lock back. What the program wrote under it is stored already: a
   replaced file is synced (fsync), which waits for IndexedDB. */
EM_JS(void, js_unlock_settings, (), {
    const unlock = Module.gemliftUnlock;
    Module.gemliftUnlock = null;
    if (unlock) unlock();
});
// clang-format on

namespace plat::web {

namespace {

constexpr const char *kProgramPath = "/gemlift/gemlift";
constexpr uint32_t kDesktop = 0x008080; /* the desktop's teal around the windows */
constexpr int kMargin = 8;              /* desktop shown around the game's windows */

class WebBackend final : public Backend {
public:
    explicit WebBackend(const WebOptions &options) : options_(options) {}
    void start();

    NativeId create_window(const NativeWindowDesc &desc) override;
    void destroy_window(NativeId id) override
    {
        windows_.erase(id);
        tell(id);
    }
    void show_window(NativeId id, bool shown) override
    {
        if (auto it = windows_.find(id); it != windows_.end()) it->second.shown = shown;
        tell(id);
    }
    void window_position(NativeId id, int &x, int &y) override;
    /* A box dragged by its caption: the layer composes it at its new place. */
    void move_window(NativeId id, int x, int y) override
    {
        if (auto it = windows_.find(id); it != windows_.end()) {
            it->second.x = x;
            it->second.y = y;
        }
        tell(id);
    }

    PresentMode present_mode() override { return PresentMode::Screen; }
    RECT screen_area() override { return area_; }
    void present_screen(const Surface &screen, std::span<const RECT> changed) override;
    uint32_t screen_background() override { return kDesktop; }

    void set_cursor(const res::Cursor *cursor) override;
    void set_system_cursor(SystemCursor cursor) override;
    void beep() override { js_beep(); }

    uint64_t now_us() override;
    int64_t calendar_seconds() override;
    std::string module_path() override { return kProgramPath; }
    bool wait_event(uint64_t deadline_us, Event &out) override;

    void lock_shared_files() override { js_lock_settings(); }
    void unlock_shared_files() override { js_unlock_settings(); }

    /* The page's events, from the HTML5 callbacks. */
    void push(Event e)
    {
        input_.push_back(std::move(e));
        js_wake();
    }
    bool to_layer(double targetX, double targetY, int &x, int &y);
    NativeId main_window() const { return main_; }
    void scale_changed();
    void advance_clock(uint64_t us)
    {
        if (us > steppedUs_) steppedUs_ = us;
        js_wake();
    }

private:
    struct Placed {
        int x = 0, y = 0, width = 0, height = 0;
        bool shown = false;
    };
    void tell(NativeId id)
    {
        auto it = windows_.find(id);
        if (it == windows_.end()) js_tell_window(int(id), 0, 0, -1, -1, 0);
        else
            js_tell_window(int(id), it->second.x, it->second.y, it->second.width, it->second.height, it->second.shown);
    }

    WebOptions options_;
    double startMs_ = emscripten_get_now();
    uint64_t steppedUs_ = 0;
    std::map<NativeId, Placed> windows_;
    NativeId next_ = 0, main_ = 0;
    std::deque<Event> input_;
    RECT area_{0, 0, 0, 0}; /* the layer-screen rectangle the canvas shows */
    int canvasW_ = 0, canvasH_ = 0;
    std::vector<uint8_t> rgba_;
    const res::Cursor *cursor_ = nullptr;
    int cursorScale_ = 0;
};

WebBackend *the_backend = nullptr;

/* ---------------------------------------------------------------------------
 * Events from the page
 * ------------------------------------------------------------------------- */

unsigned modifiers_of(bool shift, bool ctrl, bool alt)
{
    return (shift ? kModShift : 0u) | (ctrl ? kModCtrl : 0u) | (alt ? kModAlt : 0u);
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent *e, void *)
{
    Event ev;
    if (!the_backend->to_layer(e->targetX, e->targetY, ev.x, ev.y)) return EM_FALSE;
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEMOVE: ev.kind = EventKind::MouseMove; break;
    case EMSCRIPTEN_EVENT_MOUSEDOWN: ev.kind = EventKind::ButtonDown; break;
    case EMSCRIPTEN_EVENT_MOUSEUP: ev.kind = EventKind::ButtonUp; break;
    default: return EM_FALSE;
    }
    if (ev.kind != EventKind::MouseMove) {
        /* DOM buttons: 0 left, 1 middle, 2 right; the layer's: 1 left, 2 right, 3 middle. */
        static const int kButtons[] = {1, 3, 2};
        if (e->button > 2) return EM_FALSE;
        ev.button = kButtons[e->button];
    }
    ev.window = 0;
    the_backend->push(std::move(ev));
    return EM_TRUE;
}

/* The UTF-8 text a key types: its DOM key value when that is one character. */
bool typed_text(const EmscriptenKeyboardEvent *e, std::string &text)
{
    if (e->ctrlKey || e->altKey || e->metaKey) return false;
    const unsigned char *k = reinterpret_cast<const unsigned char *>(e->key);
    const size_t n = std::strlen(e->key);
    if (n == 0 || k[0] < 0x20 || k[0] == 0x7F) return false;
    size_t length = k[0] < 0x80 ? 1 : k[0] < 0xE0 ? 2 : k[0] < 0xF0 ? 3 : 4;
    if (n != length) return false; /* "Enter", "ArrowUp", "Dead" ... */
    text.assign(e->key, n);
    return true;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent *e, void *)
{
    if (key_belongs_to_browser(int(e->keyCode), e->ctrlKey, e->metaKey)) return EM_FALSE;
    const int vk = virtual_key(int(e->keyCode));
    Event ev;
    ev.window = the_backend->main_window();
    ev.mods = modifiers_of(e->shiftKey, e->ctrlKey, e->altKey);
    if (vk != 0) {
        ev.kind = type == EMSCRIPTEN_EVENT_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
        ev.key = vk;
        the_backend->push(ev);
    }
    std::string text;
    if (type == EMSCRIPTEN_EVENT_KEYDOWN && typed_text(e, text)) {
        Event t;
        t.kind = EventKind::Text;
        t.window = ev.window;
        t.text = text;
        the_backend->push(std::move(t));
    }
    return EM_TRUE; /* the game's, not the browser's */
}

EM_BOOL on_focus(int type, const EmscriptenFocusEvent *, void *)
{
    Event ev;
    ev.kind = type == EMSCRIPTEN_EVENT_FOCUS ? EventKind::FocusIn : EventKind::FocusOut;
    ev.window = the_backend->main_window();
    if (ev.window != 0) the_backend->push(std::move(ev));
    return EM_FALSE;
}

EM_BOOL on_resize(int, const EmscriptenUiEvent *, void *)
{
    the_backend->scale_changed();
    return EM_FALSE;
}

/* ---------------------------------------------------------------------------
 * The backend
 * ------------------------------------------------------------------------- */

void WebBackend::start()
{
    the_backend = this;
    const char *canvas = "#screen";
    emscripten_set_mousemove_callback(canvas, nullptr, EM_TRUE, on_mouse);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, on_mouse);
    emscripten_set_mouseup_callback(canvas, nullptr, EM_TRUE, on_mouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_focus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_focus);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_resize);
}

NativeId WebBackend::create_window(const NativeWindowDesc &desc)
{
    const NativeId id = ++next_;
    windows_[id] = Placed{desc.x, desc.y, desc.width, desc.height, false};
    if (main_ == 0 && desc.decorated) {
        /* The canvas holds the main window and every place a box of it may take,
           with a little of the desktop around them. */
        main_ = id;
        RECT all{desc.x, desc.y, desc.x + desc.width, desc.y + desc.height};
        if (!is_empty(desc.boxes)) {
            all.left = std::min(all.left, desc.x + desc.boxes.left);
            all.top = std::min(all.top, desc.y + desc.boxes.top);
            all.right = std::max(all.right, desc.x + desc.boxes.right);
            all.bottom = std::max(all.bottom, desc.y + desc.boxes.bottom);
        }
        area_ = RECT{all.left - kMargin, all.top - kMargin, all.right + kMargin, all.bottom + kMargin};
    }
    tell(id);
    return id;
}

void WebBackend::window_position(NativeId id, int &x, int &y)
{
    auto it = windows_.find(id);
    x = it == windows_.end() ? 0 : it->second.x;
    y = it == windows_.end() ? 0 : it->second.y;
}

void WebBackend::present_screen(const Surface &screen, std::span<const RECT> changed)
{
    RECT whole{0, 0, screen.width, screen.height};
    if (screen.width != canvasW_ || screen.height != canvasH_) {
        canvasW_ = screen.width;
        canvasH_ = screen.height;
        js_canvas_size(screen.width, screen.height);
        js_tell_area(area_.left, area_.top);
        changed = std::span<const RECT>(&whole, 1);
    }
    for (const RECT &c : changed) {
        const RECT r = intersect(c, whole);
        if (is_empty(r)) continue;
        rgba_of(screen, r, rgba_);
        js_put_pixels(r.left, r.top, r.right - r.left, r.bottom - r.top, rgba_.data());
    }
}

bool WebBackend::to_layer(double targetX, double targetY, int &x, int &y)
{
    const int scale = js_picture_scale();
    x = area_.left + int(std::floor(targetX / scale));
    y = area_.top + int(std::floor(targetY / scale));
    return true;
}

void WebBackend::scale_changed()
{
    if (cursor_ != nullptr && cursorScale_ != cursor_scale(js_picture_scale())) set_cursor(cursor_);
}

void WebBackend::set_cursor(const res::Cursor *cursor)
{
    if (cursor == nullptr) {
        js_set_named_cursor("none");
        cursor_ = nullptr;
        return;
    }
    const int scale = cursor_scale(js_picture_scale());
    if (cursor == cursor_ && scale == cursorScale_) return;
    cursor_ = cursor;
    cursorScale_ = scale;
    std::vector<uint8_t> rgba = cursor_rgba(*cursor, scale);
    js_set_cursor(rgba.data(), 32 * scale, cursor->hotX * scale, cursor->hotY * scale);
}

void WebBackend::set_system_cursor(SystemCursor cursor)
{
    cursor_ = nullptr;
    js_set_named_cursor(cursor == SystemCursor::Wait ? "wait" : "default");
}

uint64_t WebBackend::now_us()
{
    if (options_.steppedClock) return steppedUs_;
    return uint64_t((emscripten_get_now() - startMs_) * 1000.0);
}

int64_t WebBackend::calendar_seconds()
{
    if (options_.clock >= 0) return options_.clock + int64_t(now_us() / 1000000u);
    return int64_t(std::time(nullptr));
}

bool WebBackend::wait_event(uint64_t deadline_us, Event &out)
{
    for (;;) {
        if (!input_.empty()) {
            out = std::move(input_.front());
            input_.pop_front();
            return true;
        }
        const uint64_t now = now_us();
        if (deadline_us <= now) return false;
        js_tell_deadline(deadline_us == UINT64_MAX ? -1.0 : double(deadline_us));
        double ms = -1.0;
        if (!options_.steppedClock && deadline_us != UINT64_MAX) ms = std::ceil(double(deadline_us - now) / 1000.0);
        js_sleep(ms);
    }
}

} // namespace

std::unique_ptr<Backend> create_backend(const WebOptions &options)
{
    auto backend = std::make_unique<WebBackend>(options);
    backend->start();
    return backend;
}

} // namespace plat::web

/* The test hook of a stepped clock: the page moves the clock to a time of its
   choosing (microseconds since the start). */
extern "C" EMSCRIPTEN_KEEPALIVE void gemlift_advance_clock(double us)
{
    if (plat::web::the_backend != nullptr) plat::web::the_backend->advance_clock(uint64_t(us));
}

/*
 * DESCRIPTION: The browser backend: the layer's windows composed into one canvas,
 * mouse, touch, keys and focus from the page (web/play.js hands them over), the
 * thief as a CSS cursor or, while touch steers, drawn into the picture, the beep
 * through Web Audio, the clocks from performance.now() and the calendar, and a
 * wait that sleeps (through Asyncify) until an event or a deadline. The settings
 * file lives in an IndexedDB-backed folder, brought up to date under the
 * browser's lock across tabs; each replacement is stored when the layer syncs it
 * (Emscripten's fsync waits for IndexedDB). Created once by web_main.cpp;
 * its class is web_backend_class.h's, the page's side web_page.cpp's, and what
 * the page calls web_exports.cpp's.
 *
 * The display path: the page gives the canvas a room, measured in device pixels.
 * The backend fits the main window into it by the largest whole number of device
 * pixels per layer pixel (less than one only where even one is too much), and the
 * canvas shows all the room at that scale: the layer's screen area, the main
 * window in its middle, the desktop around it, and boxes kept inside it. The
 * layer composes its top-level windows into one picture of that area (Screen
 * mode) and hands over the rectangles that changed; each is turned into RGBA and
 * put into the canvas with putImageData. The canvas holds one canvas pixel per
 * layer pixel; the page sizes it with CSS (image-rendering: pixelated) and puts it
 * on whole device pixels, so every layer pixel is as large as every other, and
 * pointer positions, in device pixels from the canvas's corner, are divided by
 * the same scale on the way back.
 */
#include "web_backend_class.h"

namespace plat::web {

WebBackend *the_backend = nullptr;

namespace {

/* The UTF-8 bytes of a code point. */
std::string utf8_of(unsigned cp)
{
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

/* A text as a screen reader is given it: the layer's line breaks and runs of
   blanks as one space each, none at the ends. */
std::string spoken(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string lines_of(const std::vector<std::string> &texts)
{
    std::string out;
    for (const std::string &t : texts) {
        const std::string said = spoken(t);
        if (said.empty()) continue;
        if (!out.empty()) out += '\n';
        out += said;
    }
    return out;
}

EM_BOOL on_resize(int, const EmscriptenUiEvent *, void *)
{
    the_backend->relayout();
    return EM_FALSE;
}

} // namespace

/* ---------------------------------------------------------------------------
 * The backend
 * ------------------------------------------------------------------------- */

void WebBackend::start()
{
    the_backend = this;
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_resize);
    js_ready();
}

NativeId WebBackend::create_window(const NativeWindowDesc &desc)
{
    const NativeId id = ++next_;
    windows_[id] = Placed{desc.x, desc.y, desc.width, desc.height, false};
    if (main_ == 0 && desc.decorated) {
        main_ = id;
        mainClientTop_ = desc.clientTop;
        tallestBox_ = desc.tallestBoxHeight;
        if (options_.watching) js_set_title(desc.title.c_str());
        relayout();
    }
    tell(id);
    return id;
}

void WebBackend::relayout()
{
    auto it = windows_.find(main_);
    if (it == windows_.end()) return;
    int roomW = 0, roomH = 0, grain = 1;
    double ratio = 1;
    js_room(&roomW, &roomH, &ratio, &grain);
    const Placed &m = it->second;
    /* Before the page is laid out: the main window alone, at one to one. Then,
       as the desktop picks its scale: the largest at which the main window and
       its tallest box fit, so that every box is wholly seen. */
    Fit fit =
        roomW > 0 && roomH > 0 ? fit_room(m.width, m.height, roomW, roomH, tallestBox_) : Fit{1, m.width, m.height};
    fit_grain(fit, m.width, m.height, grain, tallestBox_);
    const RECT was = area_;
    const double wasScale = scale_;
    scale_ = fit.scale;
    ratio_ = ratio > 0 ? ratio : 1;
    const int left = m.x - (fit.areaW - m.width) / 2, top = m.y - (fit.areaH - m.height) / 2;
    area_ = RECT{left, top, left + fit.areaW, top + fit.areaH};
    const bool fitChanged = area_.left != was.left || area_.top != was.top || area_.right != was.right ||
                            area_.bottom != was.bottom || scale_ != wasScale;
    if (canvasW_ > 0 && fitChanged) {
        /* A new area once the program has shown one (the phone turned, the
           window resized): the layer shows it whole at once, as a desktop
           does after a resize. Before, the old picture stayed stretched over
           the new canvas until the program's next input or tick (a paused
           game's until a key), while the pointer already fell on the new. */
        Event ev;
        ev.kind = EventKind::Refresh;
        ev.window = 0;
        push(std::move(ev));
    }
    js_tell_area(area_.left, area_.top, scale_);
    const bool cornerMoved = js_place_canvas(fit.areaW, fit.areaH, scale_) != 0;
    /* A finger steering on goes on from where the thief is: whatever moved (the
       phone turned, the page resized, zoomed or moved the canvas), the finger's
       next position is in the new layout, and its last one in the old would
       make the thief jump. (A relayout that moved nothing keeps the finger's
       place, so that a second one for the same turn loses no move.) */
    if (fitChanged || cornerMoved) padMoved_ = steering_;
    if (cursor_ != nullptr) set_css_cursor();
}

void WebBackend::window_position(NativeId id, int &x, int &y)
{
    auto it = windows_.find(id);
    x = it == windows_.end() ? 0 : it->second.x;
    y = it == windows_.end() ? 0 : it->second.y;
}

void WebBackend::put(const RECT &part)
{
    const RECT r = intersect(part, RECT{0, 0, canvasW_, canvasH_});
    if (is_empty(r) || screen_ == nullptr || screen_->width != canvasW_ || screen_->height != canvasH_) return;
    rgba_of(*screen_, r, rgba_);
    if (thief_drawn()) {
        const RECT t = thief_rect();
        if (!is_empty(intersect(t, r))) draw_cursor(rgba_, r, *cursor_, t.left, t.top);
    }
    js_put_pixels(r.left, r.top, r.right - r.left, r.bottom - r.top, rgba_.data());
}

void WebBackend::window_words(NativeId id, const WindowWords &words)
{
    saidBox_ = id;
    js_say_box(spoken(words.title).c_str(), lines_of(words.texts).c_str(), lines_of(words.buttons).c_str());
}

void WebBackend::text_drawn(NativeId id, int x, int y, std::string_view text)
{
    if (id != main_) return;
    const std::string said = spoken(text);
    std::string &was = statusTexts_[{y, x}];
    if (was == said) return;
    was = said;
    statusChanged_ = true;
}

void WebBackend::present_screen(const Surface &screen, std::span<const RECT> changed)
{
    if (statusChanged_) {
        statusChanged_ = false;
        std::string line;
        for (const auto &[at, said] : statusTexts_) {
            if (said.empty()) continue;
            if (!line.empty()) line += ", ";
            line += said;
        }
        js_say_status(line.c_str());
    }
    RECT whole{0, 0, screen.width, screen.height};
    screen_ = &screen;
    if (screen.width != canvasW_ || screen.height != canvasH_) {
        canvasW_ = screen.width;
        canvasH_ = screen.height;
        js_canvas_size(screen.width, screen.height);
        changed = std::span<const RECT>(&whole, 1);
    }
    for (const RECT &c : changed) put(c);
}

/* In canvas pixels. */
RECT WebBackend::thief_rect() const
{
    if (cursor_ == nullptr) return RECT{0, 0, 0, 0};
    const int left = pointer_.x - area_.left - cursor_->hotX, top = pointer_.y - area_.top - cursor_->hotY;
    return RECT{left, top, left + 32, top + 32};
}

void WebBackend::redraw_thief(const RECT &before)
{
    const RECT now = thief_drawn() ? thief_rect() : RECT{0, 0, 0, 0};
    if (before.left == now.left && before.top == now.top && before.right == now.right && before.bottom == now.bottom)
        return;
    if (!is_empty(before)) put(before);
    if (!is_empty(now)) put(now);
}

bool WebBackend::box_open() const
{
    for (const auto &[id, w] : windows_)
        if (id != main_ && w.shown) return true;
    return false;
}

/* Where a finger put down steers: the main window's client area (the play field
   and the status bar) while no box and no menu is open. Elsewhere it taps. */
bool WebBackend::steers_at(POINT p) const
{
    auto it = windows_.find(main_);
    if (it == windows_.end() || !it->second.shown || box_open() || menuOpen_) return false;
    const RECT client = main_client();
    return p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom;
}

/* The main window's client area in layer-screen pixels: where a finger steers,
   and what it steers the thief within (the play field and the status bar, as a
   mouse can reach them), never past the window's edges onto the desktop. */
RECT WebBackend::main_client() const
{
    auto it = windows_.find(main_);
    if (it == windows_.end()) return area_;
    const Placed &m = it->second;
    return RECT{m.x, m.y + mainClientTop_, m.x + m.width, m.y + m.height};
}

void WebBackend::mouse_event(EventKind kind, POINT p, int button)
{
    if (options_.watching) {
        /* The watcher's pointer: the layer takes only its keys. */
        Event ev;
        ev.kind = kind;
        ev.x = p.x;
        ev.y = p.y;
        ev.button = button;
        push(std::move(ev));
        return;
    }
    const RECT before = thief_drawn() ? thief_rect() : RECT{0, 0, 0, 0};
    Event ev;
    ev.kind = kind;
    ev.window = 0;
    ev.x = p.x;
    ev.y = p.y;
    ev.button = button;
    pointer_ = p;
    pointerKnown_ = true;
    js_tell_pointer(p.x, p.y);
    push(std::move(ev));
    redraw_thief(before);
}

void WebBackend::pointer(int kind, bool touch, double deviceX, double deviceY, int button)
{
    const double x = area_.left + deviceX / scale_, y = area_.top + deviceY / scale_;
    const POINT at{LONG(std::floor(x)), LONG(std::floor(y))};
    if (touch != touching_) {
        /* A touch screen shows no cursor: the thief is drawn into the picture
           while touch steers, and goes from it when the mouse is back. */
        const RECT before = thief_drawn() ? thief_rect() : RECT{0, 0, 0, 0};
        touching_ = touch;
        redraw_thief(before);
    }
    if (kind == kPointerLeave) {
        /* The mouse left the canvas; a finger lifting is not leaving. */
        if (touch) return;
        Event ev;
        ev.kind = EventKind::Leave;
        ev.window = 0;
        push(std::move(ev));
        return;
    }
    if (!touch) {
        /* DOM buttons: 0 left, 1 middle, 2 right; the layer's: 1 left, 2 right, 3 middle. */
        static const int kButtons[] = {1, 3, 2};
        if (kind == kPointerMove) mouse_event(EventKind::MouseMove, at, 0);
        else if (button >= 0 && button <= 2)
            mouse_event(kind == kPointerDown ? EventKind::ButtonDown : EventKind::ButtonUp, at, kButtons[button]);
        return;
    }
    switch (kind) {
    case kPointerDown:
        steering_ = steers_at(at);
        padMoved_ = false;
        if (steering_) {
            /* The first touch of all has no thief to steer yet: it is put there. */
            if (!pointerKnown_) mouse_event(EventKind::MouseMove, at, 0);
            pad_.put_down(x, y, pointer_);
        } else {
            mouse_event(EventKind::MouseMove, at, 0);
            mouse_event(EventKind::ButtonDown, at, 1);
        }
        break;
    case kPointerMove:
        if (steering_ && padMoved_) {
            pad_.put_down(x, y, pointer_);
            padMoved_ = false;
        } else if (steering_) {
            const POINT to = pad_.move(x, y, main_client());
            if (to.x != pointer_.x || to.y != pointer_.y) mouse_event(EventKind::MouseMove, to, 0);
        } else {
            mouse_event(EventKind::MouseMove, at, 0);
        }
        break;
    case kPointerUp:
        if (!steering_) mouse_event(EventKind::ButtonUp, at, 1);
        steering_ = false;
        break;
    default: break;
    }
}

KeyUse WebBackend::key(bool down, int keyCode, unsigned codePoint, unsigned mods, bool textField)
{
    const bool ctrl = mods & kModCtrl, alt = mods & kModAlt, meta = mods & 8u;
    const KeyUse use = key_use(keyCode, ctrl, alt, meta, box_open());
    /* Alt+Enter: the page's full screen and back. The key still reaches the
       layer, as on the desktop, so that Alt's release after it is not Alt
       alone (which would select the menu bar). */
    if (use == KeyUse::FullScreen && down) js_toggle_full_screen();
    if (use == KeyUse::Browser) return use;
    Event ev;
    ev.window = main_;
    ev.mods = mods & (kModShift | kModCtrl | kModAlt);
    if (const int vk = virtual_key(keyCode); vk != 0) {
        ev.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
        ev.key = vk;
        push(ev);
    }
    /* The text a key types: its DOM key value when that is one character. A
       text field's typing comes by its own input event instead. */
    if (down && !textField && !ctrl && !alt && !meta && codePoint >= 0x20 && codePoint != 0x7F) {
        Event t;
        t.kind = EventKind::Text;
        t.window = main_;
        t.text = utf8_of(codePoint);
        push(std::move(t));
    }
    return use;
}

void WebBackend::text(unsigned codePoint)
{
    if (codePoint < 0x20 || codePoint == 0x7F || codePoint > 0x10FFFF) return;
    Event t;
    t.kind = EventKind::Text;
    t.window = main_;
    t.text = utf8_of(codePoint);
    push(std::move(t));
}

void WebBackend::focus(bool in)
{
    if (main_ == 0) return;
    Event ev;
    ev.kind = in ? EventKind::FocusIn : EventKind::FocusOut;
    ev.window = main_;
    push(std::move(ev));
}

void WebBackend::set_css_cursor()
{
    if (options_.watching) {
        js_set_named_cursor("default");
        return;
    }
    const int scale = cursor_scale(scale_, ratio_);
    if (scale == cursorScale_ && ratio_ == cursorRatio_) return;
    cursorScale_ = scale;
    cursorRatio_ = ratio_;
    std::vector<uint8_t> rgba = cursor_rgba(*cursor_, scale);
    js_set_cursor(rgba.data(), 32 * scale, ratio_, cursor_->hotX * scale / ratio_, cursor_->hotY * scale / ratio_);
}

void WebBackend::show_pointer(NativeId id, int x, int y)
{
    if (!options_.watching) return;
    POINT p{x, y};
    if (id != 0) {
        /* A desktop's recording: in pixels of its window's picture. */
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        p = POINT{x + it->second.x, y + it->second.y};
    }
    const RECT before = thief_drawn() ? thief_rect() : RECT{0, 0, 0, 0};
    pointer_ = p;
    pointerKnown_ = true;
    js_tell_pointer(p.x, p.y);
    redraw_thief(before);
}

void WebBackend::set_cursor(const res::Cursor *cursor)
{
    if (cursor == cursor_) return;
    const RECT before = thief_drawn() ? thief_rect() : RECT{0, 0, 0, 0};
    cursor_ = cursor;
    cursorScale_ = 0;
    if (cursor == nullptr) js_set_named_cursor(options_.watching ? "default" : "none");
    else
        set_css_cursor();
    redraw_thief(before);
}

void WebBackend::set_system_cursor(SystemCursor cursor)
{
    const RECT before = thief_drawn() ? thief_rect() : RECT{0, 0, 0, 0};
    cursor_ = nullptr;
    js_set_named_cursor(cursor == SystemCursor::Wait ? "wait" : "default");
    redraw_thief(before);
}

uint64_t WebBackend::now_us()
{
#ifdef GEMLIFT_TEST_HOOKS
    if (options_.steppedClock) return steppedUs_;
#endif
    return uint64_t((emscripten_get_now() - startMs_) * 1000.0);
}

int64_t WebBackend::calendar_seconds()
{
    /* Today's game starts at its clock to the second, however long the page
       took before the program first read it. */
    if (options_.dayClock >= 0) {
        if (!calendarRead_) {
            calendarRead_ = true;
            calendarFromUs_ = now_us();
        }
        return options_.dayClock + int64_t((now_us() - calendarFromUs_) / 1000000u);
    }
#ifdef GEMLIFT_TEST_HOOKS
    if (options_.clock >= 0) return options_.clock + int64_t(now_us() / 1000000u);
#endif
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
        if (deadline_us != UINT64_MAX) ms = std::ceil(double(deadline_us - now) / 1000.0);
#ifdef GEMLIFT_TEST_HOOKS
        /* A stepped clock moves only when the test moves it, which wakes the program. */
        if (options_.steppedClock) ms = -1.0;
#endif
        js_tell_asleep(1);
        js_sleep(ms);
        js_tell_asleep(0);
    }
}

std::unique_ptr<Backend> create_backend(const WebOptions &options)
{
    auto backend = std::make_unique<WebBackend>(options);
    backend->start();
    return backend;
}

} // namespace plat::web

/*
 * DESCRIPTION: The browser backend's class, which web_backend.cpp defines and
 * whose one object (the_backend) web_exports.cpp hands the page's calls.
 */
#pragma once

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>

#include "web_backend.h"
#include "web_convert.h"
#include "web_page.h"

namespace plat::web {

constexpr const char *kProgramPath = "/gemlift/gemlift";
constexpr uint32_t kDesktop = 0x008080; /* the desktop's teal around the windows */

/* The kinds of pointer event the page hands over (web/play.js). */
enum PointerKind { kPointerMove = 0, kPointerDown = 1, kPointerUp = 2, kPointerLeave = 3 };

class WebBackend final : public Backend {
public:
    explicit WebBackend(const WebOptions &options) : options_(options) {}
    void start();

    NativeId create_window(const NativeWindowDesc &desc) override;
    void destroy_window(NativeId id) override
    {
        if (auto it = windows_.find(id); it != windows_.end() && it->second.shown) box_closed(id);
        windows_.erase(id);
        tell(id);
    }
    void show_window(NativeId id, bool shown) override
    {
        if (auto it = windows_.find(id); it != windows_.end()) {
            if (it->second.shown && !shown) box_closed(id);
            it->second.shown = shown;
        }
        tell(id);
    }
    void window_words(NativeId id, const WindowWords &words) override;
    void text_drawn(NativeId id, int x, int y, std::string_view text) override;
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
    RECT work_area() override { return area_; }
    void present_screen(const Surface &screen, std::span<const RECT> changed) override;
    uint32_t screen_background() override { return kDesktop; }

    void text_input(bool wanted) override { js_text_input(wanted); }
    void menu_open(bool open) override { menuOpen_ = open; }
    void message_box_answered(const std::string &text, int answer) override
    {
        if (options_.onMessageBoxAnswered) options_.onMessageBoxAnswered(text, answer);
    }
    void set_cursor(const res::Cursor *cursor) override;
    void show_pointer(NativeId id, int x, int y) override;
    void set_title(NativeId id, const std::string &title) override
    {
        if (options_.watching && id == main_) js_set_title(title.c_str());
    }
    void set_system_cursor(SystemCursor cursor) override;
    void beep() override { js_beep(); }

    uint64_t now_us() override;
    int64_t calendar_seconds() override;
    std::string module_path() override { return kProgramPath; }
    bool wait_event(uint64_t deadline_us, Event &out) override;

    /* A replay's settings are the recording's, in memory: no storage to lock. */
    void lock_shared_files() override
    {
        if (!options_.watching) js_lock_settings();
    }
    void unlock_shared_files() override
    {
        if (!options_.watching) js_unlock_settings();
    }

    /* The page's events. */
    void push(Event e)
    {
        input_.push_back(std::move(e));
        js_wake();
    }
    void pointer(int kind, bool touch, double deviceX, double deviceY, int button);
    KeyUse key(bool down, int keyCode, unsigned codePoint, unsigned mods, bool textField);
    void text(unsigned codePoint);
    void focus(bool in);
    /* The room or the device pixel ratio changed: fit the canvas again. */
    void relayout();
#ifdef GEMLIFT_TEST_HOOKS
    void advance_clock(uint64_t us)
    {
        if (us > steppedUs_) steppedUs_ = us;
        js_wake();
    }
    void advance_clock_by(uint64_t us) { advance_clock(steppedUs_ + us); }
#endif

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
    bool box_open() const;
    /* A box went: what the screen reader was told of it goes with it. */
    void box_closed(NativeId id)
    {
        if (id != saidBox_) return;
        saidBox_ = 0;
        js_say_box("", "", "");
    }
    bool steers_at(POINT p) const;
    RECT main_client() const;
    void mouse_event(EventKind kind, POINT p, int button);
    /* The thief drawn into the picture while touch steers, or a replay plays. */
    RECT thief_rect() const;
    bool thief_drawn() const { return (touching_ || options_.watching) && cursor_ != nullptr && pointerKnown_; }
    void put(const RECT &r);
    void redraw_thief(const RECT &before);
    void set_css_cursor();

    WebOptions options_;
    double startMs_ = emscripten_get_now();
    /* Today's game: whether the program has read the calendar, and when first. */
    bool calendarRead_ = false;
    uint64_t calendarFromUs_ = 0;
#ifdef GEMLIFT_TEST_HOOKS
    uint64_t steppedUs_ = 0;
#endif
    std::map<NativeId, Placed> windows_;
    NativeId next_ = 0, main_ = 0;
    int mainClientTop_ = 0;
    int tallestBox_ = 0; /* the tallest box the main window may open, outer height */
    std::deque<Event> input_;
    RECT area_{0, 0, 0, 0}; /* the layer-screen rectangle the canvas shows */
    double scale_ = 1, ratio_ = 1;
    int canvasW_ = 0, canvasH_ = 0;
    const Surface *screen_ = nullptr; /* the picture last presented (the layer keeps it) */
    std::vector<uint8_t> rgba_;
    const res::Cursor *cursor_ = nullptr;
    int cursorScale_ = 0;
    double cursorRatio_ = 0;
    /* Where the layer last heard the pointer, and whether touch steers now. */
    POINT pointer_{0, 0};
    bool pointerKnown_ = false, touching_ = false;
    bool steering_ = false; /* the finger down steers (else it taps) */
    bool padMoved_ = false; /* the canvas moved under the steering finger */
    bool menuOpen_ = false;
    Touchpad pad_;
    /* What the screen reader was told: the box open, and the main window's
       texts drawn with TextOut by where each starts (top, then left), told as
       one line at the next present once one changed. */
    NativeId saidBox_ = 0;
    std::map<std::pair<int, int>, std::string> statusTexts_;
    bool statusChanged_ = false;
};

/* The one backend, once created; the page's calls go to it. */
extern WebBackend *the_backend;

} // namespace plat::web

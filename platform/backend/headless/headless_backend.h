/*
 * DESCRIPTION: The headless backend: a driver behind internal/backend.h with no
 * display. Its clock moves only when told, its input is queued by whoever drives
 * it, and it can keep what it was shown (each window's presented pixels, the
 * rectangles of its last present, the Screen-mode picture) for tests to compare.
 * It knows nothing of the layer above: platform/testing/headless.h drives it in the
 * layer's terms (windows, client coordinates) for tests and the replay driver.
 */
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/internal/backend.h"

namespace plat::headless {

struct BackendOptions {
    std::string modulePath; /* what GetModuleFileName reports */
    int64_t calendarSeconds = 0;
    bool keepPresented = false; /* keep what each present showed (tests of presenting) */
};

/* Called whenever the program waits and nothing is due before deadline_us
   (UINT64_MAX: nothing at all). It may queue input, move the clock forward (never
   past deadline_us), or return false when it has nothing more to give: the
   program is then stopped by a ScriptEnded exception out of its message loop. */
using IdleHook = std::function<bool(uint64_t deadline_us)>;
struct ScriptEnded {};

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(const BackendOptions &o) : options_(o) {}

    NativeId create_window(const NativeWindowDesc &desc) override;
    void destroy_window(NativeId id) override { windows_.erase(id); }
    void show_window(NativeId id, bool shown) override;
    void window_position(NativeId id, int &x, int &y) override;
    void move_window(NativeId id, int x, int y) override;
    void present(NativeId id, const Surface &surface, std::span<const RECT> changed) override;
    PresentMode present_mode() override { return mode_; }
    RECT screen_area() override { return screenArea_; }
    RECT work_area() override { return workArea_; }
    void present_screen(const Surface &screen, std::span<const RECT> changed) override;
    void beep() override { ++beeps_; }
    void window_words(NativeId id, const WindowWords &words) override { words_[id] = words; }
    void text_drawn(NativeId id, int x, int y, std::string_view text) override
    {
        drawn_.push_back(DrawnText{id, x, y, std::string(text)});
    }
    uint64_t now_us() override { return now_; }
    int64_t calendar_seconds() override { return options_.calendarSeconds + int64_t(now_ / 1000000u); }
    std::string module_path() override { return options_.modulePath; }
    bool wait_event(uint64_t deadline_us, Event &out) override;

    /* The driver's side. */
    void push(Event e) { events_.push_back(std::move(e)); }
    void set_hook(IdleHook h) { hook_ = std::move(h); }
    void set_now(uint64_t t) { now_ = t; }
    /* The desktop holds the program: the clock moves on past whatever the
       program waited for, so its timer fires late. */
    void hold(uint64_t us)
    {
        now_ += us;
        held_ = true;
    }
    int beeps() const { return beeps_; }
    void keep_presented(bool on) { options_.keepPresented = on; }
    bool keeps_presented() const { return options_.keepPresented; }
    /* Screen mode over area, as a fullscreen window or a canvas would ask. */
    void set_mode(PresentMode mode, const RECT &area)
    {
        mode_ = mode;
        screenArea_ = area;
    }

    void set_work_area(const RECT &area) { workArea_ = area; }

    /* What was presented (with keepPresented): a window's pixels as shown, and the
       rectangles of its latest present; the Screen-mode picture likewise. */
    long present_count() const { return presents_; }
    const Surface *presented(NativeId id) const;
    std::vector<RECT> last_changed(NativeId id) const;
    const Surface &presented_screen() const { return screen_; }
    const std::vector<RECT> &last_screen_changed() const { return lastScreenChanged_; }
    /* What a screen reader would have been told: the words of each window when
       it was last shown, and every text drawn on a window, in order. */
    struct DrawnText {
        NativeId window = 0;
        int x = 0, y = 0;
        std::string text;
    };
    WindowWords words(NativeId id) const
    {
        auto it = words_.find(id);
        return it == words_.end() ? WindowWords{} : it->second;
    }
    const std::vector<DrawnText> &drawn_texts() const { return drawn_; }

private:
    struct Native {
        NativeWindowDesc desc;
        bool shown = false;
        Surface presented;
        std::vector<RECT> lastChanged;
    };
    bool pop(Event &out);
    void keep(Surface &kept, const Surface &from, std::span<const RECT> changed);

    BackendOptions options_;
    std::map<NativeId, Native> windows_;
    NativeId lastId_ = 0;
    std::deque<Event> events_;
    IdleHook hook_;
    uint64_t now_ = 0;
    bool held_ = false;
    int beeps_ = 0;
    long presents_ = 0;
    PresentMode mode_ = PresentMode::Windows;
    RECT screenArea_{0, 0, 0, 0};
    RECT workArea_{0, 0, 0, 0};
    Surface screen_;
    std::vector<RECT> lastScreenChanged_;
    std::map<NativeId, WindowWords> words_;
    std::vector<DrawnText> drawn_;
};

} // namespace plat::headless

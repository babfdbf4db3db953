/*
 * DESCRIPTION: The SDL2 backend: the layer's top-level windows as desktop windows,
 * mouse and keyboard as the layer's events, the thief as the desktop cursor, the
 * beep through SDL audio (sdl_audio.cpp, off the loop), and a wait that sleeps
 * until input or a deadline.
 * Created once by tools/main_sdl.cpp through create_backend().
 *
 * The display path: every window of the layer draws into its own fixed-size
 * 32-bit surface. present() only keeps a copy of that surface and marks the
 * window changed. When the message loop next waits, and no sooner than one
 * display refresh after the last upload, each changed window's copy is stretched
 * by one whole number (nearest-neighbour) into the window's own surface, which
 * SDL shares with the X server, and that surface is shown. An exposed
 * window is shown again from its kept copy. Mouse positions are divided by the
 * same number on the way back, so the layer only ever sees surface pixels.
 */
#include "sdl_backend.h"
#include "sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

namespace plat::sdl {

namespace {

/* How long after the layer's own windows change the desktop's exposes are
   taken for theirs: the X server sends them within a few milliseconds, and a
   window manager's own work after a map within a few hundred. */
constexpr uint64_t kOwnExposeUs = 500000;

/* ---------------------------------------------------------------------------
 * Types and Structures Definition
 * ------------------------------------------------------------------------- */

struct WindowDeleter { void operator()(SDL_Window *w) const { SDL_DestroyWindow(w); } };
struct CursorDeleter { void operator()(SDL_Cursor *c) const { SDL_FreeCursor(c); } };
struct SurfaceDeleter { void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); } };
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/* One desktop window. Its pixels go straight into the window's own surface
   (shared memory with the X server), scaled there: no renderer and no texture,
   so no second copy of every picture. */
struct NativeWindow {
    WindowPtr window;
    int width = 0, height = 0; /* the window's size in layer pixels */
    int x = 0, y = 0;          /* where the layer asked for it, in layer pixels */
    bool placed = false;       /* shown once, and placed again knowing the desktop's frame */
    Surface latest;        /* the layer's pixels as last presented */
    bool hasPixels = false;
    bool dirty = false;    /* latest not yet on the screen */
    bool shown = false;
    bool decorated = false;
    /* Until then an expose of this window is the work of the layer's own windows
       (this one shown, or one over it hidden or destroyed): the layer has already
       invalidated what they uncovered, so the expose only shows the pixels again. */
    uint64_t ownExposeUntilUs = 0;
};

struct CachedCursor {
    res::Cursor source;
    CursorPtr cursor;
};

/* Keeps SDL initialised for the backend's lifetime. */
struct SdlSession {
    bool ok = false;
    SdlSession() = default;
    SdlSession(const SdlSession &) = delete;
    SdlSession &operator=(const SdlSession &) = delete;
    ~SdlSession() { if (ok) SDL_Quit(); }
};

void set_hint_unless_set(const char *name, const char *value)
{
    SDL_SetHintWithPriority(name, value, SDL_HINT_DEFAULT);
}

/* ---------------------------------------------------------------------------
 * The backend
 * ------------------------------------------------------------------------- */

class SdlBackend final : public Backend {
public:
    bool open(std::string &error, const SdlOptions &options);

    NativeId create_window(const NativeWindowSpec &spec) override;
    void destroy_window(NativeId id) override;
    void show_window(NativeId id, bool shown) override;
    void activate_window(NativeId id) override;
    void window_position(NativeId id, int &x, int &y) override;
    void present(NativeId id, const Surface &surface) override;
    void set_cursor(const res::Cursor *cursor) override;
    void set_system_cursor(SystemCursor cursor) override;
    void beep() override;
    uint64_t now_us() override;
    int64_t calendar_seconds() override;
    std::string module_path() override;
    bool wait_event(uint64_t deadline_us, Event &out) override;

    int scale() const { return scale_; }
    bool read_shown(NativeId id, std::vector<uint32_t> &argb, int &width, int &height);

private:
    NativeWindow *find(NativeId id);
    /* The windows under a window that goes away will be exposed by the desktop
       for its sake, shortly: those exposes are not the desktop's news. */
    void expect_exposes_under(const NativeWindow &going);
    /* SDL's X11 driver takes up a focus change only some 200 ms after the server
       reports it, and keys typed meanwhile come with no window: they belong to
       the program all the same (the layer routes keys by its own focus). */
    NativeId keyboard_window(NativeId id) { return find(id) ? id : main_window(); }
    NativeId main_window() const;
    void show_changed_windows();
    bool any_dirty() const;
    bool translate(const SDL_Event &e, Event &out);
    void show_cursor(SDL_Cursor *cursor);

    SdlSession session_;                    /* declared first: SDL outlives everything below */
    SdlOptions options_;                    /* what the command line asked for */
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int scale_ = 1;
    uint64_t frameUs_ = 1000000 / 60;       /* one display refresh */
    uint64_t nextFrameUs_ = 0;              /* earliest time of the next upload */
    std::map<NativeId, std::unique_ptr<NativeWindow>> windows_; /* by SDL window id: creation order */

    std::vector<CachedCursor> cursors_;
    CursorPtr arrow_, wait_;
    SDL_Cursor *current_ = nullptr;
    bool cursorHidden_ = false;

    BeepPlayer beeps_;                      /* the sound device, off the loop */
};

/* ---------------------------------------------------------------------------
 * Module Internal Functions
 * ------------------------------------------------------------------------- */

bool SdlBackend::open(std::string &error, const SdlOptions &options)
{
    options_ = options;
    // Only X11 and Wayland, unless the user names a driver.
    const bool driverNamed = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    const DisplayEnvironment env = display_environment();
    if (!driverNamed) {
        const std::string drivers = display_drivers(env);
        if (drivers.empty()) {
            error = no_display_message(env);
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // One identifier for the window class and app id, so desktops match the
    // program's desktop entry.
    setenv("SDL_VIDEO_X11_WMCLASS", "gemlift", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "gemlift", 0);
    set_hint_unless_set(SDL_HINT_APP_NAME, "Gemlift");
    // A windowed game of its era: let the screen saver run, leave the compositor
    // alone, let a click on an inactive window reach it, and leave closing to the
    // program (its close handler decides, as with any other window).
    set_hint_unless_set(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    set_hint_unless_set(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    set_hint_unless_set(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    set_hint_unless_set(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    set_hint_unless_set(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Interrupt and terminate signals end the program, as for any Unix program:
    // turned into a close request they would be ignored while a modal box has
    // the main window disabled.
    set_hint_unless_set(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = driverNamed ? std::string("cannot open the display: ") + SDL_GetError() : no_display_message(env);
        return false;
    }
    session_.ok = true;
    end_program_when_display_is_lost();
    // On X11 the window's pixels go straight to the server (shared memory); left
    // to itself SDL would route them through an OpenGL context per window.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "x11") set_hint_unless_set(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    SDL_Rect bounds;
    if (options.scale > 0) scale_ = options.scale;
    else if (SDL_GetDisplayBounds(0, &bounds) == 0) scale_ = choose_scale(bounds.w, bounds.h);
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        frameUs_ = 1000000 / uint64_t(mode.refresh_rate);
    SDL_StartTextInput();
    return true;
}

NativeWindow *SdlBackend::find(NativeId id)
{
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

NativeId SdlBackend::main_window() const
{
    for (const auto &[id, w] : windows_)
        if (w->decorated) return id;
    return windows_.empty() ? 0 : windows_.begin()->first;
}

bool SdlBackend::any_dirty() const
{
    for (const auto &[id, w] : windows_)
        if (w->dirty && w->shown) return true;
    return false;
}

void SdlBackend::show_changed_windows()
{
    for (auto &[id, w] : windows_) {
        if (!w->dirty || !w->shown || !w->hasPixels) continue;
        // Cleared even when the upload fails, so a failing window does not wake
        // the loop every refresh; its next present tries again.
        w->dirty = false;
        Surface &s = w->latest;
        SDL_Surface *screen = SDL_GetWindowSurface(w->window.get());
        if (!screen) continue;
        SurfacePtr from(SDL_CreateRGBSurfaceWithFormatFrom(s.pixels.data(), s.width, s.height, 32,
                                                           s.width * int(sizeof(uint32_t)), SDL_PIXELFORMAT_RGB888));
        if (!from) continue;
        // The layer's pixels carry no alpha (0x00RRGGBB): copied as they are,
        // each one a whole-number square (a nearest-neighbour stretch).
        SDL_SetSurfaceBlendMode(from.get(), SDL_BLENDMODE_NONE);
        SDL_Rect to{0, 0, s.width * scale_, s.height * scale_};
        if (scale_ == 1) SDL_BlitSurface(from.get(), nullptr, screen, &to);
        else SDL_BlitScaled(from.get(), nullptr, screen, &to);
        SDL_UpdateWindowSurface(w->window.get());
    }
}

void SdlBackend::show_cursor(SDL_Cursor *cursor)
{
    if (cursorHidden_) {
        SDL_ShowCursor(SDL_ENABLE);
        cursorHidden_ = false;
    }
    // The layer sets the cursor on every mouse move; the desktop needs telling
    // only when it changes.
    if (cursor && cursor != current_) {
        SDL_SetCursor(cursor);
        current_ = cursor;
    }
}

bool SdlBackend::translate(const SDL_Event &e, Event &out)
{
    out = Event{};
    switch (e.type) {
    case SDL_MOUSEMOTION:
        if (!find(e.motion.windowID)) return false;
        out.kind = EventKind::MouseMove;
        out.window = e.motion.windowID;
        out.x = unscale(e.motion.x, scale_);
        out.y = unscale(e.motion.y, scale_);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!find(e.button.windowID) || mouse_button(e.button.button) == 0) return false;
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
        out.window = e.button.windowID;
        out.button = mouse_button(e.button.button);
        out.x = unscale(e.button.x, scale_);
        out.y = unscale(e.button.y, scale_);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.key = virtual_key(e.key.keysym.sym);
        if (out.key == 0) return false;
        out.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
        out.window = keyboard_window(e.key.windowID);
        if (out.window == 0) return false;
        out.mods = modifiers(e.key.keysym.mod);
        return true;
    case SDL_TEXTINPUT:
        // Ctrl and Alt combinations are commands, not typing.
        if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) return false;
        out.kind = EventKind::Text;
        out.window = keyboard_window(e.text.windowID);
        if (out.window == 0) return false;
        out.text = e.text.text;
        return !out.text.empty();
    case SDL_WINDOWEVENT: {
        NativeWindow *w = find(e.window.windowID);
        if (!w) return false;
        out.window = e.window.windowID;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            w->dirty = w->hasPixels;
            if (now_us() < w->ownExposeUntilUs) return false;
            out.kind = EventKind::Expose;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = EventKind::FocusIn; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = EventKind::FocusOut; return true;
        case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::Close; return true;
        default: return false;
        }
    }
    case SDL_QUIT:
        // The desktop asking the program to end: ask the main window to close,
        // as its close button would. A lost Wayland display comes as a quit too.
        out.kind = EventKind::Close;
        out.window = main_window();
        if (NativeWindow *w = find(out.window)) end_program_if_display_lost(w->window.get());
        return out.window != 0;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        for (auto &[id, w] : windows_) w->dirty = w->hasPixels;
        return false;
    default:
        return false;
    }
}

/* ---------------------------------------------------------------------------
 * Module Functions Definition
 * ------------------------------------------------------------------------- */

NativeId SdlBackend::create_window(const NativeWindowSpec &spec)
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // Boxes draw their own frame and caption, so the desktop adds none; they
    // belong to the main window's entry in the task bar.
    if (!spec.decorated) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    const int width = std::max(spec.width, 1), height = std::max(spec.height, 1);
    WindowPtr window(SDL_CreateWindow(spec.title.c_str(), spec.x * scale_, spec.y * scale_,
                                      width * scale_, height * scale_, flags));
    if (!window) return 0;

    if (spec.icon) {
        ArgbImage icon = icon_image(*spec.icon, 64);
        SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_ARGB8888));
        if (surface) SDL_SetWindowIcon(window.get(), surface.get());
    }
    if (spec.owner) {
        // Keeps the box above its owner where the desktop supports it (X11).
        if (NativeWindow *owner = find(spec.owner)) SDL_SetWindowModalFor(window.get(), owner->window.get());
    }

    auto w = std::make_unique<NativeWindow>();
    w->decorated = spec.decorated;
    w->width = width;
    w->height = height;
    w->x = spec.x;
    w->y = spec.y;
    w->window = std::move(window);
    const NativeId id = SDL_GetWindowID(w->window.get());
    windows_[id] = std::move(w);
    return id;
}

void SdlBackend::expect_exposes_under(const NativeWindow &going)
{
    int gx = 0, gy = 0;
    SDL_GetWindowPosition(going.window.get(), &gx, &gy);
    const SDL_Rect gone{gx, gy, going.width * scale_, going.height * scale_};
    const uint64_t until = now_us() + kOwnExposeUs;
    for (auto &[id, w] : windows_) {
        if (w.get() == &going || !w->shown) continue;
        int x = 0, y = 0;
        SDL_GetWindowPosition(w->window.get(), &x, &y);
        const SDL_Rect r{x, y, w->width * scale_, w->height * scale_};
        if (SDL_HasIntersection(&gone, &r)) w->ownExposeUntilUs = until;
    }
}

void SdlBackend::destroy_window(NativeId id)
{
    if (NativeWindow *w = find(id); w && w->shown) expect_exposes_under(*w);
    windows_.erase(id);
}

void SdlBackend::show_window(NativeId id, bool shown)
{
    NativeWindow *w = find(id);
    if (!w || w->shown == shown) return;
    w->shown = shown;
    if (shown) {
        SDL_ShowWindow(w->window.get());
        if (w->decorated && !w->placed) {
            // A desktop that adds a frame puts the frame, not the picture, where a
            // new window asks to be. Once the window is mapped SDL knows the
            // frame's size and can place the picture itself where the layer wants it.
            SDL_PumpEvents();
            int top = 0, left = 0, bottom = 0, right = 0, x = 0, y = 0;
            SDL_GetWindowPosition(w->window.get(), &x, &y);
            if (SDL_GetWindowBordersSize(w->window.get(), &top, &left, &bottom, &right) == 0
                && (top != 0 || left != 0) && (x != w->x * scale_ || y != w->y * scale_))
                SDL_SetWindowPosition(w->window.get(), w->x * scale_, w->y * scale_);
        }
        w->placed = true;
        w->dirty = w->hasPixels;
        w->ownExposeUntilUs = now_us() + kOwnExposeUs;
    } else {
        expect_exposes_under(*w);
        SDL_HideWindow(w->window.get());
    }
}

void SdlBackend::activate_window(NativeId id)
{
    if (NativeWindow *w = find(id)) SDL_RaiseWindow(w->window.get());
}

void SdlBackend::window_position(NativeId id, int &x, int &y)
{
    x = y = 0;
    NativeWindow *w = find(id);
    if (!w) return;
    int sx = 0, sy = 0;
    SDL_GetWindowPosition(w->window.get(), &sx, &sy);
    x = unscale(sx, scale_);
    y = unscale(sy, scale_);
}

void SdlBackend::present(NativeId id, const Surface &surface)
{
    NativeWindow *w = find(id);
    if (!w || surface.width <= 0 || surface.height <= 0) return;
    if (w->width != surface.width || w->height != surface.height) {
        SDL_SetWindowSize(w->window.get(), surface.width * scale_, surface.height * scale_);
        w->width = surface.width;
        w->height = surface.height;
    }
    w->latest = surface;
    w->hasPixels = true;
    w->dirty = true;
}

void SdlBackend::set_cursor(const res::Cursor *cursor)
{
    if (!cursor) {
        // SetCursor(NULL): no cursor at all over the program's windows.
        if (!cursorHidden_) SDL_ShowCursor(SDL_DISABLE);
        cursorHidden_ = true;
        return;
    }
    // Cached by content, not address: a resource table may move or be replaced.
    for (const CachedCursor &c : cursors_) {
        if (c.source.hotX == cursor->hotX && c.source.hotY == cursor->hotY
            && c.source.andMask == cursor->andMask && c.source.xorMask == cursor->xorMask) {
            show_cursor(c.cursor.get());
            return;
        }
    }
    ArgbImage image = cursor_image(*cursor, scale_);
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32,
                                                          image.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return;
    CursorPtr made(SDL_CreateColorCursor(surface.get(), image.hotX, image.hotY));
    if (!made) return;
    cursors_.push_back(CachedCursor{*cursor, std::move(made)});
    show_cursor(cursors_.back().cursor.get());
}

void SdlBackend::set_system_cursor(SystemCursor cursor)
{
    CursorPtr &slot = cursor == SystemCursor::Wait ? wait_ : arrow_;
    if (!slot)
        slot.reset(SDL_CreateSystemCursor(cursor == SystemCursor::Wait ? SDL_SYSTEM_CURSOR_WAIT
                                                                       : SDL_SYSTEM_CURSOR_ARROW));
    show_cursor(slot ? slot.get() : SDL_GetDefaultCursor());
}

void SdlBackend::beep() { beeps_.beep(); }

uint64_t SdlBackend::now_us()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_).count());
}

int64_t SdlBackend::calendar_seconds() { return int64_t(std::time(nullptr)); }

std::string SdlBackend::module_path()
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

bool SdlBackend::wait_event(uint64_t deadline_us, Event &out)
{
    for (;;) {
        uint64_t now = now_us();
        if (any_dirty() && now >= nextFrameUs_) {
            show_changed_windows();
            nextFrameUs_ = now + frameUs_;
        }

        SDL_Event e;
        if (SDL_PollEvent(&e)) {
            if (translate(e, out)) return true;
            continue;
        }
        now = now_us();
        if (now >= deadline_us) return false;

        // Sleep until input, the deadline or the next allowed upload of a changed
        // window.
        uint64_t wake = deadline_us;
        if (any_dirty()) wake = std::min(wake, nextFrameUs_);
        if (SDL_WaitEventTimeout(&e, wait_timeout_ms(now, wake)) && translate(e, out)) return true;
    }
}

bool SdlBackend::read_shown(NativeId id, std::vector<uint32_t> &argb, int &width, int &height)
{
    NativeWindow *w = find(id);
    if (!w) return false;
    SDL_Surface *screen = SDL_GetWindowSurface(w->window.get());
    if (!screen) return false;
    width = screen->w;
    height = screen->h;
    argb.assign(size_t(width) * size_t(height), 0);
    return SDL_ConvertPixels(width, height, screen->format->format, screen->pixels, screen->pitch,
                             SDL_PIXELFORMAT_ARGB8888, argb.data(), width * 4) == 0;
}

} // namespace

/* ---------------------------------------------------------------------------
 * The factory
 * ------------------------------------------------------------------------- */

std::unique_ptr<Backend> try_create_backend(std::string &error, const SdlOptions &options)
{
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->open(error, options)) return nullptr;
    return backend;
}

std::unique_ptr<Backend> create_backend(const SdlOptions &options)
{
    std::string error;
    auto backend = try_create_backend(error, options);
    if (!backend) {
        std::fprintf(stderr, "gemlift: %s\n", error.c_str());
        std::exit(1);
    }
    return backend;
}

int backend_scale(Backend &backend)
{
    auto *sdl = dynamic_cast<SdlBackend *>(&backend);
    return sdl ? sdl->scale() : 1;
}

bool shown_pixels(Backend &backend, NativeId id, std::vector<uint32_t> &argb, int &width, int &height)
{
    auto *sdl = dynamic_cast<SdlBackend *>(&backend);
    return sdl && sdl->read_shown(id, argb, width, height);
}

} // namespace plat::sdl

#if defined(__SANITIZE_ADDRESS__)
/* SDL opens a D-Bus connection (input methods, desktop services) and, by design of
   libdbus, never shuts it down: its allocations last until the process ends. */
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus\n"; }
#endif

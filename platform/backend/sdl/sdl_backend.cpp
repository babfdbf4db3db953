/*
 * DESCRIPTION: The SDL2 backend: the layer's top-level windows as desktop windows
 * (or, in fullscreen, the layer's composed screen in one), mouse and keyboard as
 * the layer's events, the thief as the desktop cursor, the beep through SDL audio
 * (sdl_audio.cpp, off the loop), and a wait that sleeps until input or a deadline.
 * Created once by the desktop program's main through create_backend().
 *
 * Its part of the display path (the whole path is told in platform/user/
 * present.cpp): present() copies the changed rectangles of the layer's surface
 * straight into the desktop window's own surface, which SDL shares with the X
 * server, each pixel grown to a square of the whole-number scale, at the place
 * that centres the picture in the window, and has the server show only those
 * rectangles. No copy of the frame is kept: an expose or a new scale asks the
 * layer for the whole picture again. The scale is the largest whole number at
 * which the main window's picture fits its desktop window (resizable; the
 * border around the picture is black); boxes share it and are placed, scaled,
 * where they would be over the picture. Alt+Enter switches to fullscreen, where
 * the layer composes every window into one picture of the screen area around
 * the main window (Screen mode). Mouse positions go back through the same scale
 * and offset, so the layer sees only its own pixels.
 */
#include "sdl_backend.h"
#include "sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <thread>

#include "platform/program_path.h"

namespace plat::sdl {

namespace {

/* How long after the layer's own windows change the desktop's exposes are
   taken for theirs: the X server sends them within a few milliseconds, and a
   window manager's own work after a map within a few hundred. */
constexpr uint64_t kOwnExposeUs = 500000;

/* ---------------------------------------------------------------------------
 * Types and Structures Definition
 * ------------------------------------------------------------------------- */

struct WindowDeleter {
    void operator()(SDL_Window *w) const { SDL_DestroyWindow(w); }
};
struct CursorDeleter {
    void operator()(SDL_Cursor *c) const { SDL_FreeCursor(c); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/* One desktop window. Its pixels go straight into the window's own surface
   (shared memory with the X server), scaled there: no renderer, no texture and
   no copy of the layer's picture. */
struct NativeWindow {
    WindowPtr window;
    int width = 0, height = 0; /* the layer's surface, in layer pixels */
    int x = 0, y = 0;          /* where the layer asked for it, in layer pixels */
    bool placed = false;       /* shown once, and placed again knowing the desktop's frame */
    bool shown = false;        /* as the layer wants it (hidden meanwhile in fullscreen) */
    bool decorated = false;    /* the main window */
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
    ~SdlSession()
    {
        if (ok) SDL_Quit();
    }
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

    NativeId create_window(const NativeWindowDesc &desc) override;
    void destroy_window(NativeId id) override;
    void show_window(NativeId id, bool shown) override;
    void activate_window(NativeId id) override;
    void window_position(NativeId id, int &x, int &y) override;
    void move_window(NativeId id, int x, int y) override;
    void present(NativeId id, const Surface &surface, std::span<const RECT> changed) override;
    PresentMode present_mode() override { return fullscreen_ ? PresentMode::Screen : PresentMode::Windows; }
    RECT screen_area() override;
    void present_screen(const Surface &screen, std::span<const RECT> changed) override;
    void set_cursor(const res::Cursor *cursor) override;
    void set_system_cursor(SystemCursor cursor) override;
    void beep() override;
    uint64_t now_us() override;
    int64_t calendar_seconds() override;
    std::string module_path() override;
    bool wait_event(uint64_t deadline_us, Event &out) override;

    int scale() const { return fit_.scale; }
    bool read_shown(NativeId id, std::vector<uint32_t> &argb, int &width, int &height);
    void set_fullscreen(bool on);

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
    NativeWindow *main_native()
    {
        NativeWindow *w = find(main_window());
        return w && w->decorated ? w : nullptr;
    }
    bool translate(const SDL_Event &e, Event &out);
    void show_cursor(SDL_Cursor *cursor);

    /* Where the picture of a window lies in its desktop window (device pixels). */
    Fit picture_place(const NativeWindow &w) const { return w.decorated ? fit_ : Fit{fit_.scale, 0, 0}; }
    /* Layer screen positions to the desktop's and back (device pixels), through the
       main window: its picture's corner is the layer's anchor point. */
    void to_desktop(int x, int y, int &dx, int &dy);
    void to_layer(int dx, int dy, int &x, int &y);
    /* The main window's desktop size (or the screen's in fullscreen) chose a new
       fit: boxes, cursor and the whole picture follow. */
    void refit();
    void copy_rects(SDL_Window *window, const Surface &from, std::span<const RECT> changed, int x, int y);

    SdlSession session_; /* declared first: SDL outlives everything below */
    SdlOptions options_; /* what the command line asked for */
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    Fit fit_; /* the main window's picture in its desktop window */
    bool fullscreen_ = false;
    bool coveringScreen_ = false;   /* fullscreen without a window manager: a borderless window over the screen */
    SDL_Rect windowed_{0, 0, 0, 0}; /* the main window before fullscreen */
    int anchorX_ = 0, anchorY_ = 0; /* the main window's layer position */
    bool exposeAll_ = false;        /* the layer owes every window a whole present */
    std::map<NativeId, std::unique_ptr<NativeWindow>> windows_; /* by SDL window id: creation order */
    std::vector<SDL_Rect> rects_;                               /* scratch: the rectangles of one present, scaled */
    std::vector<uint32_t> convert_; /* scratch: rows for a desktop surface of another format */

    std::vector<CachedCursor> cursors_;
    std::optional<res::Cursor> lastCursor_; /* made again at a new scale */
    CursorPtr arrow_, wait_;
    SDL_Cursor *current_ = nullptr;
    bool cursorHidden_ = false;

    BeepPlayer beeps_; /* the sound device, off the loop */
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
    // Interrupt and terminate signals end the program, as for any Unix program:
    // turned into a close request they would be ignored while a modal box has
    // the main window disabled.
    set_hint_unless_set(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    if (!env.display.empty() || driverNamed) drop_harmless_x_errors();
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

void SdlBackend::to_desktop(int x, int y, int &dx, int &dy)
{
    const int s = fit_.scale;
    NativeWindow *m = main_native();
    if (!m || fullscreen_) {
        dx = x * s;
        dy = y * s;
        return;
    }
    int mx = 0, my = 0;
    SDL_GetWindowPosition(m->window.get(), &mx, &my);
    dx = mx + fit_.x + (x - anchorX_) * s;
    dy = my + fit_.y + (y - anchorY_) * s;
}

void SdlBackend::to_layer(int dx, int dy, int &x, int &y)
{
    const int s = fit_.scale;
    NativeWindow *m = main_native();
    if (!m) {
        x = unscale(dx, s);
        y = unscale(dy, s);
        return;
    }
    int mx = 0, my = 0;
    SDL_GetWindowPosition(m->window.get(), &mx, &my);
    x = anchorX_ + unscale(dx - mx - fit_.x, s);
    y = anchorY_ + unscale(dy - my - fit_.y, s);
}

void SdlBackend::refit()
{
    NativeWindow *m = main_native();
    if (!m) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m->window.get(), &ww, &wh);
    const Fit fit = fit_picture(ww, wh, m->width, m->height);
    const bool newScale = fit.scale != fit_.scale;
    if (!fullscreen_ && (newScale || fit.x != fit_.x || fit.y != fit_.y)) {
        // Boxes keep their place over the picture, at its new size.
        std::vector<std::pair<NativeId, POINT>> boxes;
        for (auto &[id, w] : windows_) {
            if (w->decorated) continue;
            POINT p{0, 0};
            window_position(id, p.x, p.y);
            boxes.emplace_back(id, p);
        }
        fit_ = fit;
        for (const auto &[id, p] : boxes) {
            NativeWindow *w = find(id);
            int dx = 0, dy = 0;
            to_desktop(p.x, p.y, dx, dy);
            SDL_SetWindowSize(w->window.get(), w->width * fit.scale, w->height * fit.scale);
            SDL_SetWindowPosition(w->window.get(), dx, dy);
        }
    }
    fit_ = fit;
    if (newScale) {
        // The cursor grows with the picture.
        cursors_.clear();
        current_ = nullptr;
        if (lastCursor_) {
            res::Cursor again = *lastCursor_;
            set_cursor(&again);
        }
    }
    // The border around the picture is black; the picture itself comes again whole.
    if (SDL_Surface *screen = SDL_GetWindowSurface(m->window.get())) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_UpdateWindowSurface(m->window.get());
    }
    exposeAll_ = true;
}

void SdlBackend::set_fullscreen(bool on)
{
    NativeWindow *m = main_native();
    if (!m || on == fullscreen_) return;
    SDL_Window *mw = m->window.get();
    if (on) {
        SDL_GetWindowPosition(mw, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(mw, &windowed_.w, &windowed_.h);
        // A window manager makes a window fullscreen when asked. Without one (it
        // would have told the frame's size) nobody would: the window then covers
        // the screen itself, without a border.
        int top = 0, left = 0, bottom = 0, right = 0;
        const bool managed = SDL_GetWindowBordersSize(mw, &top, &left, &bottom, &right) == 0 &&
                             (top != 0 || left != 0 || bottom != 0 || right != 0);
        SDL_Rect screen;
        if (!managed && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(mw)), &screen) == 0) {
            coveringScreen_ = true;
            SDL_SetWindowBordered(mw, SDL_FALSE);
            SDL_SetWindowPosition(mw, screen.x, screen.y);
            SDL_SetWindowSize(mw, screen.w, screen.h);
            SDL_RaiseWindow(mw);
        } else {
            SDL_SetWindowFullscreen(mw, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    } else if (coveringScreen_) {
        coveringScreen_ = false;
        SDL_SetWindowBordered(mw, SDL_TRUE);
        SDL_SetWindowSize(mw, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(mw, windowed_.x, windowed_.y);
    } else {
        SDL_SetWindowFullscreen(mw, 0);
    }
    fullscreen_ = on;
    // In fullscreen the boxes are composed into the one picture by the layer;
    // back in windows they stand where the layer last had them.
    for (auto &[id, w] : windows_) {
        if (w->decorated) continue;
        if (on) {
            SDL_HideWindow(w->window.get());
            continue;
        }
        int dx = 0, dy = 0;
        to_desktop(w->x, w->y, dx, dy);
        SDL_SetWindowSize(w->window.get(), w->width * fit_.scale, w->height * fit_.scale);
        SDL_SetWindowPosition(w->window.get(), dx, dy);
        if (w->shown) SDL_ShowWindow(w->window.get());
    }
    refit();
}

void SdlBackend::copy_rects(SDL_Window *window, const Surface &from, std::span<const RECT> changed, int x, int y)
{
    SDL_Surface *screen = SDL_GetWindowSurface(window);
    if (!screen || SDL_MUSTLOCK(screen)) return;
    const int s = fit_.scale;
    const SDL_PixelFormat *f = screen->format;
    // The layer's pixels are 0x00RRGGBB: a desktop surface of 32-bit XRGB takes
    // them as they are; any other is given rows converted by SDL.
    const bool direct =
        f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0x00FF00u && f->Bmask == 0x0000FFu;
    rects_.clear();
    for (const RECT &r : changed) {
        RECT t = scaled_rect(r, s, x, y, screen->w, screen->h);
        if (is_empty(t)) continue;
        if (direct) {
            copy_scaled(from.pixels.data(), size_t(from.width), r, s, static_cast<uint32_t *>(screen->pixels),
                        size_t(screen->pitch) / 4, screen->w, screen->h, x, y);
        } else {
            const int tw = t.right - t.left, th = t.bottom - t.top;
            convert_.assign(size_t(tw) * size_t(th), 0);
            copy_scaled(from.pixels.data(), size_t(from.width), r, s, convert_.data(), size_t(tw), tw, th, x - t.left,
                        y - t.top);
            auto *to = static_cast<uint8_t *>(screen->pixels) + size_t(t.top) * size_t(screen->pitch) +
                       size_t(t.left) * f->BytesPerPixel;
            SDL_ConvertPixels(tw, th, SDL_PIXELFORMAT_RGB888, convert_.data(), tw * 4, f->format, to, screen->pitch);
        }
        rects_.push_back(SDL_Rect{t.left, t.top, t.right - t.left, t.bottom - t.top});
    }
    if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window, rects_.data(), int(rects_.size()));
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
    auto mouse = [&](Uint32 windowId, int mx, int my) {
        NativeWindow *w = find(windowId);
        if (!w) return false;
        if (fullscreen_) {
            // One picture of the screen: the layer finds the window under the point.
            out.window = 0;
            Fit p = picture_place(*w);
            out.x = anchorX_ + picture_coordinate(mx, p.x, p.scale);
            out.y = anchorY_ + picture_coordinate(my, p.y, p.scale);
            return true;
        }
        Fit p = picture_place(*w);
        out.window = windowId;
        out.x = picture_coordinate(mx, p.x, p.scale);
        out.y = picture_coordinate(my, p.y, p.scale);
        return true;
    };
    switch (e.type) {
    case SDL_MOUSEMOTION:
        if (is_leave_crossing(e)) return false;
        out.kind = EventKind::MouseMove;
        return mouse(e.motion.windowID, e.motion.x, e.motion.y);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (mouse_button(e.button.button) == 0) return false;
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
        out.button = mouse_button(e.button.button);
        return mouse(e.button.windowID, e.button.x, e.button.y);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Alt+Enter is the desktop program's own: fullscreen and back. The key
        // still reaches the layer, as any Alt combination the menu does not know.
        if (e.type == SDL_KEYDOWN && !e.key.repeat && (e.key.keysym.mod & KMOD_ALT) &&
            (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER))
            set_fullscreen(!fullscreen_);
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
            if (fullscreen_) {
                // The one picture of the screen: shown again whole, and the main
                // window told, as a desktop expose of it would be.
                exposeAll_ = true;
                out.window = main_window();
            }
            if (now_us() < w->ownExposeUntilUs) {
                out.kind = EventKind::Refresh;
                return true;
            }
            out.kind = EventKind::Expose;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!w->decorated) return false;
            refit();
            return false;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = EventKind::FocusIn; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = EventKind::FocusOut; return true;
        case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::Close; return true;
        case SDL_WINDOWEVENT_LEAVE: out.kind = EventKind::Leave; return true;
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
    default: return false;
    }
}

/* ---------------------------------------------------------------------------
 * Module Functions Definition
 * ------------------------------------------------------------------------- */

NativeId SdlBackend::create_window(const NativeWindowDesc &desc)
{
    const bool first = main_native() == nullptr && desc.decorated;
    if (first) {
        // The scale: the player's, or the largest that fits the main window and the
        // tallest box it may open on the screen.
        int scale = options_.scale;
        SDL_Rect bounds;
        if (scale <= 0)
            scale = SDL_GetDisplayBounds(0, &bounds) == 0
                        ? choose_scale(bounds.w, bounds.h, desc.width, desc.height, desc.tallestBoxHeight)
                        : 1;
        fit_ = Fit{scale, 0, 0};
        anchorX_ = desc.x;
        anchorY_ = desc.y;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // Boxes draw their own frame and caption, so the desktop adds none; they
    // belong to the main window's entry in the task bar. The main window can be
    // made any size: its picture scales by the largest whole number that fits.
    if (!desc.decorated) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    else
        flags |= SDL_WINDOW_RESIZABLE;
    const int width = std::max(desc.width, 1), height = std::max(desc.height, 1);
    const int s = fit_.scale;
    int dx = desc.x * s, dy = desc.y * s;
    if (!desc.decorated) to_desktop(desc.x, desc.y, dx, dy);
    WindowPtr window(SDL_CreateWindow(desc.title.c_str(), dx, dy, width * s, height * s, flags));
    if (!window) return 0;
    if (desc.decorated) SDL_SetWindowMinimumSize(window.get(), width, height);

    if (desc.icon) {
        ArgbImage icon = icon_image(*desc.icon, 64);
        SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_ARGB8888));
        if (surface) SDL_SetWindowIcon(window.get(), surface.get());
    }
    if (desc.owner) {
        // Keeps the box above its owner where the desktop supports it (X11).
        if (NativeWindow *owner = find(desc.owner)) SDL_SetWindowModalFor(window.get(), owner->window.get());
    }

    auto w = std::make_unique<NativeWindow>();
    w->decorated = desc.decorated;
    w->width = width;
    w->height = height;
    w->x = desc.x;
    w->y = desc.y;
    w->window = std::move(window);
    const NativeId id = SDL_GetWindowID(w->window.get());
    windows_[id] = std::move(w);
    return id;
}

void SdlBackend::expect_exposes_under(const NativeWindow &going)
{
    int gx = 0, gy = 0;
    SDL_GetWindowPosition(going.window.get(), &gx, &gy);
    const SDL_Rect gone{gx, gy, going.width * fit_.scale, going.height * fit_.scale};
    const uint64_t until = now_us() + kOwnExposeUs;
    for (auto &[id, w] : windows_) {
        if (w.get() == &going || !w->shown) continue;
        int x = 0, y = 0;
        SDL_GetWindowPosition(w->window.get(), &x, &y);
        const SDL_Rect r{x, y, w->width * fit_.scale, w->height * fit_.scale};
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
    if (fullscreen_ && !w->decorated) return; // composed into the one picture instead
    if (shown) {
        SDL_ShowWindow(w->window.get());
        if (w->decorated && !w->placed) {
            // A desktop that adds a frame puts the frame, not the picture, where a
            // new window asks to be. Once the window is mapped SDL knows the
            // frame's size and can place the picture itself where the layer wants it.
            SDL_PumpEvents();
            const int s = fit_.scale;
            int top = 0, left = 0, bottom = 0, right = 0, x = 0, y = 0;
            SDL_GetWindowPosition(w->window.get(), &x, &y);
            if (SDL_GetWindowBordersSize(w->window.get(), &top, &left, &bottom, &right) == 0 &&
                (top != 0 || left != 0) && (x != w->x * s || y != w->y * s))
                SDL_SetWindowPosition(w->window.get(), w->x * s, w->y * s);
            if (options_.fullscreen) set_fullscreen(true);
        }
        w->placed = true;
        w->ownExposeUntilUs = now_us() + kOwnExposeUs;
    } else {
        expect_exposes_under(*w);
        SDL_HideWindow(w->window.get());
    }
}

void SdlBackend::move_window(NativeId id, int x, int y)
{
    NativeWindow *w = find(id);
    if (!w || w->decorated) return; // the desktop moves the main window
    w->x = x;
    w->y = y;
    if (fullscreen_) return; // the boxes are in the one picture, where the layer puts them
    if (w->shown) expect_exposes_under(*w);
    int dx = 0, dy = 0;
    to_desktop(x, y, dx, dy);
    SDL_SetWindowPosition(w->window.get(), dx, dy);
}

void SdlBackend::activate_window(NativeId id)
{
    NativeWindow *w = find(id);
    if (!w || (fullscreen_ && !w->decorated)) return;
    SDL_RaiseWindow(w->window.get());
}

void SdlBackend::window_position(NativeId id, int &x, int &y)
{
    x = y = 0;
    NativeWindow *w = find(id);
    if (!w) return;
    // The main window's picture is the anchor of the layer's screen; in
    // fullscreen the boxes stay where they were over it.
    if (w->decorated || fullscreen_) {
        x = w->decorated ? anchorX_ : w->x;
        y = w->decorated ? anchorY_ : w->y;
        return;
    }
    int dx = 0, dy = 0;
    SDL_GetWindowPosition(w->window.get(), &dx, &dy);
    to_layer(dx, dy, x, y);
    w->x = x;
    w->y = y;
}

void SdlBackend::present(NativeId id, const Surface &surface, std::span<const RECT> changed)
{
    NativeWindow *w = find(id);
    if (!w || surface.width <= 0 || surface.height <= 0 || (fullscreen_ && !w->decorated)) return;
    if (fullscreen_) return; // the main window shows the composed screen
    if (w->width != surface.width || w->height != surface.height) {
        w->width = surface.width;
        w->height = surface.height;
        if (!w->decorated) SDL_SetWindowSize(w->window.get(), surface.width * fit_.scale, surface.height * fit_.scale);
    }
    Fit p = picture_place(*w);
    copy_rects(w->window.get(), surface, changed, p.x, p.y);
}

RECT SdlBackend::screen_area()
{
    NativeWindow *m = main_native();
    if (!m) return RECT{0, 0, 0, 0};
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m->window.get(), &ww, &wh);
    // Every device pixel of the screen, in layer pixels around the anchor.
    const int s = fit_.scale;
    auto ceil_div = [](int a, int b) { return (a + b - 1) / b; };
    return RECT{anchorX_ - ceil_div(fit_.x, s), anchorY_ - ceil_div(fit_.y, s), anchorX_ + ceil_div(ww - fit_.x, s),
                anchorY_ + ceil_div(wh - fit_.y, s)};
}

void SdlBackend::present_screen(const Surface &screen, std::span<const RECT> changed)
{
    NativeWindow *m = main_native();
    if (!m || !fullscreen_) return;
    RECT area = screen_area();
    const int s = fit_.scale;
    copy_rects(m->window.get(), screen, changed, fit_.x + (area.left - anchorX_) * s,
               fit_.y + (area.top - anchorY_) * s);
}

void SdlBackend::set_cursor(const res::Cursor *cursor)
{
    if (!cursor) {
        // SetCursor(NULL): no cursor at all over the program's windows.
        if (!cursorHidden_) SDL_ShowCursor(SDL_DISABLE);
        cursorHidden_ = true;
        return;
    }
    lastCursor_ = *cursor;
    // Cached by content, not address: a resource table may move or be replaced.
    for (const CachedCursor &c : cursors_) {
        if (c.source.hotX == cursor->hotX && c.source.hotY == cursor->hotY && c.source.andMask == cursor->andMask &&
            c.source.xorMask == cursor->xorMask) {
            show_cursor(c.cursor.get());
            return;
        }
    }
    ArgbImage image = cursor_image(*cursor, fit_.scale);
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
    lastCursor_.reset();
    CursorPtr &slot = cursor == SystemCursor::Wait ? wait_ : arrow_;
    if (!slot)
        slot.reset(
            SDL_CreateSystemCursor(cursor == SystemCursor::Wait ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW));
    show_cursor(slot ? slot.get() : SDL_GetDefaultCursor());
}

void SdlBackend::beep() { beeps_.beep(); }

uint64_t SdlBackend::now_us()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
}

int64_t SdlBackend::calendar_seconds() { return int64_t(std::time(nullptr)); }

std::string SdlBackend::module_path() { return running_program_path(); }

bool SdlBackend::wait_event(uint64_t deadline_us, Event &out)
{
    for (;;) {
        if (exposeAll_) {
            // A new scale or screen: the layer shows every window whole again.
            exposeAll_ = false;
            out = Event{};
            out.kind = EventKind::Refresh;
            out.window = 0;
            return true;
        }
        SDL_Event e;
        if (SDL_PollEvent(&e)) {
            if (translate(e, out)) return true;
            continue;
        }
        uint64_t now = now_us();
        if (now >= deadline_us) return false;
        const int ms = wait_timeout_ms(now, deadline_us);
        if (ms == 0) {
            // Under a millisecond left: slept exactly, then the events are looked at again.
            std::this_thread::sleep_for(std::chrono::microseconds(deadline_us - now));
            continue;
        }
        if (SDL_WaitEventTimeout(&e, ms) && translate(e, out)) return true;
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

void set_fullscreen(Backend &backend, bool on)
{
    if (auto *sdl = dynamic_cast<SdlBackend *>(&backend)) sdl->set_fullscreen(on);
}

} // namespace plat::sdl

#if defined(__SANITIZE_ADDRESS__)
/* SDL opens a D-Bus connection (input methods, desktop services) and, by design of
   libdbus, never shuts it down: its allocations last until the process ends. */
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus\n"; }
#endif

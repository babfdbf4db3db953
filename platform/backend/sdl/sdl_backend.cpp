/*
 * DESCRIPTION: The SDL2 backend: the layer's top-level windows as desktop windows
 * (or, in fullscreen, the layer's composed screen in one), mouse and keyboard as
 * the layer's events, the thief as the desktop cursor, the beep through SDL audio
 * (sdl_audio.cpp, off the loop), and a wait that sleeps until input or a deadline.
 * Created once by the desktop program's main through create_backend().
 *
 * This file opens SDL and keeps the desktop windows, the cursor and the clocks;
 * presenting, the scale and fullscreen are in sdl_present.cpp (with the
 * backend's part of the display path), the events and the wait in
 * sdl_events.cpp.
 */
#include "sdl_backend_class.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/program_path.h"

namespace plat::sdl {

namespace {

void set_hint_unless_set(const char *name, const char *value)
{
    SDL_SetHintWithPriority(name, value, SDL_HINT_DEFAULT);
}

} // namespace

/* ---------------------------------------------------------------------------
 * Opening SDL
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

/* ---------------------------------------------------------------------------
 * The windows
 * ------------------------------------------------------------------------- */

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

NativeId SdlBackend::create_window(const NativeWindowDesc &desc)
{
    const bool first = main_native() == nullptr && desc.decorated;
    if (first) {
        // The scale: the player's, or the largest at which the main window with
        // its frame and the tallest box it may open fit the desktop's usable area
        // (the screen less its panels and docks).
        int scale = options_.scale;
        if (SDL_GetDisplayUsableBounds(0, &usable_) != 0) usable_ = SDL_Rect{0, 0, 0, 0};
        if (scale <= 0)
            scale =
                usable_.w > 0 ? choose_scale(usable_.w, usable_.h, desc.width, desc.height, desc.tallestBoxHeight) : 1;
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
    // Each window starts inside the desktop's usable area, as far as it fits: a
    // large scale would otherwise put part of the main window, or of a box that
    // reaches below it (the high scores), beyond the screen's edge. The main
    // window keeps room for the desktop's frame; a box's frame is its own.
    if (usable_.w > 0 && !fullscreen_) {
        const int border = desc.decorated ? kAssumedBorder : 0, titleBar = desc.decorated ? kAssumedTitleBar : 0;
        dx = keep_within(dx, width * s, usable_.x + border, usable_.w - 2 * border);
        dy = keep_within(dy, height * s, usable_.y + titleBar, usable_.h - titleBar - border);
    }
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
    w->desktopX = dx;
    w->desktopY = dy;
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
            int top = 0, left = 0, bottom = 0, right = 0, x = 0, y = 0;
            SDL_GetWindowPosition(w->window.get(), &x, &y);
            if (SDL_GetWindowBordersSize(w->window.get(), &top, &left, &bottom, &right) == 0 &&
                (top != 0 || left != 0) && (x != w->desktopX || y != w->desktopY))
                SDL_SetWindowPosition(w->window.get(), w->desktopX, w->desktopY);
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

void SdlBackend::set_title(NativeId id, const std::string &title)
{
    if (NativeWindow *w = find(id)) SDL_SetWindowTitle(w->window.get(), title.c_str());
}

void SdlBackend::show_pointer(NativeId id, int x, int y)
{
    /* A screen pixel lies on the main window's picture; a box's pixel on its
       own window, unless the boxes are in the one fullscreen picture. */
    if (id != 0 && fullscreen_) return;
    NativeWindow *w = find(id == 0 ? main_window() : id);
    if (!w) return;
    if (id == 0) {
        x -= anchorX_;
        y -= anchorY_;
    }
    /* The middle of the game pixel, which the pointer's reading takes back to it. */
    Fit p = picture_place(*w);
    SDL_WarpMouseInWindow(w->window.get(), p.x + x * p.scale + p.scale / 2, p.y + y * p.scale + p.scale / 2);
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

/* ---------------------------------------------------------------------------
 * The cursor, the beep, the clocks
 * ------------------------------------------------------------------------- */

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

void SdlBackend::beep()
{
    if (!options_.mute) beeps_.beep();
}

uint64_t SdlBackend::now_us()
{
    lastNowUs_ = uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
    return lastNowUs_;
}

int64_t SdlBackend::calendar_seconds() { return int64_t(std::time(nullptr)); }

std::string SdlBackend::module_path() { return running_program_path(); }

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

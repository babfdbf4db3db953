/*
 * DESCRIPTION: The SDL2 backend's class and the desktop windows it keeps, shared
 * by its three files: sdl_backend.cpp (opening SDL, the windows, the cursor, the
 * clocks), sdl_present.cpp (presenting, the scale and fullscreen) and
 * sdl_events.cpp (the desktop's events as the layer's, and the wait). Nothing
 * else includes it: the backend's face is sdl_backend.h.
 */
#pragma once

#include "sdl_audio.h"
#include "sdl_backend.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat::sdl {

/* How long after the layer's own windows change the desktop's exposes are
   taken for theirs: the X server sends them within a few milliseconds, and a
   window manager's own work after a map within a few hundred. */
constexpr uint64_t kOwnExposeUs = 500000;
/* Where the display connection cannot be waited on (Wayland): how often a loop
   that does not sleep reads the display, so input still comes within a
   millisecond. On X11 the wait's ppoll says when to read (display_read_due). */
constexpr uint64_t kReadAgainUs = 1000;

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
    int width = 0, height = 0;      /* the layer's surface, in layer pixels */
    int x = 0, y = 0;               /* where the layer asked for it, in layer pixels */
    int desktopX = 0, desktopY = 0; /* where it was put at first, in device pixels */
    bool placed = false;            /* shown once, and placed again knowing the desktop's frame */
    bool shown = false;             /* as the layer wants it (hidden meanwhile in fullscreen) */
    bool decorated = false;         /* the main window */
    /* Until then an expose of this window is the work of the layer's own windows
       (this one shown, or one over it hidden or destroyed): the layer has already
       invalidated what they uncovered, so the expose only shows the pixels again. */
    uint64_t ownExposeUntilUs = 0;
};

struct CachedCursor {
    res::Cursor source;
    CursorPtr cursor;
};

/* A file descriptor closed with its owner. */
struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0) close(fd);
    }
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
    void set_title(NativeId id, const std::string &title) override;
    void show_pointer(NativeId id, int x, int y) override;
    void present(NativeId id, const Surface &surface, std::span<const RECT> changed) override;
    PresentMode present_mode() override { return fullscreen_ ? PresentMode::Screen : PresentMode::Windows; }
    RECT screen_area() override;
    void present_screen(const Surface &screen, std::span<const RECT> changed) override;
    /* In fullscreen a box opening stays on the screen, whose edge is the picture's
       (a tall box under a window at a large scale would reach past it); in a
       window the desktop's own edges hold, which the windows start inside. */
    RECT work_area() override { return fullscreen_ ? screen_area() : RECT{0, 0, 0, 0}; }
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
    /* The X connection and the deadline's timer, looked up once the first
       window is there. */
    void find_connection();
    /* The next of SDL's events, reading the display only when it may have sent
       something SDL's queue does not hold yet (see reads_). */
    bool next_event(SDL_Event &e);
    /* Sleeps until the display sends something or the deadline comes (now: the
       clock's latest reading); true when the deadline's timer ended it. */
    bool sleep_until(uint64_t deadline_us, uint64_t now);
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
    SDL_Rect usable_{0, 0, 0, 0};   /* the desktop's usable area when the main window came; empty: unknown */
    bool exposeAll_ = false;        /* the layer owes every window a whole present */
    std::map<NativeId, std::unique_ptr<NativeWindow>> windows_; /* by SDL window id: creation order */
    std::vector<SDL_Rect> rects_;                               /* scratch: the rectangles of one present, scaled */
    std::vector<uint32_t> convert_; /* scratch: rows for a desktop surface of another format */

    std::vector<CachedCursor> cursors_;
    std::optional<res::Cursor> lastCursor_; /* made again at a new scale */
    CursorPtr arrow_, wait_;
    SDL_Cursor *current_ = nullptr;
    bool cursorHidden_ = false;

    /* The events. On X11 the connection is read (SDL_PumpEvents) when the wait's
       ppoll found it readable or Xlib's queue holds events, and otherwise only as
       display_read_due says; reads_ keeps what that rule needs, against the
       clock's latest reading (lastNowUs_: the layer reads the clock once a pass
       of its loop, and the backend no more often than it must). Elsewhere
       (Wayland, or before the first window) at most every kReadAgainUs while the
       loop runs: readAll_, SDL's queue holds all the display sent as of readUs_.
       displayFd_: the X connection, waited on; -1 where there is none to wait
       on (Wayland: SDL's own wait), -2 not looked up yet. */
    DisplayReads reads_;
    uint64_t lastNowUs_ = 0;
    bool readAll_ = false;
    uint64_t readUs_ = 0;
    int displayFd_ = -2;
    void *xDisplay_ = nullptr;   /* Xlib's, for the events it queued */
    unsigned long sentUpTo_ = 0; /* the last request known sent to the server */
    FileDescriptor timer_;       /* the wait's deadline (timerfd) */
    BeepPlayer beeps_;           /* the sound device, off the loop */
};

} // namespace plat::sdl

/*
 * DESCRIPTION: The one narrow interface between the layer and what lies beneath it.
 * A backend shows the layer's top-level windows, reports input, shows the cursor,
 * beeps, keeps the clocks and sleeps until something happens. Three backends
 * fill it: backend/sdl (a real desktop), backend/web (a browser's canvas) and
 * backend/headless (a virtual clock and scripted input, for tests and the replay
 * driver). Everything above this line is the same code in all three, so all
 * produce the same pixels.
 *
 * Checklist of what a backend must provide: every pure virtual below. The rest
 * are optional: each has a default that does nothing (or says the plainest
 * thing), which a backend overrides only where its desktop has the service.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/resource.h"
#include "platform/internal/surface.h"

namespace plat {

using NativeId = uint32_t; /* 0 = none */

enum class EventKind {
    MouseMove,  /* x, y: pixel of the window's surface (Screen mode: window 0, layer-screen pixel) */
    ButtonDown, /* button 1 = left; x, y as above */
    ButtonUp,
    KeyDown, /* key: virtual key; mods */
    KeyUp,
    Text,     /* text: UTF-8 characters typed */
    FocusIn,  /* the desktop gave the window the focus */
    FocusOut, /* the desktop took it away */
    Close,    /* the desktop's close button or close key */
    Expose,   /* the desktop uncovered the window: it is painted again and shown whole */
    Refresh,  /* the backend lost what it showed (a new scale, its own windows' exposes):
                    the window is shown whole again, nothing repainted (window 0: every window) */
    Leave,    /* the pointer left the window (moves while a button is held still come) */
};

enum : unsigned { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

struct Event {
    EventKind kind = EventKind::MouseMove;
    NativeId window = 0;
    int x = 0, y = 0;
    int button = 0;
    int key = 0;
    unsigned mods = 0;
    std::string text;
};

struct NativeWindowDesc {
    std::string title;
    int x = 0, y = 0;          /* screen position of the surface's top-left pixel */
    int width = 0, height = 0; /* the surface's size */
    bool decorated = true;     /* the desktop adds title bar and border (the main window) */
    NativeId owner = 0;        /* boxes: the window they belong to */
    const res::Icon *icon = nullptr;
    /* The main window only: the tallest top-level window the program may open
       over it (its boxes, from their templates), in layer pixels, so a backend
       choosing a scale knows what must fit on the screen. 0: none. */
    int tallestBoxHeight = 0;
    /* The main window only: where its boxes may lie, the union of their window
       rectangles relative to the surface's top-left (empty: none), so a backend
       showing one picture of the game knows what it must hold. */
    RECT boxes{0, 0, 0, 0};
    /* The main window only: the first row of its client area in the surface
       (under the menu bar), so a backend steering by touch knows the play area. */
    int clientTop = 0;
};

/* How a backend wants the layer's windows now: each in a desktop window of its
   own (present), or composed by the layer into one picture of the screen
   (present_screen): a fullscreen window, a browser's canvas. */
enum class PresentMode { Windows, Screen };

/* The system cursors the layer shows itself. */
enum class SystemCursor { Arrow, Wait };

/* What a box says, for a screen reader: its caption, the texts of its static
   controls and the names of its buttons (group boxes are texts), each as it
   reads (mnemonics' ampersands taken out), in the order the box made them; in
   UTF-8. */
struct WindowWords {
    std::string title;
    std::vector<std::string> texts, buttons;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual NativeId create_window(const NativeWindowDesc &desc) = 0;
    virtual void destroy_window(NativeId id) = 0;
    virtual void show_window(NativeId id, bool shown) = 0;
    /* Raises the window and gives it the keyboard focus, as far as the desktop
       allows. Optional: a desktop that stacks nothing (a canvas, the headless
       run) has nothing to do. */
    virtual void activate_window(NativeId) {}
    /* Screen position of the surface's top-left pixel, in unscaled pixels. */
    virtual void window_position(NativeId id, int &x, int &y) = 0;
    /* Moves the window so that the surface's top-left pixel is at x, y on the
       screen, in unscaled pixels (a box dragged by its caption). */
    virtual void move_window(NativeId id, int x, int y) = 0;
    /* The title the desktop shows for the window (a replay says so in it). */
    virtual void set_title(NativeId, const std::string &) {}
    /* Puts the desktop's pointer over pixel x, y of the window's surface
       (window 0: of the screen, in Screen mode): a replay being watched shows
       the recorded thief, which is the cursor itself. */
    virtual void show_pointer(NativeId, int, int) {}

    /* Windows mode. The rectangles changed of the window's surface (surface
       pixels, inside it, at least one): show them now, copied straight from the
       surface, which the backend keeps no copy of. Called at most once per window
       and pass of the message loop, only when something changed; a whole surface
       after the window is shown or exposed. Optional for a backend whose
       present_mode is always Screen, which is never called here. */
    virtual void present(NativeId, const Surface &, std::span<const RECT>) {}

    /* Which way the backend wants the windows now. The layer asks before every
       present; a change of mode or of screen_area makes the next present whole.
       Optional: by default a desktop window for each of the layer's windows. */
    virtual PresentMode present_mode() { return PresentMode::Windows; }
    /* Screen mode: the layer-screen rectangle the picture covers. Optional for a
       backend that is never in Screen mode, as is the next. */
    virtual RECT screen_area() { return RECT{0, 0, 0, 0}; }
    /* Screen mode: the picture of screen_area (pixel (0, 0) is its top-left) with
       the rectangles changed, as present does for a window. */
    virtual void present_screen(const Surface &, std::span<const RECT>) {}
    /* Screen mode: the colour around and between the windows (0x00RRGGBB): black
       around a fullscreen picture, unless the backend shows a desktop. */
    virtual uint32_t screen_background() { return 0x000000; }
    /* The part of the layer's screen that is visible (layer-screen pixels), which
       a box opening is kept inside, as later desktops keep boxes on the screen.
       Empty: the screen has no edge a box need keep to. */
    virtual RECT work_area() { return RECT{0, 0, 0, 0}; }

    /* The settings file where copies of the program share it beyond the file
       system's own locks (a browser's tabs each keep a copy of the folder): the
       layer takes the backend's lock around its file lock, and under it the
       backend brings the folder up to date. A desktop has nothing to do here. */
    virtual void lock_shared_files() {}
    virtual void unlock_shared_files() {}

    /* The cursor over the program's windows: a resource cursor, or a system one.
       Optional: a backend with no pointer to show (the headless run) ignores them. */
    virtual void set_cursor(const res::Cursor *) {}
    virtual void set_system_cursor(SystemCursor) {}
    /* The platform's beep. Optional: a backend with no sound stays silent. */
    virtual void beep() {}
    /* Whether the focus is on a control that takes typed text (an edit control):
       a backend whose keyboard shows only on demand (a phone's) shows it. */
    virtual void text_input(bool /*wanted*/) {}
    /* Whether a menu is active (its bar selected or a menu dropped down): a
       backend steering by touch taps on it instead. */
    virtual void menu_open(bool /*open*/) {}
    /* For a backend that tells a screen reader what the picture holds (a
       canvas has no words of its own): a window other than the main one was
       shown, with its words; text was drawn on a window with TextOut (the main
       window's status bar), starting at x, y of its surface, in UTF-8.
       Optional: a desktop's reader has nothing to read in pixels either,
       and the headless run has no reader. */
    virtual void window_words(NativeId, const WindowWords &) {}
    virtual void text_drawn(NativeId, int /*x*/, int /*y*/, std::string_view /*text*/) {}
    /* A message box was answered: its text and the button that closed it
       (IDOK, IDYES, ...). Optional: a backend whose page tells what the
       program did (a browser's) may pass it on. */
    virtual void message_box_answered(const std::string & /*text*/, int /*answer*/) {}

    /* Monotonic clock in microseconds since the layer started; calendar seconds. */
    virtual uint64_t now_us() = 0;
    virtual int64_t calendar_seconds() = 0;
    /* Full path of the running program (what GetModuleFileName reports). */
    virtual std::string module_path() = 0;

    /* Waits until an input event arrives or the clock reaches deadline_us
       (UINT64_MAX: no deadline). True with an event in out; false at the deadline. */
    virtual bool wait_event(uint64_t deadline_us, Event &out) = 0;
};

Backend &backend();
/* The backend, or null before one is installed (the settings file's functions
   also serve programs and tests that open no window). */
Backend *installed_backend();
void set_backend(std::unique_ptr<Backend> b);

} // namespace plat

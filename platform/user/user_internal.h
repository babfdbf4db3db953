/*
 * DESCRIPTION: The window manager's own state, shared by the files of platform/user/
 * (windows, queue, painting, presenting, composition, menu bar, cursors) and read
 * by the layer's inspection module and headless run (platform/testing/inspect.cpp,
 * platform/testing/headless.cpp). Nothing outside the layer includes this: tests see
 * what they need through platform/testing/inspect.h.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"
#include "platform/internal/backend.h"
#include "platform/internal/changes.h"
#include "platform/internal/handles.h"
#include "platform/internal/paint.h"
#include "platform/internal/resource.h"
#include "platform/internal/surface.h"
#include "platform/internal/wm.h"

namespace plat::wm {

/* ------------------------------------------------------------------------ */
/* Frame metrics (chosen to give a 500 x 300 main window a 500 x 260 client) */
/* ------------------------------------------------------------------------ */

constexpr int kDesktopCaption = 20; /* the desktop's title bar above the main window's surface; no side border */
constexpr int kMenuBarHeight = 20;  /* 19 rows of bar and 1 black line under it */
constexpr int kBorder = 1;          /* WS_BORDER and a captioned pop-up without a dialog frame */
constexpr int kDlgFrame = 4;        /* black, two rows of frame colour, black */
constexpr int kCaptionHeight = 19;  /* 18 rows of caption bar and 1 black line under it */

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kHighlight = 0x000080; /* dark blue: active caption, selected menu item */
constexpr uint32_t kGray = 0xC0C0C0;
constexpr uint32_t kDarkGray = 0x808080;

/* ------------------------------------------------------------------------ */
/* Classes and windows                                                      */
/* ------------------------------------------------------------------------ */

struct WindowClass {
    ATOM atom = 0;
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    std::string menuName; /* a text name, or empty */
    WORD menuNumber = 0;  /* a MAKEINTRESOURCE name, when menuName is empty */
    bool system = false;  /* registered by the layer; survives a reset */
};

/* The keyboard and mouse state of a main window's menu bar. */
struct MenuBar {
    const res::Menu *menu = nullptr;
    enum class Mode { Closed, BarSelected, PopupOpen } mode = Mode::Closed;
    int title = 0;       /* selected title */
    int item = -1;       /* highlighted item of the open pop-up, -1 none */
    int flashTitle = -1; /* title inverted while an accelerator's command runs */
};

struct Window {
    HWND self = nullptr;
    std::shared_ptr<WindowClass> cls;
    std::string text;
    DWORD style = 0;
    int id = 0;
    HWND parent = nullptr; /* child: its parent; top-level pop-up: its owner */
    WindowKind kind = WindowKind::Control;
    paint::Font font = paint::Font::System;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    std::vector<HWND> children; /* creation order */

    /* Child: position of the window in its parent's client area. Top-level: the
       window's outer rectangle on the screen when created (the desktop may move it). */
    RECT rect{0, 0, 0, 0};

    /* Paint state: the invalid part of the client area (client coordinates). */
    bool invalid = false;
    RECT invalidRect{0, 0, 0, 0};
    bool eraseNeeded = false;

    /* Top-level windows only. */
    std::unique_ptr<Surface> surface;
    NativeId native = 0;
    int clientX = 0, clientY = 0; /* client origin within the surface */
    int clientW = 0, clientH = 0;
    /* What was drawn into the surface since it was last presented (surface
       coordinates; the open pop-up menu's rectangle may reach past the surface). */
    ChangeList changes;
    /* While a pop-up menu is open: the surface with the pop-up laid over it, made
       anew in each changed rectangle before that is presented. */
    std::unique_ptr<Surface> overlay;
    HWND lastFocus = nullptr; /* the focus to give back when the window is active again */
    std::unique_ptr<MenuBar> menuBar;
    std::vector<HDC> dcs; /* window DCs handed out and not yet released */

    bool is_child() const { return (style & WS_CHILD) != 0; }
    bool is_top_level() const { return !is_child(); }
};

struct Timer {
    HWND hwnd = nullptr;
    UINT id = 0;
    TIMERPROC proc = nullptr;
    uint64_t periodUs = 0;
    uint64_t dueUs = 0;
};

struct State {
    std::vector<std::shared_ptr<WindowClass>> classes;
    HandleTable<Window> windows{Kind::Window};
    std::vector<HWND> zOrder;   /* top-level windows, topmost first */
    std::vector<HWND> creation; /* every live window in creation order (paint order) */
    HWND mainWindow = nullptr;  /* the first overlapped window */
    HWND focus = nullptr;
    HWND active = nullptr; /* the top-level window the keyboard belongs to */

    std::deque<MSG> posted;
    std::deque<Event> input; /* backend events not yet turned into messages */
    std::deque<Event> held;  /* events taken from the backend at a moment a timer was due first */
    uint64_t clockUs = 0;    /* the layer's clock: its last moment (queue.cpp) */
    std::vector<Timer> timers;
    UINT nextTimerId = 0x100; /* ids for timers without a window */

    /* Keyboard state as of the last input message handed out. */
    unsigned mods = 0;
    bool altAlone = false; /* Alt went down and nothing else since */
    POINT cursorScreen{0, 0};
    HWND captureChild = nullptr; /* the control that took a button press */
    bool buttonHeld = false;

    /* For the present's timing hook, since the last present: when the timer
       last handed out was due, and when the first input was read (0: none). */
    uint64_t timerDueSincePresentUs = 0;
    uint64_t inputSincePresentUs = 0;
    /* The pointer as the desktop last told of it: over one of the layer's windows
       (until it leaves), and whether the windows under it changed since (a box
       opened, closed or moved): the window under it then hears of it. */
    bool pointerInside = false;
    bool pointerRecheck = false;
    /* A box dragged by its caption: the box, and the pixel of its surface held. */
    HWND dragWindow = nullptr;
    POINT dragGrab{0, 0};

    HCURSOR cursor = nullptr;      /* the current cursor */
    HCURSOR shownCursor = nullptr; /* what the backend was last told */
    bool cursorKnown = false;
};

State &state();
/* Forgets every window, class (but the layer's own), timer, message and cursor of
   an earlier run, without sending any message. */
void reset();

Window *get(HWND hwnd);
/* Whether two class names are the same, in any case. */
bool same_name(std::string_view a, std::string_view b);
/* The class of that name or atom (MAKEINTRESOURCE), or null. */
std::shared_ptr<WindowClass> find_class(LPCSTR name);
Window *top_window(HWND hwnd); /* the top-level window holding hwnd */
Window *by_native(NativeId id);
/* Client rectangle of a window within its top-level surface. */
RECT client_in_surface(const Window &w);
/* Screen position of the surface's top-left pixel. */
POINT surface_origin_on_screen(const Window &top);
/* Converts client coordinates of hwnd into its top-level window's surface. */
bool client_to_surface(HWND hwnd, int &x, int &y, NativeId &native);

/* Sends or calls a window procedure; 0 for a window that is gone. */
LRESULT call_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/* The window tree (window.cpp). */
bool in_subtree(HWND root, HWND hwnd); /* hwnd is root or lies inside it */
bool enabled_chain(HWND hwnd);         /* the window and every ancestor up to its top-level enabled */
bool visible_chain(HWND hwnd);

/* Focus and activation (focus.cpp). */
void set_focus_internal(HWND hwnd);
/* Makes top the active window and gives the focus back to where it was in it;
   raise: also ask the desktop to raise it (not when the desktop just did). */
void activate(HWND top, bool raise = true);
/* top hides or goes away: it loses the focus it holds and, if it was active,
   the next window (its owner first) becomes active. */
void deactivate(Window &top);

/* Frames (frame.cpp): the edges a pop-up's own frame and caption take from its
   outer rectangle, and the frame it draws around its client area (a main
   window: its menu bar). */
struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Insets popup_insets(DWORD style);
void draw_frame(Window &top);

/* Painting. */
void invalidate(Window &w, const RECT *rect, bool erase);
/* The screen rectangle a top-level window's surface covers. */
RECT screen_rect(const Window &top);
/* A top-level window no longer covers area (screen coordinates): it was hidden,
   destroyed or moved away. The windows below it invalidate what it uncovered of
   their client areas; windows above it still cover their parts. */
void uncover(const Window &top, const RECT &area);
/* Whether a pixel of a top-level window's surface lies on its caption bar. */
bool on_caption(const Window &top, int sx, int sy);
/* Moves a top-level window's surface to x, y on the screen; the windows below
   repaint what it uncovered. */
void move_top_level(Window &top, int x, int y);

/* What was drawn into a top-level window's surface (surface coordinates), and
   the whole surface: presented by the next pass of the message loop. */
void mark_changed(Window &top, const RECT &r);
void mark_all(Window &top);

/* The queue (queue.cpp): the layer's clock (its own while a game is recorded
   or played back, else the backend's), and a message stamped with it. */
uint64_t layer_now();
MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/* Input translation (input.cpp): the input events waiting, turned into the next
   message (false: none of them gives one); after the windows under the cursor
   changed, a move at the cursor's place for the window now under it. */
bool take_input(MSG &out);
void recheck_pointer();

/* Presenting (present.cpp): each changed window, or in the backend's Screen
   mode the changed part of the composed screen. */
void present_changed();
/* The next Screen-mode present is whole (compose.cpp). */
void compose_forget_screen();
void remove_timers_of(HWND hwnd);
std::optional<uint64_t> timer_due(HWND hwnd, UINT id);
std::optional<uint64_t> next_timer_due();
void flush_cursor();

/* The menu bar (menu.cpp). */
int menu_bar_height(const Window &top);
void menu_draw_bar(Window &top);
/* The open pop-up menu: true while one is open; its rectangle with its shadow
   (surface coordinates); drawing it onto a target whose origin is where the
   surface's (0, 0) lands there. It is laid over the surface only when presented
   or composed, so the program's pixels under it stay the program's. */
bool menu_popup_open(const Window &top);
RECT menu_popup_rect(const Window &top);
void menu_draw_popup(const Window &top, const paint::Target &t);
/* Input while the menu is active; true when the event was the menu's. */
bool menu_mouse(Window &top, EventKind kind, int sx, int sy);
bool menu_key(Window &top, int vk);
bool menu_active(const Window &top);
void menu_enter(Window &top, int title, bool openPopup);
bool menu_mnemonic(Window &top, char letter);
void menu_close(Window &top);
/* The title of the pop-up holding command id, or -1. */
int menu_title_of_command(const Window &top, UINT id);
/* The keys that choose command id from the menu bar, as a user at the keyboard
   presses them (F10, Right to its title, Down to it, Enter); empty: none holds it. */
std::vector<int> menu_keys_of_command(const Window &top, UINT id);
void menu_flash(Window &top, int title);

/* Cursors (cursor.cpp). */
std::string cursor_name(HCURSOR cursor);
void reset_cursors();
HCURSOR arrow_cursor();
void set_cursor_internal(HCURSOR cursor);
const res::Icon *icon_resource(HICON icon);
void reset_accelerators();

} // namespace plat::wm

/*
 * DESCRIPTION: What tests, benchmarks and the replay driver may look at in the
 * layer, whatever backend runs: the open windows, live GDI objects, the cursor,
 * timers, the whole-screen picture and a window's client pixels, and a reset
 * between runs. A module of the layer (inspect.cpp), linked only into tests and
 * tools (the library platform_headless, with the headless run), so no backend
 * reads the layer's state, no test includes its internals and no program a
 * player runs carries it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/internal/surface.h"

namespace plat::inspect {

/* Forgets every window, timer, class (but the layer's own), object and global
   memory block of an earlier run, without sending any message. */
void reset_layer();

struct ObjectCounts {
    int dc = 0, bitmap = 0, brush = 0, pen = 0, region = 0;
};
ObjectCounts object_counts();
std::string cursor_name(); /* "rightcur", "leftcur", "wait", "arrow", ... */

/* When the timer id of window hwnd falls due next, if it runs. */
std::optional<uint64_t> timer_due_us(HWND hwnd, UINT id);
/* The earliest due time of any running timer. */
std::optional<uint64_t> next_timer_due_us();
/* The layer's clock: the moment it reached last (a replay's game time). */
uint64_t layer_clock_us();

struct WindowInfo {
    HWND hwnd = nullptr;
    std::string title;
    std::string kind;   /* "main", "dialog", "message" */
    bool focus = false; /* the window or one of its controls has the focus */
    bool enabled = true;
    bool visible = true;            /* only the main window is listed while hidden */
    std::vector<std::string> texts; /* controls' texts in template order; a message box's text, then its buttons' */
};
std::vector<WindowInfo> windows(); /* top-level windows, top first */
HWND main_window();                /* the first top-level window the program created */
HWND focus_window();               /* the top-level window holding the focus */

/* The screen as a person sees it: every visible top-level window whole (menu
   bar, frames and captions, an open pop-up menu) at its place, on a teal
   desktop, cut to the windows' bounds. */
Surface screen_pixels();
/* The same composition of any screen rectangle, on a background colour. */
Surface screen_pixels(const RECT &area, uint32_t background);
/* The client area of a window (the program's own pixels: no pop-up menu), and a
   top-level window's whole surface (frame, caption and menu bar included). */
Surface client_pixels(HWND hwnd);
Surface surface_pixels(HWND hwnd);
/* A top-level window as its own desktop window shows it: the surface with its
   open pop-up menu over it. */
Surface window_picture(HWND hwnd);
/* The screen rectangle a top-level window's surface covers, the screen position
   of a window's client origin, and a window's child windows in creation order
   (a box's controls in template order). */
RECT surface_on_screen(HWND hwnd);
POINT client_origin_on_screen(HWND hwnd);
std::vector<HWND> children(HWND hwnd);
/* A top-level window's rectangles drawn since it was last presented. */
std::vector<RECT> pending_changes(HWND hwnd);

/* A box of the dialog manager (a dialog or message box) painted afresh in the
   state it is in now, into a copy of its surface: its frame and caption, its
   ground and every control of the layer's own classes, through their usual
   paint messages. The box's real surface, its change list and its windows'
   invalid parts are left as they were, and no random number is drawn. A
   control of the program's own class (the About box's pictures) is the
   program's drawing: it keeps the pixels it shows. An empty surface for any
   other window. */
Surface box_painted_afresh(HWND box);
/* Whether a window is a box of the dialog manager, and the smallest control of
   a box holding a pixel of its surface (a radio button rather than the group
   box around it), or null. */
bool is_box(HWND hwnd);
/* Whether a window or one of its descendants still has a paint due (an invalid
   part that the message loop has not painted yet). */
bool paint_due(HWND hwnd);
HWND control_at(HWND box, int surfaceX, int surfaceY);

bool write_png(const std::string &path, const Surface &pixels);

} // namespace plat::inspect

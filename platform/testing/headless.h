/*
 * DESCRIPTION: A headless run of the layer, for tests and the replay driver:
 * install the headless backend (platform/backend/headless) with the layer reset,
 * drive its virtual clock and its input in the layer's terms (a window's client
 * coordinates, the focus), and read what it was shown. What the program did
 * (windows, objects, pixels, cursor) is the inspection module's, platform/
 * inspect.h; its names are brought in here for the tests that drive and look.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/testing/inspect.h"

namespace plat::headless {

struct Options {
    std::string modulePath = "/tmp/gemlift/gemlift"; /* what GetModuleFileName reports */
    int64_t calendarSeconds = 0;
    bool keepPresented = false; /* keep what each present showed (presented_pixels, ...) */
};

/* Makes the headless backend current, with every window, timer, class and object
   of an earlier run released. */
void install(const Options &options);
void set_idle_hook(IdleHook hook);

uint64_t now_us();
void set_now_us(uint64_t t);
/* The desktop holds the program for us microseconds: the clock moves on past
   the timers due, which fire late. */
void hold_us(uint64_t us);

/* Input, as the desktop would deliver it. Coordinates are client coordinates of
   the window given. */
void mouse_move(HWND hwnd, int x, int y);
void click(HWND hwnd, int x, int y);
/* The left button alone going down or up (a drag: down, moves, up). */
void mouse_button(HWND hwnd, int x, int y, bool down);
/* The cursor leaves the program's windows. */
void mouse_leave();
/* key: virtual key; mods: kModShift / kModCtrl / kModAlt of internal/backend.h. */
void key(int vk, unsigned mods);
void type_text(const std::string &utf8);
void desktop_focus(bool in);
/* The desktop tells a top-level window that it was exposed (another program's
   window moved away from over it), without saying where. */
void desktop_expose(HWND top);
/* The desktop shows every window again whole (a new size or mode of the
   desktop's window): what the backend sends on a resize or fullscreen. */
void desktop_refresh();
/* The keys that choose a command of the main window's menu as a user at the
   keyboard would (empty: the menu holds none). */
std::vector<int> menu_keys(UINT id);

int beep_count();

/* Presenting, as a test sees it (with Options::keepPresented, or from now on). */
void keep_presented(bool on);
bool keeps_presented();
long present_count();
/* A top-level window's pixels as the backend was last shown them (whole surface). */
Surface presented_pixels(HWND top);
/* The rectangles of the window's latest present (surface coordinates). */
std::vector<RECT> last_presented(HWND top);
/* The backend wants one picture of the screen area (as SDL fullscreen does),
   or windows again. Mouse input then comes in screen coordinates. */
void set_screen_mode(bool on, const RECT &area);
const Surface &presented_screen();
/* The visible part of the screen, which boxes opening are kept inside (as a
   browser's canvas is); empty: none. */
void set_work_area(const RECT &area);
std::vector<RECT> last_presented_screen();
/* What the backend was told for a screen reader: the words of a top-level
   window when it was last shown (empty: none), and the texts drawn on it with
   TextOut, in order, each with where it starts in the window's surface. */
WindowWords words_told(HWND top);
struct TextDrawn {
    int x = 0, y = 0;
    std::string text;
};
std::vector<TextDrawn> texts_drawn(HWND top);
/* Screen mode: a move and a click at a screen pixel. */
void screen_mouse_move(int x, int y);
void screen_click(int x, int y);

/* From the inspection module. */
using inspect::client_pixels;
using inspect::cursor_name;
using inspect::focus_window;
using inspect::main_window;
using inspect::next_timer_due_us;
using inspect::object_counts;
using inspect::ObjectCounts;
using inspect::screen_pixels;
using inspect::timer_due_us;
using inspect::WindowInfo;
using inspect::windows;
using inspect::write_png;

} // namespace plat::headless

/*
 * DESCRIPTION: The headless backend's controls, for tests and the replay driver:
 * install it, drive its virtual clock and input, and read back what the program
 * did (framebuffers, live objects, beeps, cursor, open windows).
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "internal/surface.h"

namespace plat::headless {

struct Options {
    std::string modulePath = "/tmp/gemlift/gemlift"; /* what GetModuleFileName reports */
    int64_t calendarSeconds = 0;
};

/* Called whenever the program waits and nothing is due before deadline_us
   (UINT64_MAX: nothing at all). It may queue input, move the clock forward (never
   past deadline_us), or return false when it has nothing more to give: the
   program is then stopped by a ScriptEnded exception out of its message loop. */
using IdleHook = std::function<bool(uint64_t deadline_us)>;
struct ScriptEnded {};

/* Makes the headless backend current, with every window, timer, class and object
   of an earlier run released. */
void install(const Options &options);
void set_idle_hook(IdleHook hook);

uint64_t now_us();
void set_now_us(uint64_t t);
/* When the timer id of window hwnd falls due next, if it runs. */
std::optional<uint64_t> timer_due_us(HWND hwnd, UINT id);
/* The earliest due time of any running timer. */
std::optional<uint64_t> next_timer_due_us();

/* Input, as the desktop would deliver it. Coordinates are client coordinates of
   the window given. */
void mouse_move(HWND hwnd, int x, int y);
void click(HWND hwnd, int x, int y);
/* key: virtual key; mods: kModShift / kModCtrl / kModAlt of internal/backend.h. */
void key(int vk, unsigned mods);
void type_text(const std::string &utf8);
void desktop_focus(bool in);
/* The desktop tells a top-level window that it was exposed (another program's
   window moved away from over it), without saying where. */
void desktop_expose(HWND top);

/* What the program did. */
struct ObjectCounts { int dc = 0, bitmap = 0, brush = 0, pen = 0, region = 0; };
ObjectCounts object_counts();
int beep_count();
std::string cursor_name(); /* "rightcur", "leftcur", "wait", "arrow", ... */

struct WindowInfo {
    HWND hwnd = nullptr;
    std::string title;
    std::string kind;   /* "main", "dialog", "message" */
    bool focus = false; /* the window or one of its controls has the focus */
    bool enabled = true;
    std::vector<std::string> texts; /* controls' texts in template order; a message box's text, then its buttons' */
};
std::vector<WindowInfo> windows(); /* top-level windows, top first */
HWND main_window();                /* the first top-level window the program created */
HWND focus_window();               /* the top-level window holding the focus */

/* The screen as a person sees it: every visible top-level window whole (menu
   bar, frames and captions included) at its place, on a teal desktop. */
Surface screen_pixels();
/* The client area of a top-level window, as pixels. */
Surface client_pixels(HWND hwnd);
bool write_png(const std::string &path, const Surface &pixels);

} // namespace plat::headless

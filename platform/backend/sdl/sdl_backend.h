/*
 * DESCRIPTION: The SDL2 backend's face: the factory that the desktop program's
 * main (program/main.cpp) calls, and the pure conversions the backend is built
 * from (keys, scale, cursor and icon images, the beep's tone, wait timeouts),
 * kept free of SDL state so that tests can check them without a display.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal/backend.h"

struct SDL_Window;
union SDL_Event;

namespace plat::sdl {

/* ---------------------------------------------------------------------------
 * Creating the backend
 * ------------------------------------------------------------------------- */

/* How the desktop program asks to be shown (its command line). */
struct SdlOptions {
    int scale = 0;           /* whole-number scale, 1 to 8; 0: the backend chooses */
    bool fullscreen = false; /* start in fullscreen */
    bool mute = false;       /* no beep in this run: the sound device is never opened */
};

/* Opens the display. On failure prints one line saying why and ends the program
   with status 1: without a display there is no game. */
std::unique_ptr<Backend> create_backend(const SdlOptions &options = {});
/* The same, reporting a failure in error (one line) and returning null instead. */
std::unique_ptr<Backend> try_create_backend(std::string &error, const SdlOptions &options = {});

/* For the backend's own tests: the whole-number scale it chose, a window's
   pixels as last put on the screen (scaled), read back from its desktop
   surface, and fullscreen on or off as Alt+Enter does. */
int backend_scale(Backend &backend);
bool shown_pixels(Backend &backend, NativeId id, std::vector<uint32_t> &argb, int &width, int &height);
void set_fullscreen(Backend &backend, bool on);

/* ---------------------------------------------------------------------------
 * The display (sdl_display.cpp)
 * ------------------------------------------------------------------------- */

/* What the environment says of the displays there are. */
struct DisplayEnvironment {
    std::string display;        /* DISPLAY */
    std::string waylandDisplay; /* WAYLAND_DISPLAY */
    bool waylandSocket = false; /* no WAYLAND_DISPLAY, but $XDG_RUNTIME_DIR/wayland-0 is there */
};
DisplayEnvironment display_environment();
/* SDL's video drivers to try, X11 first: "x11", "wayland", both, or "" when there
   is neither. Only these two show the game where someone sees it. */
std::string display_drivers(const DisplayEnvironment &env);
/* The one line (without the program's name) told when neither can be opened. */
std::string no_display_message(const DisplayEnvironment &env);
/* Once SDL has opened an X display: a lost connection ends the program at once
   with status 1 and one line on stderr, touching the connection no more. */
void end_program_when_display_is_lost();
/* Before SDL opens an X display: an X error that is harmless (below) is
   dropped, also while SDL closes the display at the end; any other still ends
   the program through Xlib's own handler. */
void drop_harmless_x_errors();
/* Whether an X protocol error (its error and request codes) may be dropped:
   only a message sent to a window that no longer exists. */
bool x_error_is_harmless(int errorCode, int requestCode);
/* The same for Wayland, which only reports a lost connection as a quit: ends the
   program when the connection of window's display has failed. */
void end_program_if_display_lost(SDL_Window *window);
/* The file descriptor of the X connection that window is shown through, to
   wait on, and its Xlib display (opaque here); -1 where it is no X window
   (Wayland). */
int display_connection_fd(SDL_Window *window, void *&xDisplay);
/* How many events Xlib's queue of that display holds, read without a look at
   the connection. */
int display_queued_events(void *xDisplay);
/* Sends the requests Xlib still holds in its buffer (SDL leaves some there for
   the next read of the connection to send), if any were made since sentUpTo
   (the last request known sent, updated). Sending may pull events into Xlib's
   queue. */
void display_send_requests(void *xDisplay, unsigned long &sentUpTo);

/* The motion SDL reports as the pointer leaves a window (sdl_pointer.cpp): a
   position pulled in to the window's edge, where the pointer never was, so it
   is not passed on. Looks at the event queued after it. */
bool is_leave_crossing(const SDL_Event &e);

/* ---------------------------------------------------------------------------
 * Pure conversions
 * ------------------------------------------------------------------------- */

/* The virtual key of an SDL key code (SDL_Keycode), 0 for keys the program never
   sees. Letters and digits are their upper-case ASCII codes, as on the original
   platform. */
int virtual_key(int32_t sdlKeycode);
/* kModShift / kModCtrl / kModAlt from an SDL modifier state (SDL_Keymod). */
unsigned modifiers(uint16_t sdlKeymod);
/* The button number of an SDL mouse button: 1 left, 2 right, 3 middle, 0 others. */
int mouse_button(uint8_t sdlButton);

/* The start scale: the largest whole number at which the main window (its
   surface, mainWidth x mainHeight, with the desktop's frame around it) and the
   tallest box it may open (its own frame included) fit the desktop's usable
   area, areaWidth x areaHeight (the screen less its panels); at least 1. The
   sizes are the layer's (the main window's description), never the program's
   numbers known here. The frame is assumed, since the desktop tells it only
   once a window exists. */
inline constexpr int kAssumedTitleBar = 36;
inline constexpr int kAssumedBorder = 4; /* left, right and bottom */
inline constexpr int kAssumedFrameWidth = 2 * kAssumedBorder;
inline constexpr int kAssumedFrameHeight = kAssumedTitleBar + kAssumedBorder;
int choose_scale(int areaWidth, int areaHeight, int mainWidth, int mainHeight, int tallestBoxHeight);

/* Where a window of `size` pixels, asked for at `wanted`, goes on a desktop
   whose usable span is [areaStart, areaStart + areaSize): moved in by as little
   as it takes to lie wholly inside; one larger than the span starts at its
   start, so its caption stays in reach. For each axis alike. */
int keep_within(int wanted, int size, int areaStart, int areaSize);

/* A picture of width x height in an area of areaW x areaH device pixels: the
   largest whole-number scale at which it fits (at least 1), and the place of its
   top-left corner that centres it (negative where even scale 1 is too big). */
struct Fit {
    int scale = 1;
    int x = 0, y = 0;
};
Fit fit_picture(int areaW, int areaH, int width, int height);

/* A screen or window coordinate in layer pixels: floor division, so a position
   left of or above the window stays outside it. */
int unscale(int scaled, int scale);
/* A mouse position in a desktop window to a pixel of the picture shown there at
   scale with its corner at origin: left of or above the picture stays outside. */
inline int picture_coordinate(int device, int origin, int scale) { return unscale(device - origin, scale); }

/* The device rectangle that picture rectangle r covers when the picture is shown
   at scale with its corner at (x, y), cut to a target of dstW x dstH. */
RECT scaled_rect(const RECT &r, int scale, int x, int y, int dstW, int dstH);
/* Copies rectangle r of a picture (rows of srcStride pixels) so shown into a
   target (rows of dstStride pixels), cut to it: a row copy at scale 1, each pixel
   repeated scale times along its row and each row scale times above it. */
void copy_scaled(const uint32_t *src, size_t srcStride, const RECT &r, int scale, uint32_t *dst, size_t dstStride,
                 int dstW, int dstH, int x, int y);

/* A picture ready for SDL: 0xAARRGGBB pixels, rows top-down. */
struct ArgbImage {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0; /* cursors only */
    std::vector<uint32_t> pixels;
};
/* The cursor's AND/XOR masks as colours, every pixel grown to scale x scale:
   AND 1 XOR 0 transparent, AND 0 XOR 0 black, AND 0 XOR 1 white. A desktop
   colour cursor cannot invert what lies beneath, so AND 1 XOR 1 shows black. */
ArgbImage cursor_image(const res::Cursor &cursor, int scale);
/* The icon's colours with its see-through pixels transparent, grown by a whole
   number to about targetSize pixels wide. */
ArgbImage icon_image(const res::Icon &icon, int targetSize);

/* The beep: a 660 Hz tone of 100 ms, mono, signed 16-bit, with short raised-cosine
   fades at both ends so it starts and stops without a click. */
std::vector<int16_t> beep_tone(int sampleRate);

/* Where the display connection cannot be waited on (Wayland): the timeout for
   SDL_WaitEventTimeout from now until wake (microseconds of the
   backend's clock), in whole milliseconds rounded down so the wait never ends
   after wake (a tick's picture comes on time, not up to a millisecond late);
   the backend sleeps the rest, under a millisecond, exactly. -1 (wait for ever)
   when wake is UINT64_MAX. */
int wait_timeout_ms(uint64_t nowUs, uint64_t wakeUs);
/* The same for a wait on the display connection (ppoll), exact to the
   microsecond: from now until wake, zero once it has passed; false (wait for
   ever) when wake is UINT64_MAX. */
struct WaitSpan {
    int64_t seconds = 0;
    long nanoseconds = 0;
};
bool wait_span(uint64_t nowUs, uint64_t wakeUs, WaitSpan &span);

/* When the loop reads the X connection (SDL_PumpEvents: a few reads of the
   socket, most of them finding nothing). The wait's ppoll says when the server
   sent something; what a reply's wait pulled in meanwhile lies in Xlib's queue
   (queued). Beside those, SDL's X11 driver has work of its own on a read: it
   takes up a focus change some 200 ms after the server told it, and keeps the
   screensaver off every 30 s. So the reads go on at every look for kSettleUs
   after a read that had news, and come at least every kQuietReadUs. */
constexpr uint64_t kSettleUs = 500000;
constexpr uint64_t kQuietReadUs = 1000000;
struct DisplayReads {
    bool news = true;        /* the last wait found the connection readable (or nothing is known yet) */
    uint64_t readUs = 0;     /* the last read */
    uint64_t lastNewsUs = 0; /* the last read that had news */
};
bool display_read_due(const DisplayReads &reads, int queued, uint64_t nowUs);

} // namespace plat::sdl

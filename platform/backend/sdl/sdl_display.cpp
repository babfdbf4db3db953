/*
 * DESCRIPTION: The SDL backend's hold on the display: which of SDL's video drivers
 * may show the game (X11 and Wayland only, unless the user names one), the line
 * printed when there is no display, and the end of the program when the display
 * goes away while it runs. Called by sdl_backend.cpp when it opens the display.
 */
#include "sdl_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace plat::sdl {

/* ---------------------------------------------------------------------------
 * Which display
 * ------------------------------------------------------------------------- */

std::string display_drivers(const DisplayEnvironment &env)
{
    // X11 first, also under a Wayland desktop (through XWayland): only there are
    // the boxes placed exactly where the layer puts them. Any other driver SDL
    // knows would run the game where nobody sees it (offscreen, a framebuffer).
    std::string drivers;
    if (!env.display.empty()) drivers = "x11";
    if (!env.waylandDisplay.empty() || env.waylandSocket) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

std::string no_display_message(const DisplayEnvironment &env)
{
    const char *need = " (X11 or Wayland is needed)";
    if (env.display.empty() && env.waylandDisplay.empty() && !env.waylandSocket)
        return std::string("no display: set DISPLAY or WAYLAND_DISPLAY") + need;
    std::string tried;
    if (!env.display.empty()) tried = "DISPLAY=" + env.display;
    if (!env.waylandDisplay.empty() || env.waylandSocket) {
        if (!tried.empty()) tried += " or ";
        tried += "WAYLAND_DISPLAY=" + (env.waylandDisplay.empty() ? std::string("wayland-0") : env.waylandDisplay);
    }
    return "no display: cannot connect to " + tried + need;
}

DisplayEnvironment display_environment()
{
    DisplayEnvironment env;
    if (const char *d = std::getenv("DISPLAY")) env.display = d;
    if (const char *w = std::getenv("WAYLAND_DISPLAY")) env.waylandDisplay = w;
    // Without WAYLAND_DISPLAY a Wayland client looks for the socket wayland-0 in
    // XDG_RUNTIME_DIR; asking for it only when it is there keeps the Wayland
    // library's complaints about a missing runtime folder off the terminal.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (env.waylandDisplay.empty() && runtime != nullptr && runtime[0] == '/')
        env.waylandSocket = stat((std::string(runtime) + "/wayland-0").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    return env;
}

/* ---------------------------------------------------------------------------
 * A lost display
 * ------------------------------------------------------------------------- */

namespace {

[[noreturn]] void end_for_lost_display()
{
    // Nothing else may run: the exit handlers would destroy SDL's windows and
    // wait for a server that is gone. The settings file is never half written
    // (each write replaces it whole), so nothing is lost by ending here.
    static const char message[] = "gemlift: the display has gone away\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}

/* Xlib calls this when the connection fails; if it returned, Xlib would call
   exit() itself. */
int x_connection_lost(void *) { end_for_lost_display(); }

/* The handler Xlib had before ours (its own, which prints the error and ends
   the program with status 1), for every error that is not harmless. */
using XErrorHandlerFunction = int (*)(Display *, XErrorEvent *);
XErrorHandlerFunction previousErrorHandler = nullptr;

int x_protocol_error(Display *display, XErrorEvent *error)
{
    if (x_error_is_harmless(error->error_code, error->request_code)) return 0;
    return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

/* A symbol of a library SDL has loaded already, never loading one itself. */
void *loaded_symbol(const char *library, const char *name)
{
    if (void *found = dlsym(RTLD_DEFAULT, name)) return found;
    void *handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void *found = dlsym(handle, name);
    dlclose(handle);
    return found;
}

} // namespace

bool x_error_is_harmless(int errorCode, int requestCode)
{
    // SDL wakes its own event wait with a message sent, over a connection of its
    // own, to one of the program's windows; one can arrive just after that
    // window was destroyed (a box that closed, the main window at the end).
    // Nothing was to be delivered, so nothing is lost.
    constexpr int kSendEvent = 25; /* X_SendEvent, the core protocol's request */
    return errorCode == BadWindow && requestCode == kSendEvent;
}

void drop_harmless_x_errors()
{
    // Before SDL opens the display: SDL puts a handler of its own in front and,
    // when it closes the display at the end, puts back the one it found, which
    // is then this one. The wake-up connection is closed after that, and its
    // pending errors are read only then. The library stays loaded for the
    // program's life, as SDL keeps it.
    static bool installed = false;
    if (installed) return;
    void *x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr) return; /* no X11 here: SDL will not use it either */
    using SetErrorHandler = XErrorHandlerFunction (*)(XErrorHandlerFunction);
    auto set = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"));
    if (set == nullptr) return;
    previousErrorHandler = set(x_protocol_error);
    installed = true;
}

void end_program_when_display_is_lost()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != "x11") return;
    // A write to a display that is gone must fail with EPIPE and reach the
    // handler below, not end the program on SIGPIPE first (the library writes
    // to its socket without MSG_NOSIGNAL).
    ::signal(SIGPIPE, SIG_IGN);
    // Installed after SDL opened the display: SDL sets handlers of its own then.
    using Handler = int (*)(void *);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(loaded_symbol("libX11.so.6", "XSetIOErrorHandler")))
        set(x_connection_lost);
}

void end_program_if_display_lost(SDL_Window *window)
{
    // A Wayland connection that fails only leaves the library in an error state
    // (SDL then reports a quit); X11 ends through its handler above.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::string(driver) != "wayland") return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    using GetError = int (*)(void *);
    auto get_error = reinterpret_cast<GetError>(loaded_symbol("libwayland-client.so.0", "wl_display_get_error"));
    if (get_error != nullptr && get_error(info.info.wl.display) != 0) end_for_lost_display();
}

int display_connection_fd(SDL_Window *window, void *&xDisplay)
{
    xDisplay = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    xDisplay = info.info.x11.display;
    return ConnectionNumber(info.info.x11.display);
}

int display_queued_events(void *xDisplay)
{
    // QLength is the count XEventsQueued(QueuedAlready) gives, without its call.
    return xDisplay == nullptr ? 0 : QLength(static_cast<Display *>(xDisplay));
}

void display_send_requests(void *xDisplay, unsigned long &sentUpTo)
{
    auto *d = static_cast<Display *>(xDisplay);
    if (d == nullptr) return;
    // A request answered was sent, and all before it: only requests made since
    // the last answer or the last flush may still wait in Xlib's buffer.
    const unsigned long last = NextRequest(d) - 1;
    if (last == sentUpTo || last == LastKnownRequestProcessed(d)) return;
    using Flush = int (*)(Display *);
    static const auto flush = reinterpret_cast<Flush>(loaded_symbol("libX11.so.6", "XFlush"));
    if (flush != nullptr) flush(d);
    sentUpTo = last;
}

} // namespace plat::sdl

/*
 * DESCRIPTION: gemlift-first-frame, the start-up and memory meter:
 *   gemlift-first-frame [--hold SECONDS] PROGRAM [ARGS...]
 * Starts PROGRAM on the X display (DISPLAY; Xvfb for the figures) and times,
 * from just before the exec, when its first top-level window is mapped and when
 * that window first shows a picture (its pixels no longer all one colour, read
 * back from the server every millisecond), and that window's width. Then,
 * after SECONDS (default 5), it reads the program's peak and current resident
 * memory (VmHWM, VmRSS) and its private anonymous memory (RssAnon), and ends it
 * with SIGTERM. Prints one line of figures.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "proc_status.h"

namespace {

using Clock = std::chrono::steady_clock;

/* A window shows a picture once its pixels are not all alike: a mapped window
   the program has not drawn into yet is one colour (the server's fill). */
bool shows_picture(Display *d, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage *image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < a.height && !varied; y += 3)
        for (int x = 0; x < a.width && !varied; x += 3) varied = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return varied;
}

int ignore_errors(Display *, XErrorEvent *) { return 0; }

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

} // namespace

int main(int argc, char **argv)
{
    double hold = 5.0;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--hold") == 0) {
        hold = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: gemlift-first-frame [--hold SECONDS] PROGRAM [ARGS...]\n");
        return 2;
    }
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "gemlift-first-frame: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors); /* a window may go while it is looked at */
    /* Top-level windows are the root's children: their mapping is reported here. */
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);

    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("gemlift-first-frame: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("gemlift-first-frame: exec");
        _exit(127);
    }

    /* The program may map, unmap and destroy windows on its way (a toolkit's
       probes): every window mapped now is a candidate. */
    std::vector<Window> mapped;
    double mappedMs = -1, frameMs = -1;
    int width = 0;
    const double timeoutMs = 20000;
    while (frameMs < 0 && ms_since(t0) < timeoutMs) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect) {
                mapped.push_back(e.xmap.window);
                if (mappedMs < 0) mappedMs = ms_since(t0);
            } else if (e.type == UnmapNotify || e.type == DestroyNotify) {
                const Window gone = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
                std::erase(mapped, gone);
            }
        }
        for (Window w : mapped) {
            if (!shows_picture(d, w)) continue;
            frameMs = ms_since(t0);
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a)) width = a.width;
            break;
        }
        if (frameMs >= 0) break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "gemlift-first-frame: %s ended before showing a window\n", argv[first]);
            return 1;
        }
        /* Sleeps between looks; the events wait in the connection meanwhile. */
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (frameMs < 0) {
        std::fprintf(stderr, "gemlift-first-frame: no picture within %.0f s\n", timeoutMs / 1000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    const long hwm = procstatus::field_kb(pid, "VmHWM"), rss = procstatus::field_kb(pid, "VmRSS");
    /* The program's own memory: resident pages no other process shares, heap
       and stacks, where VmHWM is mostly the shared libraries' pages. */
    const long anon = procstatus::field_kb(pid, "RssAnon");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(d);
    std::printf("mapped_ms %.1f first_frame_ms %.1f width %d vmhwm_kb %ld vmrss_kb %ld rssanon_kb %ld\n", mappedMs,
                frameMs, width, hwm, rss, anon);
    return 0;
}

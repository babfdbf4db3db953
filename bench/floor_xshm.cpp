/*
 * DESCRIPTION: gemlift-floor, the floor of the idle figures: the least a program
 * does to show what the idle game shows, written with plain Xlib and MIT-SHM and
 * nothing else. It puts exactly the rectangles the game presented, read from the
 * game's present log of a real run (GEMLIFT_PRESENT_LOG, platform/present_log.h:
 * one line a picture, its rectangles in the game's pixels), one line each timer
 * tick (54.925 ms), over and over. A window of the game's picture (500 x 280) at
 * a whole-number scale (--scale N, default 1), or with --fullscreen one that
 * covers the screen, the picture at the largest scale that fits, centred, as
 * the game's fullscreen places it. Each rectangle is grown by the scale into a
 * shared-memory image from a picture made at start, a row grown once and copied
 * to the rows below it (the game's own way), and put to the server; one round
 * trip a tick, so that the server has read the image before it is written again
 * (what MIT-SHM asks of a client without completion events, and what SDL does).
 * Between ticks it sleeps in one ppoll on the connection to the microsecond, and
 * reads the connection only when that poll found it readable.
 * tools/measure-idle.sh measures it beside the game (tools/run-benchmarks.sh).
 * Without --rects it shows the picture once and only sleeps: the plain Xlib
 * window of the start-up figures (tools/measure-startup.sh).
 *   gemlift-floor [--rects PRESENT_LOG] [--scale N | --fullscreen]
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 500, kHeight = 280;
constexpr uint64_t kTickUs = 54925;

struct Rect {
    int left, top, right, bottom;
};
using Tick = std::vector<Rect>;

uint64_t now_us()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

/* The ticks' pictures of a present log: "tick US L,T,R,B ..." lines with at
   least one rectangle (a line of input, or of a present without rectangles,
   is not the idle game's). */
std::vector<Tick> read_ticks(const char *path)
{
    std::vector<Tick> ticks;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, us, rect;
        if (!(words >> kind >> us) || kind != "tick") continue;
        Tick t;
        while (words >> rect) {
            Rect r{};
            if (std::sscanf(rect.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) == 4 &&
                r.right > r.left && r.bottom > r.top)
                t.push_back(r);
        }
        if (!t.empty()) ticks.push_back(std::move(t));
    }
    return ticks;
}

/* Rectangle r of the picture (picture pixels) grown by scale into the image,
   the picture's (0, 0) at (x, y), cut to the image: each row grown once along
   itself, then copied to the rows below it. */
void put_scaled(const std::vector<uint32_t> &picture, int pictureW, const Rect &r, int scale, XImage *image, int x,
                int y)
{
    const int left = std::max(0, x + r.left * scale), top = std::max(0, y + r.top * scale);
    const int right = std::min(image->width, x + r.right * scale),
              bottom = std::min(image->height, y + r.bottom * scale);
    if (left >= right || top >= bottom) return;
    const size_t bytes = size_t(right - left) * sizeof(uint32_t);
    auto row = [&](int ty) { return reinterpret_cast<uint32_t *>(image->data + size_t(ty) * image->bytes_per_line); };
    for (int ty = top; ty < bottom;) {
        const int sy = (ty - y) / scale;
        const uint32_t *from = picture.data() + size_t(sy) * size_t(pictureW);
        uint32_t *first = row(ty);
        if (scale == 1) {
            std::memcpy(first + left, from + (left - x), bytes);
            ++ty;
            continue;
        }
        for (int tx = left; tx < right;) {
            const int sx = (tx - x) / scale, end = std::min(right, x + (sx + 1) * scale);
            std::fill(first + tx, first + end, from[sx]);
            tx = end;
        }
        const int rowsEnd = std::min(bottom, y + (sy + 1) * scale);
        for (int k = ty + 1; k < rowsEnd; ++k) std::memcpy(row(k) + left, first + left, bytes);
        ty = rowsEnd;
    }
}

int usage()
{
    std::fprintf(stderr, "usage: gemlift-floor [--rects PRESENT_LOG] [--scale N | --fullscreen]   (N from 1 to 8)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int scale = 1;
    bool fullscreen = false;
    const char *rectsPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) scale = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--fullscreen") == 0)
            fullscreen = true;
        else if (std::strcmp(argv[i], "--rects") == 0 && i + 1 < argc)
            rectsPath = argv[++i];
        else
            return usage();
    }
    if (scale < 1 || scale > 8) return usage();
    const std::vector<Tick> ticks = rectsPath == nullptr ? std::vector<Tick>{} : read_ticks(rectsPath);
    if (rectsPath != nullptr && ticks.empty()) {
        std::fprintf(stderr, "gemlift-floor: no tick with rectangles in %s\n", rectsPath);
        return 1;
    }
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "gemlift-floor: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    Visual *visual = DefaultVisual(d, screen);
    if (!XShmQueryExtension(d) || DefaultDepth(d, screen) != 24) {
        std::fprintf(stderr, "gemlift-floor: needs MIT-SHM and a 24-bit screen\n");
        return 1;
    }
    /* The window, and where the game's pixel (0, 0) of the rectangles lands in
       it. In fullscreen the rectangles are of the game's picture of the whole
       screen, whose first column and row are the first whole pixels at or
       left of and above the screen's edge around the centred picture. */
    int w = kWidth * scale, h = kHeight * scale, x0 = 0, y0 = 0, pictureW = kWidth, pictureH = kHeight;
    if (fullscreen) {
        w = DisplayWidth(d, screen);
        h = DisplayHeight(d, screen);
        scale = std::max(1, std::min(w / kWidth, h / kHeight));
        const int fx = (w - kWidth * scale) / 2, fy = (h - kHeight * scale) / 2;
        x0 = fx - (fx + scale - 1) / scale * scale;
        y0 = fy - (fy + scale - 1) / scale * scale;
        pictureW = (w - x0 + scale - 1) / scale;
        pictureH = (h - y0 + scale - 1) / scale;
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = fullscreen ? True : False;
    attributes.background_pixel = BlackPixel(d, screen);
    Window win =
        XCreateWindow(d, RootWindow(d, screen), fullscreen ? 0 : 60, fullscreen ? 0 : 30, unsigned(w), unsigned(h), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XStoreName(d, win, "Floor");
    XSelectInput(d, win, ExposureMask | StructureNotifyMask);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, win, &deleteWindow, 1);
    GC gc = XCreateGC(d, win, 0, nullptr);

    XShmSegmentInfo shm{};
    XImage *image = XShmCreateImage(d, visual, 24, ZPixmap, nullptr, &shm, unsigned(w), unsigned(h));
    if (image == nullptr || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "gemlift-floor: no 32-bit shared image\n");
        return 1;
    }
    shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char *>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    if (shm.shmid < 0 || shm.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(d, &shm)) {
        std::fprintf(stderr, "gemlift-floor: cannot share the image with the server\n");
        return 1;
    }
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, nullptr); /* gone with the last detach */

    /* The picture the rectangles come from: a pattern of the game's size. */
    std::vector<uint32_t> picture(size_t(pictureW) * size_t(pictureH));
    for (int y = 0; y < pictureH; ++y)
        for (int x = 0; x < pictureW; ++x)
            picture[size_t(y) * size_t(pictureW) + size_t(x)] = (x / 4 + y / 3) % 2 ? 0xC0C000u : 0x000080u;
    std::memset(image->data, 0, size_t(image->bytes_per_line) * size_t(h));
    put_scaled(picture, pictureW, Rect{0, 0, pictureW, pictureH}, scale, image, x0, y0);
    XMapWindow(d, win);

    const int fd = ConnectionNumber(d);
    uint64_t due = now_us() + kTickUs;
    size_t next = 0;
    bool readable = true;
    for (;;) {
        bool whole = false;
        if (readable || QLength(d) > 0) {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == Expose) whole = true;
                if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == deleteWindow) return 0;
            }
            readable = false;
        }
        if (whole) {
            XShmPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
            XSync(d, False);
        }
        if (ticks.empty()) {
            pollfd p{fd, POLLIN, 0};
            readable = ppoll(&p, 1, nullptr, nullptr) != 0;
            continue;
        }
        const uint64_t now = now_us();
        if (now < due) {
            const uint64_t left = due - now;
            const timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
            pollfd p{fd, POLLIN, 0};
            readable = ppoll(&p, 1, &ts, nullptr) != 0;
            continue;
        }
        due += kTickUs;
        for (const Rect &r : ticks[next]) {
            put_scaled(picture, pictureW, r, scale, image, x0, y0);
            const int left = std::max(0, x0 + r.left * scale), top = std::max(0, y0 + r.top * scale);
            const int right = std::min(w, x0 + r.right * scale), bottom = std::min(h, y0 + r.bottom * scale);
            if (left < right && top < bottom)
                XShmPutImage(d, win, gc, image, left, top, left, top, unsigned(right - left), unsigned(bottom - top),
                             False);
        }
        next = (next + 1) % ticks.size();
        XSync(d, False);
    }
}

/*
 * DESCRIPTION: gemlift-floor, the floor of the idle figures: the least a program
 * does to show what the idle game shows, written with plain Xlib and MIT-SHM and
 * nothing else. A window of the game's size (500 x 280) at a whole-number scale
 * (--scale N, default 1), filled once; then every timer tick (54.925 ms) three
 * sprites of 28 x 21 (the guards of level 0) each erased where they were and
 * drawn where they go, six rectangles, each pixel grown to N x N in a
 * shared-memory image and each rectangle put to the server; one round trip per
 * tick so that the server has read the image before it is written again (what
 * MIT-SHM asks of a client without completion events, and what SDL does). Between ticks it
 * sleeps in one ppoll on the connection to the microsecond. tools/measure-idle.sh
 * measures it beside the game (tools/run-benchmarks.sh).
 *   gemlift-floor [--scale N]
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kWidth = 500, kHeight = 280;
constexpr int kSpriteW = 28, kSpriteH = 21, kSprites = 3;
constexpr uint64_t kTickUs = 54925;
constexpr uint32_t kBackground = 0x000080, kSprite = 0xC0C000;

struct Sprite {
    int x, y, dx, dy;
};

uint64_t now_us()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

/* Picture rectangle (x, y, w, h) in colour, or in the sprite's pattern, grown by
   scale into the image. */
void paint(XImage *image, int scale, int x, int y, int w, int h, bool sprite)
{
    for (int py = y; py < y + h; ++py) {
        for (int px = x; px < x + w; ++px) {
            const uint32_t c = !sprite ? kBackground : ((px - x) / 4 + (py - y) / 3) % 2 ? kSprite : 0xFFFFFF;
            for (int sy = 0; sy < scale; ++sy) {
                auto *row = reinterpret_cast<uint32_t *>(image->data + size_t(py * scale + sy) * image->bytes_per_line);
                for (int sx = 0; sx < scale; ++sx) row[px * scale + sx] = c;
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    int scale = 1;
    if (argc == 3 && std::strcmp(argv[1], "--scale") == 0) scale = std::atoi(argv[2]);
    if (scale < 1 || scale > 8 || (argc != 1 && argc != 3)) {
        std::fprintf(stderr, "usage: gemlift-floor [--scale N]   (N from 1 to 8)\n");
        return 2;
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
    const int w = kWidth * scale, h = kHeight * scale;
    Window win = XCreateSimpleWindow(d, RootWindow(d, screen), 60, 30, unsigned(w), unsigned(h), 0, 0, 0);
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
    paint(image, scale, 0, 0, kWidth, kHeight, false);
    XMapWindow(d, win);

    Sprite sprites[kSprites] = {{40, 100, 5, 3}, {200, 60, -4, 5}, {380, 150, 6, -4}};
    const int fd = ConnectionNumber(d);
    uint64_t due = now_us() + kTickUs;
    for (;;) {
        bool whole = false;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == Expose) whole = true;
            if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == deleteWindow) return 0;
        }
        if (whole) {
            XShmPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
            XSync(d, False);
        }
        const uint64_t now = now_us();
        if (now < due) {
            const uint64_t left = due - now;
            const timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
            pollfd p{fd, POLLIN, 0};
            ppoll(&p, 1, &ts, nullptr);
            continue;
        }
        due += kTickUs;
        for (Sprite &s : sprites) {
            paint(image, scale, s.x, s.y, kSpriteW, kSpriteH, false);
            XShmPutImage(d, win, gc, image, s.x * scale, s.y * scale, s.x * scale, s.y * scale,
                         unsigned(kSpriteW * scale), unsigned(kSpriteH * scale), False);
            if (s.x + s.dx < 0 || s.x + s.dx + kSpriteW > kWidth) s.dx = -s.dx;
            if (s.y + s.dy < 20 || s.y + s.dy + kSpriteH > kHeight) s.dy = -s.dy;
            s.x += s.dx;
            s.y += s.dy;
            paint(image, scale, s.x, s.y, kSpriteW, kSpriteH, true);
            XShmPutImage(d, win, gc, image, s.x * scale, s.y * scale, s.x * scale, s.y * scale,
                         unsigned(kSpriteW * scale), unsigned(kSpriteH * scale), False);
        }
        XSync(d, False);
    }
}

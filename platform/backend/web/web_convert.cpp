/*
 * DESCRIPTION: The browser backend's pure conversions (see web_convert.h).
 */
#include "web_convert.h"

#include <algorithm>
#include <cmath>

namespace plat::web {

namespace {

/* DOM key codes, which are the platform's virtual keys. */
enum DomKey : int {
    kBackspace = 8,
    kTab = 9,
    kEnter = 13,
    kShift = 16,
    kCtrl = 17,
    kAlt = 18,
    kEscape = 27,
    kSpace = 32,
    kEnd = 35,
    kHome = 36,
    kLeft = 37,
    kUp = 38,
    kRight = 39,
    kDown = 40,
    kDelete = 46,
    // The F keys' codes run without a gap, so virtual_key tests them as one range from kF1 to
    // kF12.
    kF1 = 112,
    kF5 = 116,
    kF11 = 122,
    kF12 = 123,
};

} // namespace

Fit fit_room(int pictureW, int pictureH, int roomW, int roomH, int tallestBoxH)
{
    Fit fit;
    // With an empty side there is nothing to divide by: the scale stays 1 and negative picture
    // sides become 0.
    if (pictureW <= 0 || pictureH <= 0 || roomW <= 0 || roomH <= 0) {
        fit.areaW = std::max(pictureW, 0);
        fit.areaH = std::max(pictureH, 0);
        return fit;
    }
    /* The area must hold the picture, and be as high as the tallest box. */
    const int highest = std::max(pictureH, tallestBoxH);
    if (pictureW <= roomW && highest <= roomH) {
        const int whole = whole_scale_for_window(pictureW, pictureH, tallestBoxH, roomW, roomH);
        fit.scale = whole;
        // The division drops what is left over: a room 1000 wide at scale 3 gives 333 layer
        // pixels, 999 device pixels.
        fit.areaW = roomW / whole;
        fit.areaH = roomH / whole;
        return fit;
    }
    // The tighter side decides. A 640 x 480 picture in a 320 x 400 room, no box, gets min(0.5,
    // 0.83) = 0.5 and an area of 640 x 800.
    fit.scale = std::min(double(roomW) / pictureW, double(roomH) / highest);
    /* Shown at scale, the area must still fit the room: whole layer pixels
       that, multiplied back, stay within it. */
    fit.areaW = std::max(pictureW, int(std::floor(roomW / fit.scale + 1e-9)));
    // The 1e-9 saves a pixel when rounding leaves a quotient just under a whole number; the loops
    // below take back one that overshoots.
    fit.areaH = std::max(highest, int(std::floor(roomH / fit.scale + 1e-9)));
    while (fit.areaW > pictureW && fit.areaW * fit.scale > roomW + 1e-9) --fit.areaW;
    while (fit.areaH > highest && fit.areaH * fit.scale > roomH + 1e-9) --fit.areaH;
    return fit;
}

void fit_grain(Fit &fit, int pictureW, int pictureH, int grain, int tallestBoxH)
{
    const int whole = int(fit.scale);
    // Fractional scales are left alone, and a grain of 0 never reaches the remainders below. At
    // scale 3 and grain 4, a width of 333 (999) shrinks to 332 (996), unless the picture's width
    // stops it first.
    if (grain <= 1 || whole < 1 || whole != fit.scale) return;
    const int highest = std::max(pictureH, tallestBoxH);
    while (fit.areaW > pictureW && (fit.areaW * whole) % grain != 0) --fit.areaW;
    while (fit.areaH > highest && (fit.areaH * whole) % grain != 0) --fit.areaH;
}

void Touchpad::put_down(double fingerX, double fingerY, POINT thief)
{
    fingerX_ = fingerX;
    fingerY_ = fingerY;
    /* The middle of the thief's pixel, so a drag left and one right are alike. */
    thiefX_ = thief.x + 0.5;
    thiefY_ = thief.y + 0.5;
}

POINT Touchpad::move(double fingerX, double fingerY, const RECT &within)
{
    // The upper bound, half a pixel inside the exclusive right edge, floors to the last pixel:
    // right 100 gives 99.5, so 99. The rectangle must not be empty, as std::clamp needs its bounds
    // in order.
    thiefX_ = std::clamp(thiefX_ + fingerX - fingerX_, double(within.left), double(within.right) - 0.5);
    thiefY_ = std::clamp(thiefY_ + fingerY - fingerY_, double(within.top), double(within.bottom) - 0.5);
    // The finger's place is kept unclamped, so movement past an edge is spent and turning back
    // moves the thief at once.
    fingerX_ = fingerX;
    fingerY_ = fingerY;
    // Floor, not a plain cast, which would turn -0.5 into 0 instead of -1.
    return POINT{LONG(std::floor(thiefX_)), LONG(std::floor(thiefY_))};
}

int virtual_key(int code)
{
    // Capitals only: the codes of small letters mean other keys here, 'p' being 112, F1.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;
    if (code >= kF1 && code <= kF12) return code;
    switch (code) {
    case kBackspace:
    case kTab:
    case kEnter:
    case kShift:
    case kCtrl:
    case kAlt:
    case kEscape:
    case kSpace:
    case kEnd:
    case kHome:
    case kLeft:
    case kUp:
    case kRight:
    case kDown:
    case kDelete: return code;
    default: return 0;
    }
}

KeyUse key_use(int code, bool ctrl, bool alt, bool meta, bool boxOpen)
{
    // Tested first, so Ctrl+Alt+Enter is the browser's and not the full screen's.
    if (ctrl || meta) return KeyUse::Browser;
    if (alt && code == kEnter) return KeyUse::FullScreen;
    // F5 reloads, F11 is the browser's full screen, F12 its developer tools.
    if (code == kF5 || code == kF11 || code == kF12) return KeyUse::Browser;
    if (code == kTab && !boxOpen) return KeyUse::Browser;
    // Keys that virtual_key turns into 0 also end here.
    return KeyUse::Game;
}

void rgba_of(const Surface &surface, const RECT &r, std::vector<uint8_t> &out)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A negative side counts as 0, which leaves out empty.
    out.resize(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4);
    uint8_t *to = out.data();
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t *from = surface.row(y) + r.left;
        for (int x = 0; x < w; ++x) {
            // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7; the top byte is
            // ignored.
            const uint32_t p = from[x];
            *to++ = uint8_t(p >> 16);
            *to++ = uint8_t(p >> 8);
            *to++ = uint8_t(p);
            *to++ = 255;
        }
    }
}

void draw_cursor(std::vector<uint8_t> &rgba, const RECT &r, const res::Cursor &cursor, int left, int top)
{
    // Clipping to r keeps the writes inside the buffer when the cursor hangs over an edge.
    const RECT on = intersect(r, RECT{left, top, left + 32, top + 32});
    const int w = r.right - r.left;
    for (int y = on.top; y < on.bottom; ++y) {
        for (int x = on.left; x < on.right; ++x) {
            bool andBit = false, xorBit = false;
            res::cursor_bits(cursor, x - left, y - top, andBit, xorBit);
            uint8_t *p = &rgba[(size_t(y - r.top) * size_t(w) + size_t(x - r.left)) * 4];
            // A channel of 200 stays 200 with AND 1 XOR 0 and becomes 55 with AND 1 XOR 1; alpha
            // is not touched.
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((andBit ? p[c] : 0) ^ (xorBit ? 0xFF : 0));
        }
    }
}

std::vector<uint8_t> cursor_rgba(const res::Cursor &cursor, int scale)
{
    scale = std::max(scale, 1);
    const int side = 32 * scale;
    // Zero bytes are transparent, so Clear pixels need no write.
    std::vector<uint8_t> out(size_t(side) * size_t(side) * 4, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // At scale 3, columns 0 to 2 read mask column 0 and column 95 reads 31.
            const res::CursorPixel shown = res::cursor_pixel(cursor, x / scale, y / scale);
            if (shown == res::CursorPixel::Clear) continue; // the page shows through
            uint8_t *p = &out[(size_t(y) * size_t(side) + size_t(x)) * 4];
            const uint8_t level = shown == res::CursorPixel::White ? 255 : 0;
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    }
    return out;
}

int cursor_scale(double scale, double ratio)
{
    // Ratio 1 allows 4, ratio 1.5 allows 6; the floor of 1 keeps the clamp's bounds in order for
    // small ratios.
    const int largest = std::max(1, int(std::floor(128.0 * ratio / 32.0 + 1e-9)));
    return std::clamp(int(std::floor(scale + 1e-9)), 1, largest);
}

} // namespace plat::web

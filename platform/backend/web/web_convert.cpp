/*
 * DESCRIPTION: The browser backend's pure conversions (see web_convert.h).
 */
#include "web_convert.h"

#include <algorithm>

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
    kF1 = 112,
    kF5 = 116,
    kF11 = 122,
    kF12 = 123,
};

} // namespace

int fit_scale(int areaW, int areaH, int viewW, int viewH) { return whole_scale_that_fits(areaW, areaH, viewW, viewH); }

int virtual_key(int code)
{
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

bool key_belongs_to_browser(int code, bool ctrl, bool meta)
{
    if (ctrl || meta) return true;
    // F5 reloads, F11 is the browser's full screen, F12 its developer tools.
    return code == kF5 || code == kF11 || code == kF12;
}

void rgba_of(const Surface &surface, const RECT &r, std::vector<uint8_t> &out)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    out.resize(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4);
    uint8_t *to = out.data();
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t *from = surface.row(y) + r.left;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = from[x];
            *to++ = uint8_t(p >> 16);
            *to++ = uint8_t(p >> 8);
            *to++ = uint8_t(p);
            *to++ = 255;
        }
    }
}

std::vector<uint8_t> cursor_rgba(const res::Cursor &cursor, int scale)
{
    scale = std::max(scale, 1);
    const int side = 32 * scale;
    std::vector<uint8_t> out(size_t(side) * size_t(side) * 4, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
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

int cursor_scale(int pictureScale) { return std::clamp(pictureScale, 1, 4); }

} // namespace plat::web

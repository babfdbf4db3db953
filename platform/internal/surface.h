/*
 * DESCRIPTION: A block of 32-bit pixels: what every window and every bitmap of the
 * layer draws into. Pixels are 0x00RRGGBB, rows top-down. With the plain geometry
 * of pictures (rectangles, the whole-number scale that fits). Shared by gdi/,
 * user/ and the backends.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/api.h"

namespace plat {

struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Surface() = default;
    Surface(int w, int h, uint32_t fill = 0xFFFFFF) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t *row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t *row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

/* COLORREF (0x00BBGGRR) to a surface pixel (0x00RRGGBB) and back. */
inline uint32_t pixel_of(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF colorref_of(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

inline RECT intersect(const RECT &a, const RECT &b)
{
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
           a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}
inline bool is_empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

/* The largest whole number by which a picture of width x height still fits a room
   of roomW x roomH: how every backend scales the layer's pixels (the desktop's
   window, fullscreen, the browser's canvas). At least 1, also where even the
   picture's own size is too big or the picture is empty. */
inline int whole_scale_that_fits(int width, int height, int roomW, int roomH)
{
    if (width <= 0 || height <= 0) return 1;
    const int byWidth = roomW / width, byHeight = roomH / height;
    const int scale = byWidth < byHeight ? byWidth : byHeight;
    return scale > 1 ? scale : 1;
}

/* The largest whole scale at which a main window of width x height and the
   tallest box it may open (its outer height, 0: none) both fit a room of roomW x
   roomH: how a backend picks the scale the game starts at, so that every box is
   wholly seen. frameW x frameH: what the desktop adds around the main window
   alone (its title bar and border), taken off the room first. At least 1. */
inline int whole_scale_for_window(int width, int height, int tallestBoxHeight, int roomW, int roomH, int frameW = 0,
                                  int frameH = 0)
{
    const int main = whole_scale_that_fits(width, height, roomW - frameW, roomH - frameH);
    if (tallestBoxHeight <= 0) return main;
    const int box = whole_scale_that_fits(1, tallestBoxHeight, roomW, roomH);
    return main < box ? main : box;
}

} // namespace plat

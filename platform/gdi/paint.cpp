/*
 * DESCRIPTION: The layer's raw pixel toolkit (internal/paint.h): rectangles, lines
 * along the axes, frames, inversion and surface copies on a Target, clipped to the
 * target's rectangle. The menu bar, frames, controls and message boxes draw with
 * these; the GDI functions of the program's face share their clipping rules.
 */
#include "platform/internal/paint.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/pixels.h"

namespace plat::paint {

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

namespace {

/* The target's clip, cut to the surface itself so that a careless clip can never
   reach outside the pixel buffer. */
RECT usable_clip(const Target &t)
{
    if (t.surface == nullptr) return RECT{0, 0, 0, 0};
    return intersect(t.clip, RECT{0, 0, t.surface->width, t.surface->height});
}

/* A rectangle in the caller's coordinates, moved to the surface and clipped. */
RECT to_surface(const Target &t, const RECT &r)
{
    RECT s{r.left + t.originX, r.top + t.originY, r.right + t.originX, r.bottom + t.originY};
    return intersect(s, usable_clip(t));
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

std::vector<PixelWork> *pixelWorkLog = nullptr;

void fill_rect(const Target &t, const RECT &r, uint32_t color)
{
    RECT s = to_surface(t, r);
    if (is_empty(s)) return;
    note_fill(*t.surface, s, color);
    /* Whole rows lie end to end: one run (an erased client area often is one). */
    if (s.left == 0 && s.right == t.surface->width) {
        gdi::pixels::fill(t.surface->row(s.top), (s.bottom - s.top) * t.surface->width, color);
        return;
    }
    for (int y = s.top; y < s.bottom; ++y) {
        gdi::pixels::fill(t.surface->row(y) + s.left, s.right - s.left, color);
    }
}

void hline(const Target &t, int x0, int x1, int y, uint32_t color) { fill_rect(t, RECT{x0, y, x1, y + 1}, color); }

void vline(const Target &t, int x, int y0, int y1, uint32_t color) { fill_rect(t, RECT{x, y0, x + 1, y1}, color); }

void frame_rect(const Target &t, const RECT &r, uint32_t color)
{
    if (is_empty(r)) return;
    hline(t, r.left, r.right, r.top, color);
    if (r.bottom - r.top > 1) hline(t, r.left, r.right, r.bottom - 1, color);
    vline(t, r.left, r.top + 1, r.bottom - 1, color);
    if (r.right - r.left > 1) vline(t, r.right - 1, r.top + 1, r.bottom - 1, color);
}

void invert_rect(const Target &t, const RECT &r)
{
    RECT s = to_surface(t, r);
    if (is_empty(s)) return;
    for (int y = s.top; y < s.bottom; ++y) {
        uint32_t *row = t.surface->row(y);
        for (int x = s.left; x < s.right; ++x) row[x] ^= 0xFFFFFFu;
    }
}

void dotted_frame(const Target &t, const RECT &r)
{
    if (is_empty(r)) return;
    RECT clip = usable_clip(t);
    /* The dots keep to the surface's own checkerboard, so drawing the same focus
       frame a second time removes it exactly, as the platform's focus frame does.
       Every pixel of the outline is visited once (corners belong to the rows). */
    auto dot = [&](int x, int y) {
        int sx = x + t.originX, sy = y + t.originY;
        if (((sx + sy) & 1) != 0) return;
        if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) return;
        t.surface->row(sy)[sx] ^= 0xFFFFFFu;
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
}

void set_pixel(const Target &t, int x, int y, uint32_t color)
{
    RECT clip = usable_clip(t);
    int sx = x + t.originX, sy = y + t.originY;
    if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) return;
    t.surface->row(sy)[sx] = color;
}

void copy_surface(const Target &t, int x, int y, const Surface &from, const RECT &src)
{
    /* An empty src means the whole surface. */
    RECT whole{0, 0, from.width, from.height};
    RECT part = is_empty(src) ? whole : intersect(src, whole);
    if (is_empty(part)) return;
    /* Where the part lands, in surface coordinates, before clipping. */
    int dx = x + t.originX + (part.left - (is_empty(src) ? 0 : src.left));
    int dy = y + t.originY + (part.top - (is_empty(src) ? 0 : src.top));
    RECT dest = intersect(RECT{dx, dy, dx + (part.right - part.left), dy + (part.bottom - part.top)}, usable_clip(t));
    if (is_empty(dest)) return;
    int sx = part.left + (dest.left - dx), sy = part.top + (dest.top - dy);
    int width = dest.right - dest.left;
    note_copy(*t.surface, dest, from, sx, sy);
    for (int row = 0; row < dest.bottom - dest.top; ++row) {
        const uint32_t *s = from.row(sy + row) + sx;
        uint32_t *d = t.surface->row(dest.top + row) + dest.left;
        std::memmove(d, s, size_t(width) * sizeof(uint32_t));
    }
}

} // namespace plat::paint

/*
 * DESCRIPTION: The part of a picture drawn since it was last shown: a short list
 * of rectangles, kept by every top-level window for its surface and by the
 * composition for the whole-screen picture, and handed to the backend's present.
 * Shared by gdi/, user/ and the composition; pure, so tests check it directly.
 */
#pragma once

#include <cstddef>
#include <span>

#include "platform/internal/surface.h"

namespace plat {

class ChangeList {
public:
    /* Past this many rectangles two of them become their union: the pair whose
       union adds the least area, so a guard's two stamps far from the status
       bar's stay apart while neighbouring stamps of one sprite merge. */
    static constexpr size_t kMaxRects = 16;

    /* Adds a rectangle, already clipped to the picture by the caller. One it
       overlaps becomes one with it where their union holds no more pixels than
       the two apart, so the pixels it covers are presented once. */
    void add(const RECT &r);
    /* The whole picture changed (an expose, a new size, a window shown). */
    void add_all(int width, int height)
    {
        clear();
        add(RECT{0, 0, width, height});
    }
    void clear() { count_ = 0; }
    bool empty() const { return count_ == 0; }
    std::span<const RECT> rects() const { return std::span<const RECT>(rects_, count_); }
    /* The smallest rectangle holding every one of them. */
    RECT bounds() const;

private:
    void merge_closest_pair();

    RECT rects_[kMaxRects + 1];
    size_t count_ = 0;
};

/* Rectangle helpers the change lists and the composition share. */
inline RECT unite(const RECT &a, const RECT &b)
{
    return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
                a.bottom > b.bottom ? a.bottom : b.bottom};
}
inline bool contains(const RECT &outer, const RECT &inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
inline RECT offset(const RECT &r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
inline long long area(const RECT &r) { return is_empty(r) ? 0 : (long long)(r.right - r.left) * (r.bottom - r.top); }

} // namespace plat

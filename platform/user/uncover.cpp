/*
 * DESCRIPTION: What a top-level window uncovers when it is hidden, destroyed or
 * moved: each window below it invalidates the part of it that the window
 * covered, as on the platform (user_internal.h: uncover, move_top_level).
 */
#include <algorithm>

#include "platform/user/user_internal.h"

namespace plat::wm {

namespace {

/* Cuts one rectangle out of a set of rectangles, keeping what lies outside it. */
void subtract(std::vector<RECT> &pieces, const RECT &cut)
{
    std::vector<RECT> kept;
    for (const RECT &p : pieces) {
        RECT in = intersect(p, cut);
        if (is_empty(in)) {
            kept.push_back(p);
            continue;
        }
        if (p.top < in.top) kept.push_back(RECT{p.left, p.top, p.right, in.top});
        if (in.bottom < p.bottom) kept.push_back(RECT{p.left, in.bottom, p.right, p.bottom});
        if (p.left < in.left) kept.push_back(RECT{p.left, in.top, in.left, in.bottom});
        if (in.right < p.right) kept.push_back(RECT{in.right, in.top, p.right, in.bottom});
    }
    pieces = std::move(kept);
}

} // namespace

RECT screen_rect(const Window &top)
{
    if (top.surface == nullptr) return RECT{0, 0, 0, 0};
    POINT p = surface_origin_on_screen(top);
    return RECT{p.x, p.y, p.x + top.surface->width, p.y + top.surface->height};
}

/* Every window keeps its own picture, but the program cannot know that: as on the
   platform, what a window stops covering must be painted again by the windows
   beneath. Walking down from the window, each visible window below invalidates
   (with erase) the part of its client area that the window covered and nothing
   above it still covers, then covers that part for the windows further down. */
void uncover(const Window &gone, const RECT &area)
{
    State &s = state();
    std::vector<RECT> pieces{area};
    bool below = false;
    for (HWND h : s.zOrder) {
        if (pieces.empty()) return;
        Window *w = get(h);
        if (h == gone.self) {
            below = true;
            continue;
        }
        if (w == nullptr || !w->visible || w->destroying || w->surface == nullptr) continue;
        RECT r = screen_rect(*w);
        if (below) {
            POINT origin = client_origin_on_screen(h);
            RECT client{origin.x, origin.y, origin.x + w->clientW, origin.y + w->clientH};
            RECT hit{0, 0, 0, 0};
            for (const RECT &p : pieces) {
                RECT in = intersect(p, client);
                if (is_empty(in)) continue;
                hit = is_empty(hit) ? in
                                    : RECT{std::min(hit.left, in.left), std::min(hit.top, in.top),
                                           std::max(hit.right, in.right), std::max(hit.bottom, in.bottom)};
            }
            if (!is_empty(hit)) {
                RECT local{hit.left - origin.x, hit.top - origin.y, hit.right - origin.x, hit.bottom - origin.y};
                invalidate(*w, &local, true);
            }
        }
        subtract(pieces, r);
    }
}

void move_top_level(Window &top, int x, int y)
{
    RECT before = screen_rect(top);
    int dx = x - before.left, dy = y - before.top;
    if (dx == 0 && dy == 0) return;
    top.rect = RECT{top.rect.left + dx, top.rect.top + dy, top.rect.right + dx, top.rect.bottom + dy};
    if (top.native != 0) backend().move_window(top.native, x, y);
    if (!top.visible) return;
    std::vector<RECT> left{before};
    subtract(left, screen_rect(top));
    for (const RECT &r : left) uncover(top, r);
}

} // namespace plat::wm

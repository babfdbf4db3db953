/*
 * DESCRIPTION: The composition of every top-level window into one picture of the
 * screen (compose.h), and Screen mode's presenting of what changed in it.
 */
#include "platform/user/compose.h"

#include <algorithm>

namespace plat::compose {

namespace {

/* Screen mode: the picture the backend was last given, and where each window
   stood in it, bottom to top. */
struct Kept {
    bool valid = false;
    RECT area{0, 0, 0, 0};
    Surface screen;
    std::vector<std::pair<HWND, RECT>> placed;
};

Kept &kept()
{
    static Kept k;
    return k;
}

bool shows(const wm::Window *w) { return w != nullptr && w->visible && w->surface != nullptr; }

/* The visible top-level windows, bottom to top, with their places, into out. */
void placements(std::vector<std::pair<HWND, RECT>> &out)
{
    out.clear();
    const std::vector<HWND> &z = wm::state().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it)
        if (wm::Window *w = wm::get(*it); shows(w)) out.emplace_back(*it, window_on_screen(*w));
}

} // namespace

RECT window_on_screen(const wm::Window &top) { return wm::screen_rect(top); }

RECT windows_bounds()
{
    RECT all{0, 0, 0, 0};
    bool any = false;
    std::vector<std::pair<HWND, RECT>> shown;
    placements(shown);
    for (const auto &[h, r] : shown) {
        all = any ? unite(all, r) : r;
        any = true;
    }
    return all;
}

void draw(Surface &out, const RECT &area, const RECT &part, uint32_t background)
{
    RECT p = intersect(part, area);
    if (is_empty(p)) return;
    /* Screen coordinates throughout: the screen's (0, 0) lands at -area's corner. */
    paint::Target t{&out, -area.left, -area.top, offset(p, -area.left, -area.top)};
    paint::fill_rect(t, p, background);
    static std::vector<std::pair<HWND, RECT>> shown; /* kept: a tick's present allocates nothing */
    placements(shown);
    for (const auto &[h, r] : shown) {
        const wm::Window *w = wm::get(h);
        if (!is_empty(intersect(r, p))) paint::copy_surface(t, r.left, r.top, *w->surface, RECT{0, 0, 0, 0});
        if (wm::menu_popup_open(*w)) {
            paint::Target on = t;
            on.originX = r.left - area.left;
            on.originY = r.top - area.top;
            wm::menu_draw_popup(*w, on);
        }
    }
}

Surface picture(const RECT &area, uint32_t background)
{
    if (is_empty(area)) return Surface();
    Surface out(area.right - area.left, area.bottom - area.top, background);
    draw(out, area, area, background);
    return out;
}

Surface window_picture(const wm::Window &top)
{
    if (top.surface == nullptr) return Surface();
    Surface out = *top.surface;
    wm::menu_draw_popup(top, paint::Target{&out, 0, 0, RECT{0, 0, out.width, out.height}});
    return out;
}

void forget_screen() { kept() = Kept{}; }

std::span<const RECT> present_screen(Backend &backend)
{
    Kept &k = kept();
    RECT area = backend.screen_area();
    if (is_empty(area)) return {};
    ChangeList changed;
    if (!k.valid || area.left != k.area.left || area.top != k.area.top || area.right != k.area.right ||
        area.bottom != k.area.bottom) {
        k.valid = true;
        k.area = area;
        k.screen = Surface(area.right - area.left, area.bottom - area.top, backend.screen_background());
        k.placed.clear();
        changed.add(area);
    }
    /* Kept from one present to the next, as the rectangles below: a tick allocates nothing. */
    static std::vector<std::pair<HWND, RECT>> now;
    placements(now);
    /* Shown, hidden, moved, raised or gone: where the window was and where it is
       now. When only the order differs every window's place is new. */
    bool sameOrder =
        now.size() == k.placed.size() && std::equal(now.begin(), now.end(), k.placed.begin(),
                                                    [](const auto &a, const auto &b) { return a.first == b.first; });
    for (const auto &[h, r] : k.placed) {
        auto there = std::find_if(now.begin(), now.end(), [h = h](const auto &p) { return p.first == h; });
        const RECT *ri = there == now.end() ? nullptr : &there->second;
        if (!sameOrder || ri == nullptr || ri->left != r.left || ri->top != r.top || ri->right != r.right ||
            ri->bottom != r.bottom) {
            changed.add(intersect(r, area));
            if (ri != nullptr) changed.add(intersect(*ri, area));
        }
    }
    for (const auto &[h, r] : now) {
        wm::Window *w = wm::get(h);
        bool known = std::any_of(k.placed.begin(), k.placed.end(), [h = h](const auto &p) { return p.first == h; });
        if (!known) changed.add(intersect(r, area));
        for (const RECT &c : w->changes.rects()) changed.add(intersect(offset(c, r.left, r.top), area));
    }
    /* Hidden windows' drawing is not on the screen: nothing of it is owed. */
    for (HWND h : wm::state().zOrder)
        if (wm::Window *w = wm::get(h)) w->changes.clear();
    std::swap(k.placed, now);
    if (changed.empty()) return {};

    static std::vector<RECT> local;
    local.clear();
    for (const RECT &r : changed.rects()) {
        draw(k.screen, area, r, backend.screen_background());
        local.push_back(offset(r, -area.left, -area.top));
    }
    backend.present_screen(k.screen, local);
    return local;
}

} // namespace plat::compose

void plat::wm::compose_forget_screen() { plat::compose::forget_screen(); }

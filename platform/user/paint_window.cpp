/*
 * DESCRIPTION: Device contexts of windows and the paint cycle: GetDC / ReleaseDC,
 * BeginPaint / EndPaint, InvalidateRect and UpdateWindow. A window's DC draws on
 * its top-level window's surface, at the window's client origin, clipped to its
 * client area (and its parents'); the DCs themselves are the GDI module's.
 */
#include <algorithm>

#include "platform/internal/gdi.h"
#include "platform/user/user_internal.h"

namespace plat::wm {

namespace {

/* A window's client area on its surface, cut to every ancestor's client area. */
RECT visible_client(const Window &w, const Window &top)
{
    RECT r = client_in_surface(w);
    for (const Window *p = w.is_child() ? get(w.parent) : nullptr; p != nullptr;
         p = p->is_child() ? get(p->parent) : nullptr)
        r = intersect(r, client_in_surface(*p));
    return intersect(r, RECT{0, 0, top.surface->width, top.surface->height});
}

HDC make_dc(HWND hwnd, const RECT *onlyClient)
{
    Window *w = get(hwnd);
    Window *top = top_window(hwnd);
    if (w == nullptr || top == nullptr || top->surface == nullptr) return nullptr;
    RECT origin = client_in_surface(*w);
    RECT clip = visible_client(*w, *top);
    if (onlyClient != nullptr) {
        RECT part{origin.left + onlyClient->left, origin.top + onlyClient->top, origin.left + onlyClient->right,
                  origin.top + onlyClient->bottom};
        clip = intersect(clip, part);
    }
    /* Drawing through the DC notes what it touches; the DC alone changes nothing. */
    HDC dc = gdi::create_window_dc(top->surface.get(), origin.left, origin.top, clip, &top->changes, top->native);
    if (dc != nullptr) top->dcs.push_back(dc);
    return dc;
}

void drop_dc(HWND hwnd, HDC dc)
{
    Window *top = top_window(hwnd);
    if (top != nullptr) {
        std::erase(top->dcs, dc);
    } else {
        /* The window has gone; its DCs went with it, unless this one moved. */
        for (HWND h : state().zOrder)
            if (Window *t = get(h)) std::erase(t->dcs, dc);
    }
    gdi::release_window_dc(dc);
}

RECT client_rect_of(const Window &w)
{
    if (w.is_top_level()) return RECT{0, 0, w.clientW, w.clientH};
    return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
}

} // namespace

void invalidate(Window &w, const RECT *rect, bool erase)
{
    RECT client = client_rect_of(w);
    RECT r = rect ? intersect(*rect, client) : client;
    if (is_empty(r)) return;
    w.invalidRect = w.invalid ? unite(w.invalidRect, r) : r;
    w.invalid = true;
    w.eraseNeeded = w.eraseNeeded || erase;
    /* Without clipping of children, the parent's paint covers them: they paint again after it. */
    for (HWND h : w.children) {
        Window *c = get(h);
        if (c == nullptr || !c->visible) continue;
        RECT local{r.left - c->rect.left, r.top - c->rect.top, r.right - c->rect.left, r.bottom - c->rect.top};
        invalidate(*c, &local, erase);
    }
}

} // namespace plat::wm

using namespace plat;
using namespace plat::wm;

HDC GetDC(HWND hwnd) { return make_dc(hwnd, nullptr); }

int ReleaseDC(HWND hwnd, HDC hdc)
{
    if (hdc == nullptr || !gdi::is_window_dc(hdc)) return 0;
    drop_dc(hwnd, hdc);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps)
{
    Window *w = get(hwnd);
    if (w == nullptr || ps == nullptr) return nullptr;
    RECT part = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
    bool erase = w->eraseNeeded;
    /* The update region is taken now, so what is invalidated while painting is painted again. */
    w->invalid = false;
    w->eraseNeeded = false;
    w->invalidRect = RECT{0, 0, 0, 0};
    HDC dc = make_dc(hwnd, &part);
    ps->hdc = dc;
    ps->rcPaint = part;
    ps->fErase = FALSE;
    if (dc != nullptr && erase) {
        LRESULT erased = call_proc(hwnd, WM_ERASEBKGND, WPARAM(serial_of(dc)), 0);
        ps->fErase = erased ? FALSE : TRUE;
    }
    return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT *ps)
{
    if (ps == nullptr || ps->hdc == nullptr || !gdi::is_window_dc(ps->hdc)) return;
    drop_dc(hwnd, ps->hdc);
}

void InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase)
{
    Window *w = get(hwnd);
    if (w == nullptr) return;
    invalidate(*w, rect, erase != FALSE);
}

void UpdateWindow(HWND hwnd)
{
    Window *w = get(hwnd);
    if (w == nullptr || !w->invalid || !visible_chain(hwnd)) return;
    call_proc(hwnd, WM_PAINT, 0, 0);
}

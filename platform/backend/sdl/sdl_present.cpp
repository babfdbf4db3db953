/*
 * DESCRIPTION: The SDL2 backend's presenting, scale and fullscreen: the layer's
 * changed rectangles put into the desktop windows' own surfaces, the whole-number
 * scale and the place of the picture in the main window, Alt+Enter's fullscreen,
 * and layer positions to the desktop's and back.
 *
 * Its part of the display path (the whole path is told in platform/user/
 * present.cpp): present() copies the changed rectangles of the layer's surface
 * straight into the desktop window's own surface, which SDL shares with the X
 * server, each pixel grown to a square of the whole-number scale, at the place
 * that centres the picture in the window, and has the server show only those
 * rectangles. No copy of the frame is kept: an expose or a new scale asks the
 * layer for the whole picture again. The scale is the largest whole number at
 * which the main window's picture fits its desktop window (resizable; the
 * border around the picture is black); boxes share it and are placed, scaled,
 * where they would be over the picture. Alt+Enter switches to fullscreen, where
 * the layer composes every window into one picture of the screen area around
 * the main window (Screen mode). Mouse positions go back through the same scale
 * and offset, so the layer sees only its own pixels.
 */
#include "sdl_backend_class.h"

#include <algorithm>
#include <utility>

namespace plat::sdl {

/* ---------------------------------------------------------------------------
 * Positions and the scale
 * ------------------------------------------------------------------------- */

void SdlBackend::to_desktop(int x, int y, int &dx, int &dy)
{
    const int s = fit_.scale;
    NativeWindow *m = main_native();
    if (!m || fullscreen_) {
        dx = x * s;
        dy = y * s;
        return;
    }
    int mx = 0, my = 0;
    SDL_GetWindowPosition(m->window.get(), &mx, &my);
    dx = mx + fit_.x + (x - anchorX_) * s;
    dy = my + fit_.y + (y - anchorY_) * s;
}

void SdlBackend::to_layer(int dx, int dy, int &x, int &y)
{
    const int s = fit_.scale;
    NativeWindow *m = main_native();
    if (!m) {
        x = unscale(dx, s);
        y = unscale(dy, s);
        return;
    }
    int mx = 0, my = 0;
    SDL_GetWindowPosition(m->window.get(), &mx, &my);
    x = anchorX_ + unscale(dx - mx - fit_.x, s);
    y = anchorY_ + unscale(dy - my - fit_.y, s);
}

void SdlBackend::refit()
{
    NativeWindow *m = main_native();
    if (!m) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m->window.get(), &ww, &wh);
    const Fit fit = fit_picture(ww, wh, m->width, m->height);
    const bool newScale = fit.scale != fit_.scale;
    if (!fullscreen_ && (newScale || fit.x != fit_.x || fit.y != fit_.y)) {
        // Boxes keep their place over the picture, at its new size.
        std::vector<std::pair<NativeId, POINT>> boxes;
        for (auto &[id, w] : windows_) {
            if (w->decorated) continue;
            POINT p{0, 0};
            window_position(id, p.x, p.y);
            boxes.emplace_back(id, p);
        }
        fit_ = fit;
        for (const auto &[id, p] : boxes) {
            NativeWindow *w = find(id);
            int dx = 0, dy = 0;
            to_desktop(p.x, p.y, dx, dy);
            SDL_SetWindowSize(w->window.get(), w->width * fit.scale, w->height * fit.scale);
            SDL_SetWindowPosition(w->window.get(), dx, dy);
        }
    }
    fit_ = fit;
    if (newScale) {
        // The cursor grows with the picture.
        cursors_.clear();
        current_ = nullptr;
        if (lastCursor_) {
            res::Cursor again = *lastCursor_;
            set_cursor(&again);
        }
    }
    // The border around the picture is black; the picture itself comes again whole.
    if (SDL_Surface *screen = SDL_GetWindowSurface(m->window.get())) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_UpdateWindowSurface(m->window.get());
    }
    exposeAll_ = true;
}

void SdlBackend::set_fullscreen(bool on)
{
    NativeWindow *m = main_native();
    if (!m || on == fullscreen_) return;
    SDL_Window *mw = m->window.get();
    if (on) {
        SDL_GetWindowPosition(mw, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(mw, &windowed_.w, &windowed_.h);
        // A window manager makes a window fullscreen when asked. Without one (it
        // would have told the frame's size) nobody would: the window then covers
        // the screen itself, without a border.
        int top = 0, left = 0, bottom = 0, right = 0;
        const bool managed = SDL_GetWindowBordersSize(mw, &top, &left, &bottom, &right) == 0 &&
                             (top != 0 || left != 0 || bottom != 0 || right != 0);
        SDL_Rect screen;
        if (!managed && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(mw)), &screen) == 0) {
            coveringScreen_ = true;
            SDL_SetWindowBordered(mw, SDL_FALSE);
            SDL_SetWindowPosition(mw, screen.x, screen.y);
            SDL_SetWindowSize(mw, screen.w, screen.h);
            SDL_RaiseWindow(mw);
        } else {
            SDL_SetWindowFullscreen(mw, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    } else if (coveringScreen_) {
        coveringScreen_ = false;
        SDL_SetWindowBordered(mw, SDL_TRUE);
        SDL_SetWindowSize(mw, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(mw, windowed_.x, windowed_.y);
    } else {
        SDL_SetWindowFullscreen(mw, 0);
    }
    fullscreen_ = on;
    // In fullscreen the boxes are composed into the one picture by the layer;
    // back in windows they stand where the layer last had them.
    for (auto &[id, w] : windows_) {
        if (w->decorated) continue;
        if (on) {
            SDL_HideWindow(w->window.get());
            continue;
        }
        int dx = 0, dy = 0;
        to_desktop(w->x, w->y, dx, dy);
        SDL_SetWindowSize(w->window.get(), w->width * fit_.scale, w->height * fit_.scale);
        SDL_SetWindowPosition(w->window.get(), dx, dy);
        if (w->shown) SDL_ShowWindow(w->window.get());
    }
    refit();
}

/* ---------------------------------------------------------------------------
 * Presenting
 * ------------------------------------------------------------------------- */

void SdlBackend::present(NativeId id, const Surface &surface, std::span<const RECT> changed)
{
    NativeWindow *w = find(id);
    if (!w || surface.width <= 0 || surface.height <= 0 || (fullscreen_ && !w->decorated)) return;
    if (fullscreen_) return; // the main window shows the composed screen
    if (w->width != surface.width || w->height != surface.height) {
        w->width = surface.width;
        w->height = surface.height;
        if (!w->decorated) SDL_SetWindowSize(w->window.get(), surface.width * fit_.scale, surface.height * fit_.scale);
    }
    Fit p = picture_place(*w);
    copy_rects(w->window.get(), surface, changed, p.x, p.y);
}

RECT SdlBackend::screen_area()
{
    NativeWindow *m = main_native();
    if (!m) return RECT{0, 0, 0, 0};
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m->window.get(), &ww, &wh);
    // Every device pixel of the screen, in layer pixels around the anchor.
    const int s = fit_.scale;
    auto ceil_div = [](int a, int b) { return (a + b - 1) / b; };
    return RECT{anchorX_ - ceil_div(fit_.x, s), anchorY_ - ceil_div(fit_.y, s), anchorX_ + ceil_div(ww - fit_.x, s),
                anchorY_ + ceil_div(wh - fit_.y, s)};
}

void SdlBackend::present_screen(const Surface &screen, std::span<const RECT> changed)
{
    NativeWindow *m = main_native();
    if (!m || !fullscreen_) return;
    RECT area = screen_area();
    const int s = fit_.scale;
    copy_rects(m->window.get(), screen, changed, fit_.x + (area.left - anchorX_) * s,
               fit_.y + (area.top - anchorY_) * s);
}

void SdlBackend::copy_rects(SDL_Window *window, const Surface &from, std::span<const RECT> changed, int x, int y)
{
    SDL_Surface *screen = SDL_GetWindowSurface(window);
    if (!screen || SDL_MUSTLOCK(screen)) return;
    const int s = fit_.scale;
    const SDL_PixelFormat *f = screen->format;
    // The layer's pixels are 0x00RRGGBB: a desktop surface of 32-bit XRGB takes
    // them as they are; any other is given rows converted by SDL.
    const bool direct =
        f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0x00FF00u && f->Bmask == 0x0000FFu;
    rects_.clear();
    for (const RECT &r : changed) {
        RECT t = scaled_rect(r, s, x, y, screen->w, screen->h);
        if (is_empty(t)) continue;
        if (direct) {
            copy_scaled(from.pixels.data(), size_t(from.width), r, s, static_cast<uint32_t *>(screen->pixels),
                        size_t(screen->pitch) / 4, screen->w, screen->h, x, y);
        } else {
            const int tw = t.right - t.left, th = t.bottom - t.top;
            convert_.assign(size_t(tw) * size_t(th), 0);
            copy_scaled(from.pixels.data(), size_t(from.width), r, s, convert_.data(), size_t(tw), tw, th, x - t.left,
                        y - t.top);
            auto *to = static_cast<uint8_t *>(screen->pixels) + size_t(t.top) * size_t(screen->pitch) +
                       size_t(t.left) * f->BytesPerPixel;
            SDL_ConvertPixels(tw, th, SDL_PIXELFORMAT_RGB888, convert_.data(), tw * 4, f->format, to, screen->pitch);
        }
        rects_.push_back(SDL_Rect{t.left, t.top, t.right - t.left, t.bottom - t.top});
    }
    if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window, rects_.data(), int(rects_.size()));
}

bool SdlBackend::read_shown(NativeId id, std::vector<uint32_t> &argb, int &width, int &height)
{
    NativeWindow *w = find(id);
    if (!w) return false;
    SDL_Surface *screen = SDL_GetWindowSurface(w->window.get());
    if (!screen) return false;
    width = screen->w;
    height = screen->h;
    argb.assign(size_t(width) * size_t(height), 0);
    return SDL_ConvertPixels(width, height, screen->format->format, screen->pixels, screen->pitch,
                             SDL_PIXELFORMAT_ARGB8888, argb.data(), width * 4) == 0;
}

} // namespace plat::sdl

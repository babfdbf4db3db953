/*
 * DESCRIPTION: What the window manager (user/) asks of the GDI module (gdi/):
 * device contexts that draw onto a window's surface, and a look at a DC's target
 * for the layer's own painting. Implemented in platform/gdi/.
 */
#pragma once

#include "platform/internal/changes.h"
#include "platform/internal/paint.h"

namespace plat::gdi {

/* A device context for a window: drawing lands on surface with the DC's (0, 0)
   at surface pixel (originX, originY), never outside clip (surface coordinates),
   and every drawing call adds the rectangle it touched to changes. Counted among
   live DCs until released. native: the backend's window the surface is shown
   in (0: none), told of the text drawn on it. */
HDC create_window_dc(Surface *surface, int originX, int originY, const RECT &clip, ChangeList *changes = nullptr,
                     uint32_t native = 0);
void release_window_dc(HDC hdc);
/* True for a DC made by create_window_dc and not yet released. */
bool is_window_dc(HDC hdc);

/* Where a DC draws, for the layer's own painting into it. False for a bad handle. */
bool target_of(HDC hdc, paint::Target &out);

/* A brush's colour, for painting window backgrounds with a class brush;
   false for the null brush or a bad handle. */
bool brush_color(HBRUSH brush, uint32_t &pixel);

/* Live objects that the program holds (stock objects never count). */
struct Counts {
    int dc = 0, bitmap = 0, brush = 0, pen = 0, region = 0;
};
Counts live_counts();

/* Releases every object (between headless runs). */
void reset();

} // namespace plat::gdi

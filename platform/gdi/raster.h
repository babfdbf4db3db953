/*
 * DESCRIPTION: The GDI module's rasterizer: which pixels a line, a wide pen, an
 * ellipse, an arc and a polygon cover, in exact integer arithmetic so every
 * machine draws the same pixels. Coordinates are the DC's logical ones; callers
 * clip. Used by gdi/draw.cpp and gdi/objects.cpp only.
 *
 * The pixel model: pixel (x, y) is the unit square whose centre is (x + 0.5,
 * y + 0.5). A filled figure covers the pixels whose centres lie inside it, a
 * centre on a left edge counting in and one on a right edge out, so figures that
 * share an edge neither overlap nor leave a gap. Pens are centred on the pixel
 * centres of the path they follow.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/api.h"

namespace plat::gdi::raster {

/* A run of pixels x0 <= x < x1 in row y. */
struct Span {
    int y, x0, x1;
};

/* ------------------------------------------------------------------------ */
/* Polygons                                                                 */
/* ------------------------------------------------------------------------ */

/* The pixels whose centres lie inside the closed polygon, row by row (top down,
   left to right), by nonzero winding or by the even-odd rule. */
std::vector<Span> polygon_spans(const POINT *points, int count, bool winding);

/* ------------------------------------------------------------------------ */
/* Lines                                                                    */
/* ------------------------------------------------------------------------ */

/* The pixels of a one-pixel line from (x0, y0) up to but not including (x1, y1),
   in order from the start: each step along the longer axis moves one pixel, the
   other coordinate rounded to the nearest pixel (halves away from the start).
   A template, so that plot is inlined: a call per pixel was a quarter of a
   repaint's time. */
template <class Plot> void line_pixels(int x0, int y0, int x1, int y1, Plot &&plot)
{
    /* floor((2 i m + n) / (2 n)) for i, m >= 0 and n > 0: the numerator is never
       negative, so plain division rounds down. */
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    if (adx >= ady) {
        for (int64_t i = 0; i < adx; ++i) plot(int(x0 + sx * i), int(y0 + sy * ((2 * i * ady + adx) / (2 * adx))));
    } else {
        for (int64_t i = 0; i < ady; ++i) plot(int(x0 + sx * ((2 * i * adx + ady) / (2 * ady))), int(y0 + sy * i));
    }
}

/* The pixels a solid pen of width pixels (2 or more) covers when it draws the line
   from (x0, y0) to (x1, y1): those within width / 2 of the segment, with round
   ends. An odd width is centred on the line's pixels; an even one has its extra
   half pixel towards the top and the left. Calls span for each run. */
void wide_line_spans(int x0, int y0, int x1, int y1, int width, const RECT &bounds,
                     const std::function<void(int y, int x0, int x1)> &span);

/* ------------------------------------------------------------------------ */
/* Ellipses and arcs                                                        */
/* ------------------------------------------------------------------------ */

/* The figure of an Ellipse or Arc call: the box, normalised. */
struct EllipseBox {
    int left, top, right, bottom; /* right > left and bottom > top */
};

/* The inside of the ellipse inscribed in the box, up to but not including its
   right and bottom edges. */
void ellipse_fill_spans(const EllipseBox &box, const RECT &bounds,
                        const std::function<void(int y, int x0, int x1)> &span);

/* The outline a pen of the given width draws round the box's ellipse: for one
   pixel the border pixels of the filled figure (a closed, thin curve); for a wider
   pen a band of that width centred on the border pixels, so a 7-pixel pen reaches
   3 pixels beyond the box. With arc set, only the part of the outline from the ray
   through (xStart, yStart) counterclockwise on the screen to the ray through
   (xEnd, yEnd); the whole outline when both rays are the same. */
struct ArcRays {
    int xStart, yStart, xEnd, yEnd;
};
void ellipse_outline_spans(const EllipseBox &box, int penWidth, const ArcRays *arc, const RECT &bounds,
                           const std::function<void(int y, int x0, int x1)> &span);

} // namespace plat::gdi::raster

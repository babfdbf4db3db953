/*
 * DESCRIPTION: The GDI module's rasterizer (gdi/raster.h): polygons, one-pixel and
 * wide lines, ellipses and arcs, computed in exact integer arithmetic. Work is
 * done row by row and only for the rows and columns inside the caller's bounds, so
 * a figure reaching far outside the window costs no more than its visible part.
 */
#include "platform/gdi/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plat::gdi::raster {

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

namespace {

using i64 = int64_t;
using i128 = __int128;

i64 floor_div(i64 a, i64 b)
{
    i64 q = a / b, r = a % b;
    return (r != 0 && ((r < 0) != (b < 0))) ? q - 1 : q;
}
i64 ceil_div(i64 a, i64 b) { return -floor_div(-a, b); }

/* An ellipse in doubled coordinates: centre (cx2 / 2, cy2 / 2) and semi-axes
   a2 / 2, b2 / 2 on the grid where pixel (x, y) sits at the point (x, y). Doubling
   keeps the half-pixel centres of even-sized boxes exact. */
struct Ellipse2 {
    i64 cx2, cy2, a2, b2;
    double aOverB; /* for the first guess of a row's extent */
};
Ellipse2 make_ellipse(i64 cx2, i64 cy2, i64 a2, i64 b2)
{
    return Ellipse2{cx2, cy2, a2, b2, b2 > 0 ? double(a2) / double(b2) : 0.0};
}

/* Largest dx >= 0 with dx^2 b2sq <= rhs, for rhs >= 0: the floating-point guess
   put right by exact integer steps. Int is i64 when the products fit it, which
   is every figure of a sane size, and i128 otherwise. */
template <class Int> i64 isqrt_ratio(Int rhs, Int b2sq, double guess)
{
    i64 dx = i64(guess);
    while (dx > 0 && Int(dx) * dx * b2sq > rhs) --dx;
    while (Int(dx + 1) * (dx + 1) * b2sq <= rhs) ++dx;
    return dx;
}

/* The pixels of row y inside or on the ellipse: xl..xr inclusive. */
bool row_extent(const Ellipse2 &e, int y, int &xl, int &xr)
{
    if (e.a2 <= 0 || e.b2 <= 0) return false;
    i64 dy = 2 * i64(y) - e.cy2;
    if (dy < -e.b2 || dy > e.b2) return false;
    /* Largest X with X^2 b^2 <= a^2 (b^2 - Y^2), near (a / b) sqrt(b^2 - Y^2).
       With both doubled semi-axes below 2^15 every product stays below 2^61
       (dx <= a2). */
    double guess = e.aOverB * std::sqrt(double(e.b2 - dy) * double(e.b2 + dy));
    constexpr i64 kSmall = i64(1) << 15;
    i64 dx;
    if (e.a2 < kSmall && e.b2 < kSmall)
        dx = isqrt_ratio<i64>(e.a2 * e.a2 * (e.b2 * e.b2 - dy * dy), e.b2 * e.b2, guess);
    else
        dx = isqrt_ratio<i128>(i128(e.a2) * e.a2 * (i128(e.b2) * e.b2 - i128(dy) * dy), i128(e.b2) * e.b2, guess);
    xl = int(ceil_div(e.cx2 - dx, 2));
    xr = int(floor_div(e.cx2 + dx, 2));
    return xl <= xr;
}

/* Directions from the ellipse's centre, on the screen with y pointing up so that
   "counterclockwise" means increasing angle. */
struct Vec {
    i64 x, y;
};
i64 cross(const Vec &a, const Vec &b) { return a.x * b.y - a.y * b.x; }
int half_of(const Vec &v) { return (v.y > 0 || (v.y == 0 && v.x >= 0)) ? 0 : 1; }
/* angle(a) < angle(b), angles in [0, 2 pi) from the positive x axis. */
bool angle_less(const Vec &a, const Vec &b)
{
    int ha = half_of(a), hb = half_of(b);
    if (ha != hb) return ha < hb;
    return cross(a, b) > 0;
}

/* Which directions a counterclockwise sweep from s to e covers. */
struct Sweep {
    Vec s, e;
    bool full;
    /* x over y of each ray, where the rows meet it (emit_filtered). */
    double sSlope = 0, eSlope = 0;
    /* Whether any direction above (y > 0) or below (y < 0) the centre passes:
       a row wholly on a side the sweep misses is not worked out at all. */
    bool reachesUp = true, reachesDown = true;
    bool contains(const Vec &p) const
    {
        if (full || (p.x == 0 && p.y == 0)) return true;
        bool pAfter = !angle_less(p, s), eAfter = !angle_less(e, s);
        if (pAfter != eAfter) return pAfter;
        return !angle_less(e, p);
    }
    /* The sweep runs from s to e without a break, so if both lie on or above
       the horizontal it goes below only by passing straight down, and the
       other way round. */
    void find_sides()
    {
        reachesUp = full || s.y > 0 || e.y > 0 || contains(Vec{0, 1});
        reachesDown = full || s.y < 0 || e.y < 0 || contains(Vec{0, -1});
    }
    /* Row at rowY (doubled, y up from the centre) may hold passing pixels. */
    bool may_pass_row(i64 rowY) const { return rowY == 0 || (rowY > 0 ? reachesUp : reachesDown); }
};

/* Emits the runs of [x0, x1] in row y whose pixels pass the sweep.

   Along a row the sweep's answer can change only where the direction from the
   centre crosses the start ray or the end ray; on the row through the centre
   also at the centre, where the direction jumps from pointing left to pointing
   right (on any other row it turns steadily within one half turn). So the row
   is cut at those places and the sweep asked once per piece. Each place is found in
   floating point to well within a pixel, and the pixels next to it become pieces
   of their own, so the runs are exactly those of asking every pixel. */
void emit_filtered(const Ellipse2 &e, const Sweep *sweep, int y, int x0, int x1,
                   const std::function<void(int, int, int)> &span)
{
    if (x0 > x1) return;
    if (sweep == nullptr) {
        span(y, x0, x1 + 1);
        return;
    }
    int cuts[16]; /* 14 at most; 16 keeps std::sort's small-range path within bounds for the compiler's eye */
    int count = 0;
    cuts[count++] = x0;
    cuts[count++] = x1 + 1;
    auto cut_near = [&](double x) {
        if (!(x > x0 - 3.0 && x < x1 + 3.0)) return; /* the whole row is on one side */
        int c = int(std::floor(x));
        for (int k = -1; k <= 2; ++k) cuts[count++] = std::clamp(c + k, x0, x1 + 1);
    };
    /* Pixel x is at X = 2x - cx2; a ray (rx, ry) meets the row's line at
       X = rx Y / ry (the slope's rounding moves it by far less than a pixel). */
    const double rowY = -(2.0 * double(y) - double(e.cy2));
    if (sweep->s.y != 0) cut_near((sweep->sSlope * rowY + double(e.cx2)) / 2.0);
    if (sweep->e.y != 0) cut_near((sweep->eSlope * rowY + double(e.cx2)) / 2.0);
    if (rowY == 0) cut_near(double(e.cx2) / 2.0);
    if (count == 2) { /* no place of change in the row: one answer for all of it */
        if (sweep->contains(Vec{2 * i64(x0) - e.cx2, -(2 * i64(y) - e.cy2)})) span(y, x0, x1 + 1);
        return;
    }
    std::sort(cuts, cuts + count);
    count = int(std::unique(cuts, cuts + count) - cuts);

    int runStart = 0;
    bool inRun = false;
    for (int k = 0; k + 1 < count; ++k) {
        int x = cuts[k];
        Vec p{2 * i64(x) - e.cx2, -(2 * i64(y) - e.cy2)};
        bool in = sweep->contains(p);
        if (in && !inRun) runStart = x;
        if (!in && inRun) span(y, runStart, x);
        inRun = in;
    }
    if (inRun) span(y, runStart, x1 + 1);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Polygons                                                                 */
/* ------------------------------------------------------------------------ */

std::vector<Span> polygon_spans(const POINT *points, int count, bool winding)
{
    std::vector<Span> spans;
    if (points == nullptr || count < 3) return spans;
    int ymin = points[0].y, ymax = points[0].y;
    for (int i = 1; i < count; ++i) {
        ymin = std::min(ymin, points[i].y);
        ymax = std::max(ymax, points[i].y);
    }
    struct Crossing {
        i64 x; /* first pixel at or right of the edge */
        int dir;
    };
    std::vector<Crossing> crossings;
    for (int y = ymin; y < ymax; ++y) {
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const POINT &a = points[i];
            const POINT &b = points[(i + 1) % count];
            if (a.y == b.y) continue;
            /* The row's centre line y + 0.5 crosses the edge when it lies between
               the edge's ends; with whole-number vertices it never meets one. */
            if (y < std::min(a.y, b.y) || y >= std::max(a.y, b.y)) continue;
            /* x of the crossing, less a half pixel, rounded up: the first pixel
               whose centre is at or beyond the edge. */
            i64 dy = i64(b.y) - a.y;
            i64 num = 2 * i64(a.x) * dy + (2 * i64(y) + 1 - 2 * i64(a.y)) * (i64(b.x) - a.x) - dy;
            i64 den = 2 * dy;
            if (den < 0) {
                num = -num;
                den = -den;
            }
            crossings.push_back({ceil_div(num, den), b.y > a.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing &l, const Crossing &r) { return l.x < r.x; });
        int wind = 0, parity = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            wind += crossings[k].dir;
            parity ^= 1;
            bool inside = winding ? wind != 0 : parity != 0;
            if (inside && crossings[k + 1].x > crossings[k].x) {
                if (!spans.empty() && spans.back().y == y && spans.back().x1 == crossings[k].x)
                    spans.back().x1 = int(crossings[k + 1].x);
                else
                    spans.push_back({y, int(crossings[k].x), int(crossings[k + 1].x)});
            }
        }
    }
    return spans;
}

/* ------------------------------------------------------------------------ */
/* Lines                                                                    */
/* ------------------------------------------------------------------------ */

void wide_line_spans(int x0, int y0, int x1, int y1, int width, const RECT &bounds,
                     const std::function<void(int, int, int)> &span)
{
    /* Doubled coordinates; an even pen's centre line moves half a pixel up and left
       so that it covers exactly width rows (or columns) of a straight line. */
    i64 shift = (width % 2 == 0) ? 1 : 0;
    Vec a{2 * i64(x0) - shift, 2 * i64(y0) - shift};
    Vec b{2 * i64(x1) - shift, 2 * i64(y1) - shift};
    Vec d{b.x - a.x, b.y - a.y};
    i64 len2 = d.x * d.x + d.y * d.y;
    i64 w2 = i64(width) * width; /* (2 * radius)^2 in doubled units */

    auto covered = [&](int x, int y) {
        Vec p{2 * i64(x) - a.x, 2 * i64(y) - a.y};
        i64 t = p.x * d.x + p.y * d.y;
        if (len2 == 0 || t <= 0) return p.x * p.x + p.y * p.y <= w2;
        if (t >= len2) {
            i64 qx = 2 * i64(x) - b.x, qy = 2 * i64(y) - b.y;
            return qx * qx + qy * qy <= w2;
        }
        i128 c = cross(p, d);
        return c * c <= i128(w2) * len2;
    };

    int reach = width / 2 + 1;
    int left = std::max<int>(std::min(x0, x1) - reach, bounds.left);
    int right = std::min<int>(std::max(x0, x1) + reach, bounds.right - 1);
    int top = std::max<int>(std::min(y0, y1) - reach, bounds.top);
    int bottom = std::min<int>(std::max(y0, y1) + reach, bounds.bottom - 1);
    for (int y = top; y <= bottom; ++y) {
        /* The band is convex, so each row holds one run at most. It is found
           from where the centre line crosses the row: when that pixel is
           covered the run's ends are near it, each side; otherwise (past the
           segment's ends, or a row the pen only grazes) the row is searched
           from its left. Either way every pixel the run ends at is tested. */
        int first = left, last = left - 1;
        if (y0 != y1) {
            const double t = std::clamp((double(y) - y0) / (double(y1) - y0), 0.0, 1.0);
            const int guess = std::clamp(int(std::lround(x0 + t * (double(x1) - x0))), left, right);
            if (covered(guess, y)) first = last = guess;
        }
        if (last < first) {
            while (first <= right && !covered(first, y)) ++first;
            if (first > right) continue;
            last = first;
        }
        while (first - 1 >= left && covered(first - 1, y)) --first;
        while (last + 1 <= right && covered(last + 1, y)) ++last;
        span(y, first, last + 1);
    }
}

/* ------------------------------------------------------------------------ */
/* Ellipses and arcs                                                        */
/* ------------------------------------------------------------------------ */

void ellipse_fill_spans(const EllipseBox &box, const RECT &bounds, const std::function<void(int, int, int)> &span)
{
    Ellipse2 e = make_ellipse(i64(box.left) + box.right - 1, i64(box.top) + box.bottom - 1, i64(box.right) - box.left,
                              i64(box.bottom) - box.top);
    int top = std::max(box.top, int(bounds.top)), bottom = std::min(box.bottom, int(bounds.bottom));
    for (int y = top; y < bottom; ++y) {
        int xl, xr;
        if (!row_extent(e, y, xl, xr)) continue;
        xl = std::max(xl, int(bounds.left));
        xr = std::min(xr, int(bounds.right) - 1);
        if (xl <= xr) span(y, xl, xr + 1);
    }
}

void ellipse_outline_spans(const EllipseBox &box, int penWidth, const ArcRays *arc, const RECT &bounds,
                           const std::function<void(int, int, int)> &span)
{
    i64 cx2 = i64(box.left) + box.right - 1, cy2 = i64(box.top) + box.bottom - 1;
    /* The pen runs along the outline pixels of a one-pixel pen, whose centres lie
       on the ellipse with semi-axes (width - 1) / 2 and (height - 1) / 2. */
    i64 ca2 = i64(box.right) - box.left - 1, cb2 = i64(box.bottom) - box.top - 1;

    Sweep sweep{};
    const Sweep *filter = nullptr;
    if (arc != nullptr) {
        sweep.s = Vec{2 * i64(arc->xStart) - cx2, -(2 * i64(arc->yStart) - cy2)};
        sweep.e = Vec{2 * i64(arc->xEnd) - cx2, -(2 * i64(arc->yEnd) - cy2)};
        if (sweep.s.x == 0 && sweep.s.y == 0) sweep.s = Vec{1, 0};
        if (sweep.e.x == 0 && sweep.e.y == 0) sweep.e = Vec{1, 0};
        sweep.full = !angle_less(sweep.s, sweep.e) && !angle_less(sweep.e, sweep.s);
        if (sweep.s.y != 0) sweep.sSlope = double(sweep.s.x) / double(sweep.s.y);
        if (sweep.e.y != 0) sweep.eSlope = double(sweep.e.x) / double(sweep.e.y);
        sweep.find_sides();
        filter = &sweep;
    }

    auto row_wanted = [&](int y) { return filter == nullptr || filter->may_pass_row(-(2 * i64(y) - cy2)); };
    auto clipped = [&](const Ellipse2 &e, int y, int x0, int x1) {
        x0 = std::max(x0, int(bounds.left));
        x1 = std::min(x1, int(bounds.right) - 1);
        emit_filtered(e, filter, y, x0, x1, span);
    };

    if (penWidth <= 1) {
        /* A border pixel is one of the filled figure with a row or column
           neighbour outside it. */
        Ellipse2 e = make_ellipse(cx2, cy2, ca2 + 1, cb2 + 1);
        int top = std::max(box.top, int(bounds.top)), bottom = std::min(box.bottom, int(bounds.bottom));
        /* The rows above, at and below y, each worked out once as y moves down. */
        struct Extent {
            bool any;
            int l, r;
        };
        const auto extent_of = [&](int row) {
            Extent x{};
            x.any = row_extent(e, row, x.l, x.r);
            return x;
        };
        Extent above = extent_of(top - 1), at = extent_of(top), below{};
        for (int y = top; y < bottom; ++y, above = at, at = below) {
            below = extent_of(y + 1);
            if (!row_wanted(y) || !at.any) continue;
            const int xl = at.l, xr = at.r, ul = above.l, ur = above.r, dl = below.l, dr = below.r;
            bool up = above.any, down = below.any;
            if (!up || !down) {
                clipped(e, y, xl, xr);
                continue;
            }
            int il = std::max({xl + 1, ul, dl}), ir = std::min({xr - 1, ur, dr});
            if (il > ir) {
                clipped(e, y, xl, xr);
                continue;
            }
            clipped(e, y, xl, il - 1);
            clipped(e, y, ir + 1, xr);
        }
        return;
    }

    /* A wide pen: the band between the outline grown and shrunk by half the pen
       on each axis (exact for circles, and as close as the eye sees for the
       boxes the program draws). */
    Ellipse2 outer = make_ellipse(cx2, cy2, ca2 + penWidth, cb2 + penWidth);
    Ellipse2 inner = make_ellipse(cx2, cy2, ca2 - penWidth, cb2 - penWidth);
    int reach = penWidth / 2 + 1;
    int top = std::max(box.top - reach, int(bounds.top)), bottom = std::min(box.bottom + reach, int(bounds.bottom));
    for (int y = top; y < bottom; ++y) {
        int ol, orr, il, ir;
        if (!row_wanted(y) || !row_extent(outer, y, ol, orr)) continue;
        if (!row_extent(inner, y, il, ir)) {
            clipped(outer, y, ol, orr);
            continue;
        }
        clipped(outer, y, ol, il - 1);
        clipped(outer, y, ir + 1, orr);
    }
}

} // namespace plat::gdi::raster

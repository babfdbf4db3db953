/*
 * DESCRIPTION: The GDI drawing functions of the program's face: rectangles and
 * regions filled with brushes, lines, ellipses and arcs with pens, text, pixel
 * reads, block transfers with every ternary raster operation, and device-
 * independent bitmaps drawn from memory. All drawing is immediate, into the DC's
 * surface, clipped to the DC.
 */
#include "platform/gdi/pixels.h"
#include "platform/gdi/state.h"
#include "platform/internal/backend.h"
#include "platform/internal/codepage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat::gdi {
namespace {

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

/* Fills spans given in the DC's logical coordinates: paint::hline with the
   target's clip worked out once for the whole figure, as a figure is hundreds
   of spans. */
struct SpanPainter {
    paint::Target target;
    uint32_t color;
    RECT clip; /* surface coordinates */
    SpanPainter(const paint::Target &t, uint32_t c)
        : target(t), color(c),
          clip(t.surface != nullptr ? intersect(t.clip, RECT{0, 0, t.surface->width, t.surface->height})
                                    : RECT{0, 0, 0, 0})
    {}
    void operator()(int y, int x0, int x1) const
    {
        const int sy = y + target.originY;
        if (sy < clip.top || sy >= clip.bottom) return;
        const int sx0 = std::max(x0 + target.originX, int(clip.left)),
                  sx1 = std::min(x1 + target.originX, int(clip.right));
        if (sx0 >= sx1) return;
        paint::note_fill(*target.surface, RECT{sx0, sy, sx1, sy + 1}, color);
        pixels::fill(target.surface->row(sy) + sx0, sx1 - sx0, color);
    }
};

/* The spans of the last figures drawn, by what makes them: a scene draws the
   same ellipses, arcs and wide lines at every repaint, and working their
   outlines out row by row costs more than filling them. The spans depend on nothing but the key,
   so a figure found here is drawn with exactly the pixels it would get anew. */
class FigureSpans {
public:
    enum Kind : int { EllipseInside, Outline, ArcOutline, WideLine };
    struct Key {
        int kind, left, top, right, bottom, penWidth;
        int rays[4];
        int clip[4];
        bool operator==(const Key &) const = default;
    };
    static Key key(Kind kind, const raster::EllipseBox &b, int penWidth, const raster::ArcRays *arc, const RECT &clip)
    {
        Key k{kind,     b.left,   b.top,        b.right,
              b.bottom, penWidth, {0, 0, 0, 0}, {int(clip.left), int(clip.top), int(clip.right), int(clip.bottom)}};
        if (arc != nullptr) {
            k.rays[0] = arc->xStart;
            k.rays[1] = arc->yStart;
            k.rays[2] = arc->xEnd;
            k.rays[3] = arc->yEnd;
        }
        return k;
    }
    /* The spans of key, worked out by make(collect) the first time. */
    template <class Make> const std::vector<raster::Span> &of(const Key &k, Make make)
    {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].key == k) {
                std::rotate(entries_.begin(), entries_.begin() + long(i), entries_.begin() + long(i) + 1);
                return entries_.front().spans;
            }
        if (entries_.size() == kEntries) entries_.pop_back();
        entries_.insert(entries_.begin(), Entry{k, {}});
        std::vector<raster::Span> &spans = entries_.front().spans;
        make([&spans](int y, int x0, int x1) { spans.push_back(raster::Span{y, x0, x1}); });
        return spans;
    }

private:
    /* Enough for every figure of the busiest scenes (a sun and five bands; a
       sun and the pyramids' edges). */
    static constexpr size_t kEntries = 16;
    struct Entry {
        Key key;
        std::vector<raster::Span> spans;
    };
    std::vector<Entry> entries_;
};

FigureSpans &figure_spans()
{
    static FigureSpans cache;
    return cache;
}

void paint_spans(const std::vector<raster::Span> &spans, const SpanPainter &paint)
{
    for (const raster::Span &s : spans) paint(s.y, s.x0, s.x1);
}

/* One-pixel pen styles: runs of on and off pixels along the line. */
struct Dashes {
    int on, off;
};
Dashes dashes_of(int style)
{
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    default: return {1, 0};
    }
}

/* The pixels of a one-pixel line along an axis from a up to but not including
   b, as a rectangle (empty when a == b). Coordinates far outside any surface are
   pulled in first, so the ends' arithmetic cannot overflow; clipping removes
   them anyway. */
RECT axis_run(POINT a, POINT b)
{
    const auto pulled_in = [](int v) {
        constexpr int kFar = 1 << 30;
        return v < -kFar ? -kFar : (v > kFar ? kFar : v);
    };
    const int ax = pulled_in(a.x), ay = pulled_in(a.y), bx = pulled_in(b.x), by = pulled_in(b.y);
    if (ay == by) return bx >= ax ? RECT{ax, ay, bx, ay + 1} : RECT{bx + 1, ay, ax + 1, ay + 1};
    return by >= ay ? RECT{ax, ay, ax + 1, by} : RECT{ax, by + 1, ax + 1, ay + 1};
}

/* Writes single pixels given in a target's caller coordinates, inside its clip:
   paint::set_pixel with the clip worked out once for a whole line. */
struct PixelWriter {
    Surface *surface;
    int originX, originY;
    RECT clip;
    explicit PixelWriter(const paint::Target &t)
        : surface(t.surface), originX(t.originX), originY(t.originY),
          clip(intersect(t.clip, RECT{0, 0, t.surface->width, t.surface->height}))
    {}
    void operator()(int x, int y, uint32_t color) const
    {
        const int sx = x + originX, sy = y + originY;
        if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) return;
        surface->row(sy)[sx] = color;
    }
};

/* Draws the line from the DC's current position to (x, y) with its pen. */
void draw_line(DCObject &dc, int x, int y)
{
    PenObject *pen = pen_of(dc.pen);
    if (pen == nullptr || pen->style == PS_NULL) return;
    paint::Target t = target_of_dc(dc);
    if (t.surface == nullptr) return;
    uint32_t color = device_pixel(dc, pen->color);
    POINT from = dc.position;
    if (pen->width > 1) {
        /* Wide pens are always solid, as on the platform. */
        const RECT clip = logical_clip(dc);
        const raster::EllipseBox ends{from.x, from.y, x, y}; /* the key holds the line's two ends */
        const auto &spans = figure_spans().of(
            FigureSpans::key(FigureSpans::WideLine, ends, pen->width, nullptr, clip),
            [&](auto collect) { raster::wide_line_spans(from.x, from.y, x, y, pen->width, clip, collect); });
        paint_spans(spans, SpanPainter{t, color});
        return;
    }
    Dashes d = dashes_of(pen->style);
    if (d.off == 0 && (from.x == x || from.y == y)) {
        /* Along an axis the line is one run: from the start up to but not
           including the end, whichever way it goes. */
        paint::fill_rect(t, axis_run(from, POINT{x, y}), color);
        return;
    }
    const PixelWriter put{t};
    if (d.off == 0) {
        raster::line_pixels(from.x, from.y, x, y, [&](int px, int py) { put(px, py, color); });
        return;
    }
    /* The gaps of a styled pen show the background colour unless the background
       mode is transparent. */
    uint32_t gap = device_pixel(dc, pixel_of(dc.bkColor));
    bool opaque = dc.bkMode == OPAQUE;
    int step = 0;
    raster::line_pixels(from.x, from.y, x, y, [&](int px, int py) {
        bool on = (step++ % (d.on + d.off)) < d.on;
        if (on) put(px, py, color);
        else if (opaque)
            put(px, py, gap);
    });
}

/* The box of an Ellipse or Arc call, normalised; false when it encloses nothing. */
bool normalised_box(int left, int top, int right, int bottom, raster::EllipseBox &box)
{
    box =
        raster::EllipseBox{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return box.right > box.left && box.bottom > box.top;
}

/* ------------------------------------------------------------------------ */
/* Raster operations                                                        */
/* ------------------------------------------------------------------------ */

/* The result of a ternary raster operation, bit by bit: bit (P << 2 | S << 1 | D)
   of the operation's code gives the result for those three input bits. */
inline uint32_t rop3_generic(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int m = 0; m < 8; ++m) {
        if ((code >> m) & 1) r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
    }
    return r & 0xFFFFFFu;
}

constexpr uint32_t kRgb = 0xFFFFFFu; /* the colour bits of a surface pixel */

/* The rows of a block transfer: the destination's first pixel and the source's
   (null when the operation takes none), each with its row stride in pixels. */
struct Rows {
    uint32_t *d;
    size_t dStride;
    const uint32_t *s;
    size_t sStride;
    int width, height;
};

template <class RowFn> inline void each_row(const Rows &r, RowFn fn)
{
    uint32_t *d = r.d;
    const uint32_t *s = r.s;
    for (int k = 0; k < r.height; ++k) {
        fn(d, s);
        d += r.dStride;
        if (s != nullptr) s += r.sStride;
    }
}

/* A block transfer, its operation chosen once for the whole block; the
   operations the program draws with have loops of their own. The source rows
   never overlap the destination's (an overlapping source is read out first). */
void apply_rows(uint8_t code, const Rows &r, uint32_t p)
{
    const int n = r.width;
    switch (code) {
    case 0xCC: /* SRCCOPY */
        each_row(r, [n](uint32_t *d, const uint32_t *s) { std::memcpy(d, s, size_t(n) * sizeof(uint32_t)); });
        return;
    case 0x99: /* NOT (S XOR D): a second copy undoes the first */
        each_row(r, [n](uint32_t *d, const uint32_t *s) {
            pixels::combine(d, s, n, [](auto sv, auto dv) { return ~(sv ^ dv) & kRgb; });
        });
        return;
    case 0x66: /* SRCINVERT */
        each_row(r, [n](uint32_t *d, const uint32_t *s) {
            pixels::combine(d, s, n, [](auto sv, auto dv) { return (sv ^ dv) & kRgb; });
        });
        return;
    case 0x88: /* SRCAND */
        each_row(r, [n](uint32_t *d, const uint32_t *s) {
            pixels::combine(d, s, n, [](auto sv, auto dv) { return sv & dv; });
        });
        return;
    case 0xEE: /* SRCPAINT */
        each_row(r, [n](uint32_t *d, const uint32_t *s) {
            pixels::combine(d, s, n, [](auto sv, auto dv) { return (sv | dv) & kRgb; });
        });
        return;
    case 0x33: /* NOTSRCCOPY */
        each_row(r, [n](uint32_t *d, const uint32_t *s) {
            for (int i = 0; i < n; ++i) d[i] = ~s[i] & kRgb;
        });
        return;
    case 0x55: /* DSTINVERT */
        each_row(r, [n](uint32_t *d, const uint32_t *) {
            for (int i = 0; i < n; ++i) d[i] = ~d[i] & kRgb;
        });
        return;
    case 0xF0: /* PATCOPY */
        each_row(r, [n, p](uint32_t *d, const uint32_t *) { pixels::fill(d, n, p & kRgb); });
        return;
    case 0x00: /* BLACKNESS */ each_row(r, [n](uint32_t *d, const uint32_t *) { pixels::fill(d, n, 0u); }); return;
    case 0xFF: /* WHITENESS */ each_row(r, [n](uint32_t *d, const uint32_t *) { pixels::fill(d, n, kRgb); }); return;
    case 0xAA: /* the destination unchanged */ return;
    default:
        each_row(r, [n, p, code](uint32_t *d, const uint32_t *s) {
            for (int i = 0; i < n; ++i) d[i] = rop3_generic(code, p, s ? s[i] : 0, d[i]);
        });
        return;
    }
}

bool rop_uses_source(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
bool rop_uses_pattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }
bool rop_uses_destination(uint8_t code) { return ((code >> 1) & 0x55) != (code & 0x55); }

} // namespace
} // namespace plat::gdi

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

using namespace plat;
using namespace plat::gdi;

int FillRect(HDC hdc, const RECT *rect, HBRUSH brush)
{
    DCObject *dc = dc_of(hdc);
    BrushObject *b = brush_of(brush);
    if (dc == nullptr || b == nullptr || rect == nullptr) return 0;
    if (b->null) return 1;
    paint::fill_rect(target_of_dc(*dc), *rect, device_pixel(*dc, b->color));
    note_drawn(*dc, *rect);
    return 1;
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush)
{
    DCObject *dc = dc_of(hdc);
    RegionObject *r = region_of(region);
    BrushObject *b = brush_of(brush);
    if (dc == nullptr || r == nullptr || b == nullptr) return FALSE;
    if (b->null) return TRUE;
    SpanPainter paint{target_of_dc(*dc), device_pixel(*dc, b->color)};
    if (paint.target.surface == nullptr) return FALSE;
    RECT clip = logical_clip(*dc);
    RECT drawn{0, 0, 0, 0};
    for (const raster::Span &s : r->spans)
        if (s.y >= clip.top && s.y < clip.bottom) {
            paint(s.y, s.x0, s.x1);
            RECT run{s.x0, s.y, s.x1, s.y + 1};
            drawn = is_empty(drawn) ? run : unite(drawn, run);
        }
    note_drawn(*dc, drawn);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    DCObject *d = dc_of(dest);
    if (d == nullptr) return FALSE;
    uint8_t code = uint8_t((rop >> 16) & 0xFF);
    bool usesSource = rop_uses_source(code);
    DCObject *s = usesSource ? dc_of(src) : nullptr;
    if (usesSource && s == nullptr) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;

    paint::Target td = target_of_dc(*d);
    if (td.surface == nullptr) return FALSE;
    /* The destination block in surface coordinates, clipped to the DC. */
    int dx0 = x + td.originX, dy0 = y + td.originY;
    RECT area = intersect(RECT{dx0, dy0, dx0 + width, dy0 + height}, td.clip);

    /* The source is looked at after the destination: a bitmap copied onto itself
       has its own pixels by then, so both are the same surface. */
    Source ts;
    int shiftX = 0, shiftY = 0; /* source surface position = destination position + shift */
    if (usesSource) {
        ts = source_of_dc(*s);
        if (ts.surface == nullptr) return FALSE;
        shiftX = (srcX + ts.originX) - dx0;
        shiftY = (srcY + ts.originY) - dy0;
        /* Only where the source has pixels: its bounds, moved onto the destination. */
        RECT bounds{ts.clip.left - shiftX, ts.clip.top - shiftY, ts.clip.right - shiftX, ts.clip.bottom - shiftY};
        area = intersect(area, bounds);
    }
    if (is_empty(area)) return TRUE;

    uint32_t pattern = 0;
    if (rop_uses_pattern(code)) {
        BrushObject *b = brush_of(d->brush);
        if (b == nullptr || b->null) return TRUE; /* a null brush paints nothing */
        pattern = device_pixel(*d, b->color);
    }

    const int n = area.right - area.left, rows = area.bottom - area.top;
    Rows r{td.surface->row(area.top) + area.left, size_t(td.surface->width), nullptr, 0, n, rows};
    bool destMono = is_monochrome(*d);
    bool srcMono = usesSource && is_monochrome(*s);
    bool sameSurface = usesSource && ts.surface == td.surface;
    std::vector<uint32_t> block;
    if (usesSource && (sameSurface || destMono != srcMono)) {
        /* Read the whole source first when it is the destination too (so an
           overlapping copy reads pixels not yet written), or when it needs
           converting between monochrome and colour. */
        block.resize(size_t(n) * size_t(rows));
        uint32_t text = pixel_of(d->textColor), back = pixel_of(d->bkColor);
        uint32_t srcBack = pixel_of(s->bkColor);
        for (int row = area.top; row < area.bottom; ++row) {
            const uint32_t *sp = ts.surface->row(row + shiftY) + (area.left + shiftX);
            uint32_t *bp = block.data() + size_t(row - area.top) * size_t(n);
            for (int i = 0; i < n; ++i) {
                uint32_t v = sp[i] & 0xFFFFFFu;
                if (srcMono && !destMono) v = v == 0xFFFFFFu ? back : text; /* white bits take the background colour */
                else if (!srcMono && destMono)
                    v = v == srcBack ? 0xFFFFFFu : 0u; /* the source's background colour goes white */
                bp[i] = v;
            }
        }
        r.s = block.data();
        r.sStride = size_t(n);
    } else if (usesSource) {
        r.s = ts.surface->row(area.top + shiftY) + (area.left + shiftX);
        r.sStride = size_t(ts.surface->width);
    }
    if (usesSource)
        paint::note_copy(*td.surface, area, *ts.surface, area.left + shiftX, area.top + shiftY,
                         rop_uses_destination(code));
    else
        paint::note_fill(*td.surface, area, pattern, rop_uses_destination(code));
    apply_rows(code, r, pattern);
    note_drawn_surface(*d, area);
    return TRUE;
}

int SetDIBitsToDevice(HDC hdc, int destX, int destY, int width, int height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void *bits, const BITMAPINFO *info, UINT colorUse)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr || bits == nullptr || info == nullptr || colorUse != DIB_RGB_COLORS) return 0;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight <= 0 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return 0;
    if (width <= 0 || height <= 0 || scanLines == 0) return 0;

    /* The colour table follows the header, whatever its size. */
    const auto *table = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const BYTE *>(info) + h.biSize);
    uint32_t colors = 0;
    if (bpp <= 8) {
        uint32_t most = 1u << bpp;
        colors = (h.biClrUsed == 0 || h.biClrUsed > most) ? most : h.biClrUsed;
    }
    std::vector<uint32_t> palette(colors);
    for (uint32_t i = 0; i < colors; ++i)
        palette[i] = (uint32_t(table[i].rgbRed) << 16) | (uint32_t(table[i].rgbGreen) << 8) | table[i].rgbBlue;

    paint::Target t = target_of_dc(*dc);
    if (t.surface == nullptr) return 0;
    const size_t stride = ((size_t(h.biWidth) * size_t(bpp) + 31) / 32) * 4;
    const auto *data = static_cast<const uint8_t *>(bits);
    const int64_t dibWidth = h.biWidth, dibHeight = h.biHeight;

    /* Bottom-up: DIB row r (counted from the bottom, as srcY is) lands on
       destination row destY + (height - 1 - (r - srcY)). The buffer holds rows
       startScan to startScan + scanLines - 1 only, and only those are read. */
    for (int k = 0; k < height; ++k) {
        int64_t dibRow = int64_t(srcY) + (height - 1 - k);
        if (dibRow < 0 || dibRow >= dibHeight || dibRow < int64_t(startScan) ||
            dibRow >= int64_t(startScan) + int64_t(scanLines))
            continue;
        int sy = destY + k + t.originY;
        if (sy < t.clip.top || sy >= t.clip.bottom) continue;
        const uint8_t *line = data + size_t(dibRow - int64_t(startScan)) * stride;
        uint32_t *out = t.surface->row(sy);
        for (int i = 0; i < width; ++i) {
            int64_t col = int64_t(srcX) + i;
            int sx = destX + i + t.originX;
            if (col < 0 || col >= dibWidth || sx < t.clip.left || sx >= t.clip.right) continue;
            uint32_t v = 0;
            switch (bpp) {
            case 1: {
                uint32_t index = (line[col >> 3] >> (7 - (col & 7))) & 1;
                v = index < colors ? palette[index] : 0;
                break;
            }
            case 4: {
                uint32_t index = (col & 1) ? (line[col >> 1] & 0x0F) : (line[col >> 1] >> 4);
                v = index < colors ? palette[index] : 0;
                break;
            }
            case 8: {
                uint32_t index = line[col];
                v = index < colors ? palette[index] : 0;
                break;
            }
            default: {
                const uint8_t *p = line + col * 3; /* blue, green, red */
                v = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                break;
            }
            }
            out[sx] = device_pixel(*dc, v);
        }
    }
    note_drawn(*dc, RECT{destX, destY, destX + width, destY + height});
    return int(scanLines);
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr || text == nullptr || length < 0) return FALSE;
    paint::Target t = target_of_dc(*dc);
    if (t.surface == nullptr) return FALSE;
    /* The one font a DC holds is the system font. */
    uint32_t fg = device_pixel(*dc, pixel_of(dc->textColor));
    uint32_t bg = dc->bkMode == OPAQUE ? device_pixel(*dc, pixel_of(dc->bkColor)) : paint::kTransparent;
    int drawn = paint::draw_text(t, x, y, paint::Font::System, std::string_view(text, size_t(length)), fg, bg);
    note_drawn(*dc, RECT{x, y, x + drawn, y + paint::font_height(paint::Font::System)});
    /* A backend with a screen reader to tell reads the words, not the pixels. */
    if (dc->native != 0)
        backend().text_drawn(dc->native, dc->originX + x, dc->originY + y,
                             cp::utf8_of(std::string_view(text, size_t(length))));
    return TRUE;
}

DWORD MoveTo(HDC hdc, int x, int y)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return 0;
    POINT previous = dc->position;
    dc->position = POINT{x, y};
    return DWORD(MAKELONG(previous.x, previous.y));
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return FALSE;
    draw_line(*dc, x, y);
    if (PenObject *pen = pen_of(dc->pen); pen != nullptr && pen->style != PS_NULL) {
        /* The line's box, grown by the pen's width (a wide pen's round ends). */
        POINT from = dc->position;
        int grow = pen->width > 1 ? pen->width : 0;
        note_drawn(*dc, RECT{std::min(from.x, x) - grow, std::min(from.y, y) - grow, std::max(from.x, x) + 1 + grow,
                             std::max(from.y, y) + 1 + grow});
    }
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return FALSE;
    raster::EllipseBox box{};
    if (!normalised_box(left, top, right, bottom, box)) return TRUE;
    paint::Target t = target_of_dc(*dc);
    if (t.surface == nullptr) return FALSE;
    RECT clip = logical_clip(*dc);
    BrushObject *brush = brush_of(dc->brush);
    if (brush != nullptr && !brush->null) {
        const auto &spans = figure_spans().of(FigureSpans::key(FigureSpans::EllipseInside, box, 0, nullptr, clip),
                                              [&](auto collect) { raster::ellipse_fill_spans(box, clip, collect); });
        paint_spans(spans, SpanPainter{t, device_pixel(*dc, brush->color)});
    }
    PenObject *pen = pen_of(dc->pen);
    if (pen != nullptr && pen->style != PS_NULL) {
        const auto &spans = figure_spans().of(
            FigureSpans::key(FigureSpans::Outline, box, pen->width, nullptr, clip),
            [&](auto collect) { raster::ellipse_outline_spans(box, pen->width, nullptr, clip, collect); });
        paint_spans(spans, SpanPainter{t, device_pixel(*dc, pen->color)});
    }
    int grow = pen != nullptr && pen->style != PS_NULL ? pen->width : 0; /* a wide outline reaches past the box */
    note_drawn(*dc, RECT{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow});
    return TRUE;
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return FALSE;
    raster::EllipseBox box{};
    if (!normalised_box(left, top, right, bottom, box)) return TRUE;
    paint::Target t = target_of_dc(*dc);
    if (t.surface == nullptr) return FALSE;
    PenObject *pen = pen_of(dc->pen);
    if (pen == nullptr || pen->style == PS_NULL) return TRUE;
    raster::ArcRays rays{xStart, yStart, xEnd, yEnd};
    const RECT clip = logical_clip(*dc);
    const auto &spans =
        figure_spans().of(FigureSpans::key(FigureSpans::ArcOutline, box, pen->width, &rays, clip),
                          [&](auto collect) { raster::ellipse_outline_spans(box, pen->width, &rays, clip, collect); });
    paint_spans(spans, SpanPainter{t, device_pixel(*dc, pen->color)});
    note_drawn(*dc, RECT{box.left - pen->width, box.top - pen->width, box.right + pen->width, box.bottom + pen->width});
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    constexpr COLORREF kInvalid = 0xFFFFFFFFu;
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return kInvalid;
    Source t = source_of_dc(*dc);
    int sx = x + t.originX, sy = y + t.originY;
    if (t.surface == nullptr || sx < t.clip.left || sx >= t.clip.right || sy < t.clip.top || sy >= t.clip.bottom)
        return kInvalid;
    return colorref_of(t.surface->at(sx, sy) & 0xFFFFFFu);
}

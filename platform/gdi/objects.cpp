/*
 * DESCRIPTION: GDI objects and device contexts: the handle tables, the stock
 * objects, memory DCs and the window DCs the window manager asks for, object
 * creation, selection and deletion, bitmaps loaded from the resources (each
 * picture decoded once and shared until drawn into), the DC's colour and mode
 * settings, and the live object counts (internal/gdi.h).
 */
#include "platform/gdi/state.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/internal/gdi.h"
#include "platform/internal/resource.h"

namespace plat::gdi {

/* ------------------------------------------------------------------------ */
/* Global Variables Definition                                              */
/* ------------------------------------------------------------------------ */

namespace {

/* Stock objects live outside the tables, under serials with the top bit set, so
   they are never counted, never freed and keep their handles across resets. */
constexpr int kStockBitmapIndex = 100;

bool is_stock(const void *h) { return h != nullptr && (serial_of(h) & kStockBit) != 0; }
void *stock_handle(Kind kind, int index) { return make_handle(kind, kStockBit | uint32_t(index)); }

/* A handle table that remembers its last two lookups: drawing asks for the same
   few objects call after call (a guard's blit looks up the window DC and the
   sprite's memory DC, 44 times a tick), and a hit costs two compares instead of
   a hash lookup. Taking or clearing forgets, so a stale handle is never served. */
template <class T> class RecentTable {
public:
    explicit RecentTable(Kind kind) : table_(kind) {}

    void *add(std::unique_ptr<T> object) { return table_.add(std::move(object)); }
    [[gnu::always_inline]] T *get(const void *h)
    {
        if (h == nullptr) return nullptr;
        if (h == recent_[0].handle) return recent_[0].object;
        if (h == recent_[1].handle) {
            std::swap(recent_[0], recent_[1]);
            return recent_[0].object;
        }
        T *object = table_.get(h);
        if (object != nullptr) {
            recent_[1] = recent_[0];
            recent_[0] = Entry{h, object};
        }
        return object;
    }
    std::unique_ptr<T> take(const void *h)
    {
        for (Entry &e : recent_)
            if (e.handle == h) e = Entry{};
        return table_.take(h);
    }
    void clear()
    {
        recent_[0] = recent_[1] = Entry{};
        table_.clear();
    }
    size_t size() const { return table_.size(); }
    template <class F> void for_each(F &&f) const { table_.for_each(std::forward<F>(f)); }

private:
    struct Entry {
        const void *handle = nullptr;
        T *object = nullptr;
    };
    HandleTable<T> table_;
    Entry recent_[2];
};

struct Tables {
    RecentTable<DCObject> dcs{Kind::DC};
    RecentTable<BitmapObject> bitmaps{Kind::Bitmap};
    HandleTable<BrushObject> brushes{Kind::Brush};
    HandleTable<PenObject> pens{Kind::Pen};
    HandleTable<RegionObject> regions{Kind::Region};
};

/* Inlined into every lookup: a call per lookup is a tenth of a guard's blit. */
[[gnu::always_inline]] inline Tables &tables()
{
    static Tables t;
    return t;
}

BrushObject stockBrushes[] = {
    {0xFFFFFF, false}, /* WHITE_BRUSH */
    {0xC0C0C0, false}, /* LTGRAY_BRUSH */
    {0x808080, false}, /* GRAY_BRUSH */
    {0x404040, false}, /* DKGRAY_BRUSH */
    {0x000000, false}, /* BLACK_BRUSH */
    {0x000000, true},  /* NULL_BRUSH */
};
PenObject stockPens[] = {
    {PS_SOLID, 1, 0xFFFFFF}, /* WHITE_PEN */
    {PS_SOLID, 1, 0x000000}, /* BLACK_PEN */
    {PS_NULL, 1, 0x000000},  /* NULL_PEN */
};

/* The 1 x 1 monochrome bitmap every memory DC starts with. Shared by all of them,
   as on the platform; a pixel drawn into it is of no consequence. */
BitmapObject &stock_bitmap()
{
    static BitmapObject b = [] {
        BitmapObject stock;
        stock.own = Surface(1, 1, 0x000000);
        stock.bitsPixel = 1;
        stock.monochrome = true;
        return stock;
    }();
    return b;
}

HBITMAP stock_bitmap_handle() { return static_cast<HBITMAP>(stock_handle(Kind::Bitmap, kStockBitmapIndex)); }
HBRUSH white_brush() { return static_cast<HBRUSH>(stock_handle(Kind::Brush, WHITE_BRUSH)); }
HPEN black_pen() { return static_cast<HPEN>(stock_handle(Kind::Pen, BLACK_PEN)); }
HGDIOBJ system_font() { return stock_handle(Kind::Font, SYSTEM_FONT); }

void set_defaults(DCObject &dc)
{
    dc.brush = white_brush();
    dc.pen = black_pen();
    dc.font = system_font();
    dc.bkColor = RGB(255, 255, 255);
    dc.textColor = RGB(0, 0, 0);
    dc.bkMode = OPAQUE;
    dc.position = POINT{0, 0};
}

/* The spans of the last polygons made into regions: a scene makes the same
   regions at every repaint (the pyramids' faces). The spans depend on nothing
   but the corners and the rule, so a polygon found here is the same region. */
std::vector<raster::Span> polygon_spans_of(const POINT *points, int count, bool winding)
{
    struct Entry {
        std::vector<POINT> corners;
        bool winding;
        std::vector<raster::Span> spans;
    };
    static std::vector<Entry> recent; /* the most recent first */
    constexpr size_t kEntries = 8;
    const auto same = [&](const Entry &e) {
        if (e.winding != winding || e.corners.size() != size_t(count)) return false;
        for (int i = 0; i < count; ++i)
            if (e.corners[size_t(i)].x != points[i].x || e.corners[size_t(i)].y != points[i].y) return false;
        return true;
    };
    for (size_t i = 0; i < recent.size(); ++i)
        if (same(recent[i])) {
            std::rotate(recent.begin(), recent.begin() + long(i), recent.begin() + long(i) + 1);
            return recent.front().spans;
        }
    if (recent.size() == kEntries) recent.pop_back();
    recent.insert(recent.begin(), Entry{std::vector<POINT>(points, points + count), winding,
                                        raster::polygon_spans(points, count, winding)});
    return recent.front().spans;
}

/* DC objects dropped, kept for the next GetDC: the program asks for a window DC
   twice a tick. */
std::vector<std::unique_ptr<DCObject>> &spare_dcs()
{
    static std::vector<std::unique_ptr<DCObject>> spare;
    return spare;
}
std::unique_ptr<DCObject> new_dc()
{
    std::vector<std::unique_ptr<DCObject>> &spare = spare_dcs();
    if (spare.empty()) return std::make_unique<DCObject>();
    std::unique_ptr<DCObject> dc = std::move(spare.back());
    spare.pop_back();
    *dc = DCObject{};
    return dc;
}
void keep_spare(std::unique_ptr<DCObject> dc)
{
    if (dc != nullptr && spare_dcs().size() < 4) spare_dcs().push_back(std::move(dc));
}

/* Is the object selected into any live DC? Such an object is not deleted. */
bool selected_anywhere(HGDIOBJ h)
{
    bool found = false;
    tables().dcs.for_each([&](void *, const DCObject &dc) {
        if (dc.brush == h || dc.pen == h || dc.bitmap == h || dc.font == h) found = true;
    });
    return found;
}

uint32_t intensity_white(uint32_t pixel)
{
    unsigned sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 3 * 128 ? 0xFFFFFFu : 0u;
}

/* The resources' bitmaps decoded, each once per run: bitmaps loaded from a
   resource share its decoded pixels (BitmapObject). The program reloads its
   pictures every level and every repaint, so they are kept once made; all of
   them together are some 600 kB, and only those loaded are made. Entries are
   checked against the resource they were made from, as tests add to the table
   (which moves its entries); a resource changed in place needs a reset(). */
struct DecodedBitmap {
    const void *indices = nullptr, *palette = nullptr; /* what it was decoded from */
    size_t indexCount = 0, paletteCount = 0;
    int width = 0, height = 0, bitsPerPixel = 0;
    std::shared_ptr<const Surface> pixels;
    bool from(const res::Bitmap &r) const
    {
        return indices == r.indices.data() && indexCount == r.indices.size() && palette == r.palette.data() &&
               paletteCount == r.palette.size() && width == r.width && height == r.height &&
               bitsPerPixel == r.bitsPerPixel;
    }
};
using DecodedBitmaps = std::unordered_map<const res::Bitmap *, DecodedBitmap>;
DecodedBitmaps &decoded_bitmaps()
{
    static DecodedBitmaps d;
    return d;
}

std::shared_ptr<const Surface> decode(const res::Bitmap &r)
{
    auto pixels = std::make_shared<Surface>(r.width, r.height, 0x000000);
    std::vector<uint32_t> palette = r.palette;
    /* A monochrome resource becomes a monochrome bitmap: each palette colour goes
       to black or white, and blits to colour DCs take the DC's text and background
       colours for them. */
    if (r.bitsPerPixel == 1)
        for (uint32_t &c : palette) c = intensity_white(c);
    size_t n = std::min(r.indices.size(), pixels->pixels.size());
    for (size_t i = 0; i < n; ++i) {
        uint8_t index = r.indices[i];
        pixels->pixels[i] = index < palette.size() ? (palette[index] & 0xFFFFFFu) : 0;
    }
    return pixels;
}

std::shared_ptr<const Surface> decoded(const res::Bitmap &r)
{
    DecodedBitmap &entry = decoded_bitmaps()[&r];
    if (!entry.from(r) || !entry.pixels)
        entry = DecodedBitmap{r.indices.data(), r.palette.data(), r.indices.size(), r.palette.size(),
                              r.width,          r.height,         r.bitsPerPixel,   decode(r)};
    return entry.pixels;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Lookups                                                                  */
/* ------------------------------------------------------------------------ */

DCObject *dc_of(HDC hdc) { return tables().dcs.get(hdc); }

BitmapObject *bitmap_of(HGDIOBJ h)
{
    if (h == stock_bitmap_handle()) return &stock_bitmap();
    return tables().bitmaps.get(h);
}

BrushObject *brush_of(HGDIOBJ h)
{
    if (h != nullptr && kind_of(h) == Kind::Brush && is_stock(h)) {
        uint32_t i = serial_of(h) & ~kStockBit;
        return i <= NULL_BRUSH ? &stockBrushes[i] : nullptr;
    }
    return tables().brushes.get(h);
}

PenObject *pen_of(HGDIOBJ h)
{
    if (h != nullptr && kind_of(h) == Kind::Pen && is_stock(h)) {
        uint32_t i = serial_of(h) & ~kStockBit;
        return (i >= WHITE_PEN && i <= NULL_PEN) ? &stockPens[i - WHITE_PEN] : nullptr;
    }
    return tables().pens.get(h);
}

RegionObject *region_of(HGDIOBJ h) { return tables().regions.get(h); }

uint32_t device_pixel(const DCObject &dc, uint32_t pixel)
{
    pixel &= 0xFFFFFFu;
    return is_monochrome(dc) ? intensity_white(pixel) : pixel;
}

RECT logical_clip(const DCObject &dc)
{
    paint::Target t = target_of_dc(dc);
    return RECT{t.clip.left - t.originX, t.clip.top - t.originY, t.clip.right - t.originX, t.clip.bottom - t.originY};
}

/* ------------------------------------------------------------------------ */
/* The window manager's side (internal/gdi.h)                               */
/* ------------------------------------------------------------------------ */

HDC create_window_dc(Surface *surface, int originX, int originY, const RECT &clip, ChangeList *changes, uint32_t native)
{
    std::unique_ptr<DCObject> dc = new_dc();
    dc->memory = false;
    dc->windowSurface = surface;
    dc->changes = changes;
    dc->native = native;
    dc->originX = originX;
    dc->originY = originY;
    dc->windowClip = clip;
    set_defaults(*dc);
    return static_cast<HDC>(tables().dcs.add(std::move(dc)));
}

void release_window_dc(HDC hdc)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr || dc->memory) return;
    keep_spare(tables().dcs.take(hdc));
}

bool is_window_dc(HDC hdc)
{
    DCObject *dc = dc_of(hdc);
    return dc != nullptr && !dc->memory;
}

bool target_of(HDC hdc, paint::Target &out)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return false;
    out = target_of_dc(*dc);
    return out.surface != nullptr;
}

bool brush_color(HBRUSH brush, uint32_t &pixel)
{
    BrushObject *b = brush_of(brush);
    if (b == nullptr || b->null) return false;
    pixel = b->color;
    return true;
}

Counts live_counts()
{
    Tables &t = tables();
    return Counts{int(t.dcs.size()), int(t.bitmaps.size()), int(t.brushes.size()), int(t.pens.size()),
                  int(t.regions.size())};
}

void reset()
{
    Tables &t = tables();
    t.dcs.clear();
    t.bitmaps.clear();
    t.brushes.clear();
    t.pens.clear();
    t.regions.clear();
    stock_bitmap().own = Surface(1, 1, 0x000000);
    decoded_bitmaps().clear();
}

} // namespace plat::gdi

/* ------------------------------------------------------------------------ */
/* Module Functions Definition: the program's face                          */
/* ------------------------------------------------------------------------ */

using namespace plat;
using namespace plat::gdi;

HDC CreateCompatibleDC(HDC hdc)
{
    /* NULL asks for a DC compatible with the screen, which is every DC here. */
    if (hdc != nullptr && dc_of(hdc) == nullptr) return nullptr;
    std::unique_ptr<DCObject> dc = new_dc();
    dc->memory = true;
    dc->bitmap = stock_bitmap_handle();
    dc->bitmapObject = &stock_bitmap();
    set_defaults(*dc);
    return static_cast<HDC>(tables().dcs.add(std::move(dc)));
}

BOOL DeleteDC(HDC hdc)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr || !dc->memory) return FALSE;
    if (BitmapObject *b = tables().bitmaps.get(dc->bitmap)) b->selectedIn = nullptr;
    keep_spare(tables().dcs.take(hdc));
    return TRUE;
}

HBITMAP LoadBitmap(HINSTANCE, LPCSTR name)
{
    const res::Bitmap *r = res::find_bitmap(name);
    if (r == nullptr || r->width <= 0 || r->height <= 0) return nullptr;
    auto b = std::make_unique<BitmapObject>();
    b->bitsPixel = r->bitsPerPixel;
    b->monochrome = r->bitsPerPixel == 1;
    b->shared = decoded(*r);
    return static_cast<HBITMAP>(tables().bitmaps.add(std::move(b)));
}

int GetObject(HGDIOBJ object, int size, void *out)
{
    BitmapObject *b = bitmap_of(object);
    if (b == nullptr) return 0;
    BITMAP bm{};
    bm.bmType = 0;
    const Surface &pixels = b->pixels();
    bm.bmWidth = pixels.width;
    bm.bmHeight = pixels.height;
    /* Rows of a device bitmap are padded to whole 16-bit words. */
    bm.bmWidthBytes = ((pixels.width * b->bitsPixel + 15) / 16) * 2;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = BYTE(b->bitsPixel);
    bm.bmBits = nullptr;
    if (out == nullptr) return int(sizeof(BITMAP));
    if (size <= 0) return 0;
    size_t n = std::min(size_t(size), sizeof(BITMAP));
    std::memcpy(out, &bm, n);
    return int(n);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr || object == nullptr) return nullptr;
    switch (kind_of(object)) {
    case Kind::Bitmap: {
        BitmapObject *b = bitmap_of(object);
        if (b == nullptr || !dc->memory) return nullptr;
        if (object == dc->bitmap) return object;
        /* A bitmap belongs to one memory DC at a time; the stock one to any. */
        if (!is_stock(object) && b->selectedIn != nullptr) return nullptr;
        HGDIOBJ previous = dc->bitmap;
        if (BitmapObject *old = tables().bitmaps.get(previous)) old->selectedIn = nullptr;
        if (!is_stock(object)) b->selectedIn = hdc;
        dc->bitmap = static_cast<HBITMAP>(object);
        dc->bitmapObject = b;
        return previous;
    }
    case Kind::Brush: {
        if (brush_of(object) == nullptr) return nullptr;
        HGDIOBJ previous = dc->brush;
        dc->brush = static_cast<HBRUSH>(object);
        return previous;
    }
    case Kind::Pen: {
        if (pen_of(object) == nullptr) return nullptr;
        HGDIOBJ previous = dc->pen;
        dc->pen = static_cast<HPEN>(object);
        return previous;
    }
    case Kind::Font: {
        if (object != system_font()) return nullptr;
        HGDIOBJ previous = dc->font;
        dc->font = object;
        return previous;
    }
    default:
        /* Regions as clip regions are not part of this platform's face. */
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr) return FALSE;
    Kind kind = kind_of(object);
    if (is_stock(object)) {
        bool known = (kind == Kind::Brush && brush_of(object) != nullptr) ||
                     (kind == Kind::Pen && pen_of(object) != nullptr) ||
                     (kind == Kind::Bitmap && object == stock_bitmap_handle()) ||
                     (kind == Kind::Font && object == system_font());
        return known ? TRUE : FALSE;
    }
    /* An object still selected into a DC stays: deleting it would leave the DC
       drawing with nothing. The caller selects it out first. */
    switch (kind) {
    case Kind::Bitmap: {
        BitmapObject *b = tables().bitmaps.get(object);
        if (b == nullptr || b->selectedIn != nullptr) return FALSE;
        tables().bitmaps.take(object);
        return TRUE;
    }
    case Kind::Brush:
        if (tables().brushes.get(object) == nullptr || selected_anywhere(object)) return FALSE;
        tables().brushes.take(object);
        return TRUE;
    case Kind::Pen:
        if (tables().pens.get(object) == nullptr || selected_anywhere(object)) return FALSE;
        tables().pens.take(object);
        return TRUE;
    case Kind::Region: return tables().regions.take(object) ? TRUE : FALSE;
    default: return FALSE;
    }
}

HGDIOBJ GetStockObject(int index)
{
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return stock_handle(Kind::Brush, index);
    if (index >= WHITE_PEN && index <= NULL_PEN) return stock_handle(Kind::Pen, index);
    if (index == SYSTEM_FONT) return system_font();
    return nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto b = std::make_unique<BrushObject>();
    b->color = pixel_of(color & 0xFFFFFFu);
    return static_cast<HBRUSH>(tables().brushes.add(std::move(b)));
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) return nullptr;
    auto p = std::make_unique<PenObject>();
    p->style = style;
    /* Width 0 means one pixel, whatever the mapping. */
    p->width = width < 1 ? 1 : width;
    p->color = pixel_of(color & 0xFFFFFFu);
    return static_cast<HPEN>(tables().pens.add(std::move(p)));
}

HRGN CreatePolygonRgn(const POINT *points, int count, int fillMode)
{
    if (points == nullptr || count < 2 || (fillMode != WINDING && fillMode != ALTERNATE)) return nullptr;
    auto r = std::make_unique<RegionObject>();
    r->spans = polygon_spans_of(points, count, fillMode == WINDING);
    return static_cast<HRGN>(tables().regions.add(std::move(r)));
}

/* ------------------------------------------------------------------------ */
/* DC settings                                                              */
/* ------------------------------------------------------------------------ */

/* What the colour setters answer for a bad DC. */
constexpr COLORREF kColorError = 0x80000000u;

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return kColorError;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0xFFFFFFu;
    return previous;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return kColorError;
    COLORREF previous = dc->textColor;
    dc->textColor = color & 0xFFFFFFu;
    return previous;
}

int SetBkMode(HDC hdc, int mode)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    DCObject *dc = dc_of(hdc);
    if (dc == nullptr) return kColorError;
    /* The framebuffer holds every 24-bit colour; a monochrome bitmap only two. */
    return colorref_of(device_pixel(*dc, pixel_of(color & 0xFFFFFFu)));
}

/*
 * DESCRIPTION: The GDI module's objects and their tables: device contexts,
 * bitmaps, brushes, pens, regions and the stock objects, with the lookups the
 * drawing functions use. Private to platform/gdi/ (objects.cpp defines them).
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/api.h"
#include "platform/gdi/raster.h"
#include "platform/internal/changes.h"
#include "platform/internal/handles.h"
#include "platform/internal/paint.h"

namespace plat::gdi {

/* ------------------------------------------------------------------------ */
/* Types and Structures Definition                                          */
/* ------------------------------------------------------------------------ */

/* A bitmap. One loaded from the resources starts out sharing the resource's
   decoded pixels with every other bitmap loaded from it, and gets pixels of its
   own the first time anything draws into it (copy on write): loading the same
   picture again, as the program does on every repaint, copies nothing. */
struct BitmapObject {
    std::shared_ptr<const Surface> shared; /* the decoded resource, until drawn into */
    Surface own;
    int bitsPixel = 4;        /* what GetObject reports: the resource's depth */
    bool monochrome = false;  /* pixels are only black and white */
    HDC selectedIn = nullptr; /* the memory DC holding it, if any */

    const Surface &pixels() const { return shared ? *shared : own; }
    /* The pixels to draw into: its own, copied from the shared ones first. */
    Surface &writable()
    {
        if (shared) {
            own = *shared;
            shared.reset();
        }
        return own;
    }
};

struct BrushObject {
    uint32_t color = 0; /* surface pixel */
    bool null = false;
};

struct PenObject {
    int style = PS_SOLID;
    int width = 1;
    uint32_t color = 0;
};

struct RegionObject {
    std::vector<raster::Span> spans; /* in the coordinates the region was made in */
};

struct DCObject {
    bool memory = false;
    /* A window DC draws on the window's surface; a memory DC on its bitmap. */
    Surface *windowSurface = nullptr;
    int originX = 0, originY = 0;
    RECT windowClip{0, 0, 0, 0};
    ChangeList *changes = nullptr; /* a window DC: its window's rectangles drawn since the last present */
    uint32_t native = 0;           /* a window DC: the backend's window it draws on (0: none) */
    HBITMAP bitmap = nullptr;
    /* The object of bitmap, kept with it: a selected bitmap cannot be deleted,
       so the pointer lives as long as the selection, and drawing needs no lookup. */
    BitmapObject *bitmapObject = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HGDIOBJ font = nullptr;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    POINT position{0, 0};
};

/* ------------------------------------------------------------------------ */
/* Lookups                                                                  */
/* ------------------------------------------------------------------------ */

DCObject *dc_of(HDC hdc);
BitmapObject *bitmap_of(HGDIOBJ h);
BrushObject *brush_of(HGDIOBJ h);
PenObject *pen_of(HGDIOBJ h);
RegionObject *region_of(HGDIOBJ h);

/* Where a DC draws now (its bitmap's pixels for a memory DC). Inline, as every
   drawing call asks it, a blit twice. */
inline paint::Target target_of_dc(const DCObject &dc)
{
    paint::Target t;
    if (!dc.memory) {
        t.surface = dc.windowSurface;
        t.originX = dc.originX;
        t.originY = dc.originY;
        t.clip = dc.windowClip;
        if (t.surface != nullptr) t.clip = intersect(t.clip, RECT{0, 0, t.surface->width, t.surface->height});
        return t;
    }
    BitmapObject *b = dc.bitmapObject;
    if (b == nullptr) return t;
    t.surface = &b->writable();
    t.clip = RECT{0, 0, t.surface->width, t.surface->height};
    return t;
}

/* Where a DC's pixels are read from, for a call that only reads them (the source
   of a block transfer, GetPixel): a bitmap still sharing its resource's pixels is
   read in place. The fields mean what target_of_dc's do. */
struct Source {
    const Surface *surface = nullptr;
    int originX = 0, originY = 0;
    RECT clip{0, 0, 0, 0};
};
inline Source source_of_dc(const DCObject &dc)
{
    if (!dc.memory || dc.bitmapObject == nullptr) {
        paint::Target t = target_of_dc(dc);
        return Source{t.surface, t.originX, t.originY, t.clip};
    }
    const Surface &pixels = dc.bitmapObject->pixels();
    return Source{&pixels, 0, 0, RECT{0, 0, pixels.width, pixels.height}};
}
/* The DC draws on a monochrome bitmap. */
inline bool is_monochrome(const DCObject &dc)
{
    return dc.memory && dc.bitmapObject != nullptr && dc.bitmapObject->monochrome;
}
/* A colour as the DC's surface can hold it: black or white on a monochrome
   bitmap, unchanged elsewhere. */
uint32_t device_pixel(const DCObject &dc, uint32_t pixel);
/* The DC's clip in its own logical coordinates. */
RECT logical_clip(const DCObject &dc);

/* Notes what a drawing call touched on a window's surface, so that only that is
   presented: a rectangle in the DC's logical coordinates (or, for the second, in
   the surface's), clipped as the drawing was. Nothing for a memory DC. */
inline void note_drawn_surface(const DCObject &dc, const RECT &onSurface)
{
    if (dc.changes == nullptr || dc.windowSurface == nullptr) return;
    RECT r =
        intersect(intersect(onSurface, dc.windowClip), RECT{0, 0, dc.windowSurface->width, dc.windowSurface->height});
    dc.changes->add(r);
}
inline void note_drawn(const DCObject &dc, const RECT &logical)
{
    if (dc.changes != nullptr) note_drawn_surface(dc, offset(logical, dc.originX, dc.originY));
}

} // namespace plat::gdi

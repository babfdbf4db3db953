/*
 * DESCRIPTION: The layer's own drawing toolkit: plain pixel operations and text on a
 * Surface, clipped to a rectangle, with no GDI objects involved (so nothing the
 * layer draws for itself shows in the program's object counts). The menu bar,
 * window frames, dialog controls and message boxes are drawn with these; the GDI
 * functions of the program's face are built on the same pixel rules.
 * Implemented in platform/gdi/.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/surface.h"

namespace plat::paint {

/* Where drawing lands: a surface, the surface position of the caller's (0, 0),
   and the surface rectangle outside which nothing is touched. */
struct Target {
    Surface *surface = nullptr;
    int originX = 0, originY = 0;
    RECT clip{0, 0, 0, 0};
};

/* Rectangles run from left/top up to but not including right/bottom, in the
   caller's coordinates. Colours are surface pixels (0x00RRGGBB). */
void fill_rect(const Target &t, const RECT &r, uint32_t color);
void hline(const Target &t, int x0, int x1, int y, uint32_t color); /* x0 <= x < x1 */
void vline(const Target &t, int x, int y0, int y1, uint32_t color); /* y0 <= y < y1 */
void frame_rect(const Target &t, const RECT &r, uint32_t color);    /* 1-pixel outline inside r */
void dotted_frame(const Target &t, const RECT &r);                  /* focus rectangle: every other pixel inverted */
void invert_rect(const Target &t, const RECT &r);
void set_pixel(const Target &t, int x, int y, uint32_t color);
/* Copies a whole surface (or the part src of it) unchanged to (x, y). */
void copy_surface(const Target &t, int x, int y, const Surface &from, const RECT &src);

/* The benchmarks' yardstick: while a log is set, every fill and copy of pixels
   the layer makes (the rectangle fills, the runs of regions, shapes and lines,
   block transfers, surface copies) is noted in it, so a benchmark can do the
   same fills and copies with plain memset and memcpy, and where the raster
   operation reads the pixels it writes (SRCINVERT's exclusive or) the same
   reads. Off, it costs one test per call. */
struct PixelWork {
    const Surface *to;
    int toWidth, toHeight;
    RECT area;           /* on to, clipped */
    const Surface *from; /* null for a fill */
    int fromWidth, fromHeight;
    int fromX, fromY; /* where area's top-left comes from */
    uint32_t color;   /* a fill's */
    bool readsTo;     /* the operation reads the destination too */
};
extern std::vector<PixelWork> *pixelWorkLog;
inline void note_fill(const Surface &to, const RECT &area, uint32_t color, bool readsTo = false)
{
    if (pixelWorkLog != nullptr)
        pixelWorkLog->push_back(PixelWork{&to, to.width, to.height, area, nullptr, 0, 0, 0, 0, color, readsTo});
}
inline void note_copy(const Surface &to, const RECT &area, const Surface &from, int fromX, int fromY,
                      bool readsTo = false)
{
    if (pixelWorkLog != nullptr)
        pixelWorkLog->push_back(
            PixelWork{&to, to.width, to.height, area, &from, from.width, from.height, fromX, fromY, 0, readsTo});
}

/* Faces the layer renders text in. Each has fixed metrics and dialog base units
   (see design: system font 16 px high, units 8 x 16; the 8-point faces 13 px,
   units 6 x 13). */
enum class Font { System, Helv8, SansSerif8 };

/* The face a dialog template names ("Helv", "MS Sans Serif", none). */
Font font_for(std::string_view faceName, int points);
int font_height(Font f);
int font_ascent(Font f);
int base_unit_x(Font f);
int base_unit_y(Font f);
int text_width(Font f, std::string_view text);

/* Draws one line of text with its cell's top-left at (x, y): glyphs in fg, and the
   cell behind them in bg unless bg is kTransparent. Returns the width drawn. */
constexpr uint32_t kTransparent = 0xFFFFFFFFu;
int draw_text(const Target &t, int x, int y, Font f, std::string_view text, uint32_t fg, uint32_t bg = kTransparent);

/* Text with "&" marking the mnemonic: "&&" is a literal ampersand, the letter after a
   single "&" is underlined. Returns the width drawn. */
int draw_mnemonic_text(const Target &t, int x, int y, Font f, std::string_view text, uint32_t fg,
                       uint32_t bg = kTransparent);
int mnemonic_text_width(Font f, std::string_view text);
/* The mnemonic letter of a text, upper-cased, or 0. */
char mnemonic_of(std::string_view text);
/* A mnemonic text as it reads: its ampersands taken out ("&&" one ampersand). */
std::string mnemonic_shown(std::string_view text);

/* Breaks text into lines that fit width pixels, at spaces where it can (a word
   longer than the width is broken anywhere); "\r\n" and "\n" always break. */
std::vector<std::string> wrap_text(Font f, std::string_view text, int width);

} // namespace plat::paint

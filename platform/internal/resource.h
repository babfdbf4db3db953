/*
 * DESCRIPTION: The program's resources as the resource compiler (tools/rc) emits
 * them: menus, accelerator tables, dialog templates, bitmaps, cursors, icons and
 * the bitmap faces of text.
 * The generated source defines plat::res::table(); the layer looks entries up by
 * name without regard to case, or by number for MAKEINTRESOURCE names.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/api.h"

namespace plat::res {

struct MenuItem {
    std::string text; /* "&New...\tF2"; empty for a separator */
    uint16_t id = 0;
    bool separator = false;
    std::vector<MenuItem> popup; /* non-empty for a pop-up of the menu bar */
};

struct Menu {
    std::string name;
    std::vector<MenuItem> items;
};

struct Accel {
    uint16_t key = 0; /* virtual key, or character code without FVIRTKEY */
    uint16_t command = 0;
    uint8_t flags = 0; /* FVIRTKEY, FSHIFT, FCONTROL, FALT, FNOINVERT */
};

struct AccelTable {
    std::string name;
    std::vector<Accel> entries;
};

struct DialogControl {
    int id = 0;
    std::string className; /* "BUTTON", "STATIC", "EDIT", or a registered class */
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0; /* dialog units */
    uint32_t style = 0;
};

struct Dialog {
    std::string name;                 /* upper-case name; empty when numbered */
    int number = -1;                  /* MAKEINTRESOURCE number, or -1 */
    int x = 0, y = 0, cx = 0, cy = 0; /* dialog units */
    uint32_t style = 0;
    std::string caption;
    std::string fontName; /* empty: the system font */
    int fontPoints = 0;
    std::vector<DialogControl> controls;
};

/* A device-independent bitmap: 1 or 4 bits per pixel, one palette index per pixel. */
struct Bitmap {
    std::string name;
    int width = 0, height = 0;
    int bitsPerPixel = 4;
    std::vector<uint32_t> palette; /* 0x00RRGGBB */
    std::vector<uint8_t> indices;  /* width * height, rows top-down */
};

/* A 32 x 32 monochrome cursor. Masks are rows top-down, 4 bytes a row, MSB first.
   Screen = (screen AND andMask) XOR xorMask: AND 1 XOR 0 is transparent. */
struct Cursor {
    std::string name;
    int hotX = 0, hotY = 0;
    std::array<uint8_t, 128> andMask{};
    std::array<uint8_t, 128> xorMask{};
};

/* What a cursor's pixel (x, y) shows where the desktop cannot invert what lies
   beneath it, as a desktop's colour cursor cannot: AND 1 XOR 0 lets the screen
   show, AND 0 XOR 1 is white, AND 0 XOR 0 is black and so, for want of better,
   is the inverting AND 1 XOR 1. */
enum class CursorPixel { Clear, Black, White };
/* The AND and XOR bits of a cursor's pixel (x, y), 0 to 31 each. */
inline void cursor_bits(const Cursor &cursor, int x, int y, bool &andBit, bool &xorBit)
{
    const size_t byte = size_t(y) * 4 + size_t(x) / 8;
    const int shift = 7 - x % 8;
    andBit = (cursor.andMask[byte] >> shift) & 1;
    xorBit = (cursor.xorMask[byte] >> shift) & 1;
}
inline CursorPixel cursor_pixel(const Cursor &cursor, int x, int y)
{
    bool andBit = false, xorBit = false;
    cursor_bits(cursor, x, y, andBit, xorBit);
    if (andBit && !xorBit) return CursorPixel::Clear;
    return !andBit && xorBit ? CursorPixel::White : CursorPixel::Black;
}

struct Icon {
    std::string name;
    int width = 32, height = 32;
    std::vector<uint32_t> palette;    /* 0x00RRGGBB */
    std::vector<uint8_t> indices;     /* width * height, rows top-down */
    std::vector<uint8_t> transparent; /* width * height: 1 where the icon is see-through */
};

/* One character of a bitmap face: a box of `width` x `rows` pixels, `left` pixels
   right of the pen and its top row `top` rows above the baseline, inside the
   character's cell (its advance wide, the face's height tall). */
struct FaceGlyph {
    uint8_t advance = 0;
    uint8_t left = 0;
    int8_t top = 0;
    uint8_t width = 0, rows = 0;
    uint32_t offset = 0; /* of its first row in Face::bits; (width + 7) / 8 bytes a row, MSB first */
    bool operator==(const FaceGlyph &) const = default;
};

/* A bitmap face in the Windows-1252 code page: a glyph for every byte from
   kFirstChar to 0xFF. */
struct Face {
    static constexpr int kFirstChar = 0x20;
    std::string name;              /* "SYSTEM", "HELV8", "SANSSERIF8" */
    int height = 0, ascent = 0;    /* the cell: its height, and its baseline below its top */
    int baseX = 0, baseY = 0;      /* dialog base units */
    std::vector<FaceGlyph> glyphs; /* 256 - kFirstChar, from kFirstChar */
    std::vector<uint8_t> bits;
};

struct Table {
    std::vector<Menu> menus;
    std::vector<AccelTable> accels;
    std::vector<Dialog> dialogs;
    std::vector<Bitmap> bitmaps;
    std::vector<Cursor> cursors;
    std::vector<Icon> icons;
    std::vector<Face> faces;
};

/* The compiled resources. Mutable so that tests can add templates of their own. */
Table &table();

/* Lookups by a resource name as the program passes it (text, any case, or a number). */
const Menu *find_menu(LPCSTR name);
const AccelTable *find_accels(LPCSTR name);
const Dialog *find_dialog(LPCSTR name);
const Bitmap *find_bitmap(LPCSTR name);
const Cursor *find_cursor(LPCSTR name);
const Icon *find_icon(LPCSTR name);
const Face *find_face(LPCSTR name);

} // namespace plat::res

/*
 * DESCRIPTION: The pictures of the resource compiler: reads XPM3 picture sources
 * (one character per pixel), checks each against the size and colour depth its
 * script statement declares, and converts it to a bitmap, a cursor's masks, an
 * icon, or the bytes of a Windows bitmap file.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/rc/rc.h"

namespace rc {

// Brings each picture the script declares from XPM text to its resource form, throwing Error at
// the first mismatch. load_pictures drives it: read_xpm parses a file into an Xpm of row-major
// colours with a parallel transparency flag, then the declaration's kind selects make_bitmap,
// make_cursor or make_icon. Those compare the size with the declaration before they touch a pixel,
// and turn colours into palette indices or mask bits. dib_file goes one step further and lays a
// finished Bitmap out as the bytes of a .bmp file, which load_pictures also uses to measure the
// About box pictures.
const std::vector<uint32_t> kPalette16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// A colour's position is the pixel value that gets stored, in this list and in kPalette16, so
// reordering either changes the data of every picture made with it.
const std::vector<uint32_t> kPalette2 = {0x000000, 0xFFFFFF};

namespace {

std::string hex_colour(uint32_t c)
{
    // Exactly "#RRGGBB" and its terminator; the mask below keeps the value to six digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return buf;
}

/* The quoted strings of an XPM file in order; comments between them are skipped. */
std::vector<std::string> xpm_strings(const std::string &text, const std::string &path)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) throw Error(path + ": comment not closed");
            i = end + 2;
        } else if (text[i] == '"') {
            // The next quote ends the string whatever precedes it: a backslash is an ordinary
            // character here, and a quote cannot serve as a pixel character.
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) throw Error(path + ": string not closed");
            out.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            ++i;
        }
    }
    return out;
}

int palette_index(const std::vector<uint32_t> &palette, uint32_t colour)
{
    // Exact matches only; -1 tells the caller that the colour is outside the palette, and nothing
    // is rounded to the nearest one.
    auto it = std::find(palette.begin(), palette.end(), colour);
    return it == palette.end() ? -1 : static_cast<int>(it - palette.begin());
}

void check_size(const PictureDecl &decl, const Xpm &xpm)
{
    if (xpm.width != decl.width || xpm.height != decl.height)
        throw Error(xpm.path + ": the picture is " + std::to_string(xpm.width) + "x" + std::to_string(xpm.height) +
                    ", but " + decl.name + " (" + decl.where + ") must be " + std::to_string(decl.width) + "x" +
                    std::to_string(decl.height));
}

[[noreturn]] void bad_pixel(const PictureDecl &decl, const Xpm &xpm, int i, const std::string &why)
{
    // i is a row-major index: 35 in a picture 32 wide is pixel (3, 1).
    throw Error(xpm.path + ": pixel (" + std::to_string(i % xpm.width) + ", " + std::to_string(i / xpm.width) + ") " +
                why + " (" + decl.name + ", " + decl.where + ")");
}

/* Palette indices of a picture that must use only `palette`, None nowhere. */
std::vector<uint8_t> indices_in(const PictureDecl &decl, const Xpm &xpm, const std::vector<uint32_t> &palette,
                                const char *paletteName)
{
    std::vector<uint8_t> out(xpm.pixels.size());
    for (size_t i = 0; i < xpm.pixels.size(); ++i) {
        // Must come before the palette lookup: a None pixel carries the colour 0 and would
        // otherwise pass as black.
        if (xpm.transparent[i]) bad_pixel(decl, xpm, static_cast<int>(i), "is None, but a bitmap has no transparency");
        int k = palette_index(palette, xpm.pixels[i]);
        if (k < 0)
            bad_pixel(decl, xpm, static_cast<int>(i),
                      "is " + hex_colour(xpm.pixels[i]) + ", which is not one of the " + paletteName);
        out[i] = static_cast<uint8_t>(k);
    }
    return out;
}

} // namespace

Xpm read_xpm(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open the picture");
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    // A cheap test that the mark occurs somewhere in the text; the real checks are on the strings
    // below.
    if (text.find("XPM") == std::string::npos) throw Error(path + ": not an XPM file (no /* XPM */ mark)");
    std::vector<std::string> s = xpm_strings(text, path);
    if (s.empty()) throw Error(path + ": no picture in the file");

    Xpm xpm;
    xpm.path = path;
    int ncolours = 0, cpp = 0;
    {
        std::istringstream values(s[0]);
        // Only the first four numbers are read, so a hotspot after them is ignored; a cursor's
        // hotspot comes from its declaration.
        if (!(values >> xpm.width >> xpm.height >> ncolours >> cpp))
            throw Error(path + ": the first line must give width, height, colours and 1");
    }
    if (cpp != 1) throw Error(path + ": only one character per pixel is supported, not " + std::to_string(cpp));
    // These limits come before the sum and the product below, so neither the string count nor the
    // pixel count can overflow.
    if (xpm.width < 1 || xpm.height < 1 || xpm.width > 4096 || xpm.height > 4096)
        throw Error(path + ": impossible size " + std::to_string(xpm.width) + "x" + std::to_string(xpm.height));
    if (ncolours < 1 || ncolours > 256)
        throw Error(path + ": impossible number of colours " + std::to_string(ncolours));
    // The count must match exactly, so extra strings are refused as well as missing ones. A 32 x
    // 32 picture with 3 colours has 1 + 3 + 32 = 36 strings.
    if (s.size() != static_cast<size_t>(1 + ncolours + xpm.height))
        throw Error(path + ": expected " + std::to_string(ncolours) + " colour lines and " +
                    std::to_string(xpm.height) + " rows, found " + std::to_string(s.size() - 1) + " lines");

    struct Colour {
        uint32_t rgb = 0;
        bool none = false;
    };
    std::map<char, Colour> colours;
    for (int k = 0; k < ncolours; ++k) {
        const std::string &line = s[1 + static_cast<size_t>(k)];
        std::string where = path + ": colour line " + std::to_string(k + 1);
        if (line.size() < 2) throw Error(where + " is too short");
        // Taken by position and not from the stream, because the key may be a space, which >>
        // would skip.
        char key = line[0];
        std::istringstream rest(line.substr(1));
        std::string c, value;
        // The colour must follow directly as "c" and a value; a line that starts with another kind
        // of entry is refused, and text after the value is ignored.
        if (!(rest >> c >> value) || c != "c") throw Error(where + " must read \"X c #RRGGBB\" or \"X c None\"");
        Colour col;
        if (value == "None" || value == "none") {
            col.none = true;
        } else if (value.size() == 7 && value[0] == '#' && std::all_of(value.begin() + 1, value.end(), [](char ch) {
                       return std::isxdigit(static_cast<unsigned char>(ch));
                   })) {
            // The test above leaves exactly six hexadecimal digits, so stoul cannot throw and the
            // result is at most 0xFFFFFF.
            col.rgb = static_cast<uint32_t>(std::stoul(value.substr(1), nullptr, 16));
        } else {
            throw Error(where + ": colour " + value + " is neither #RRGGBB nor None");
        }
        // emplace keeps the first entry and reports the clash, where operator[] would silently let
        // the later colour win.
        if (!colours.emplace(key, col).second)
            throw Error(where + ": the character '" + std::string(1, key) + "' is defined twice");
    }

    xpm.pixels.resize(static_cast<size_t>(xpm.width) * static_cast<size_t>(xpm.height));
    xpm.transparent.resize(xpm.pixels.size());
    for (int y = 0; y < xpm.height; ++y) {
        // Row strings come after the header and the colour lines: with 3 colours, row 0 is s[4].
        const std::string &row = s[1 + static_cast<size_t>(ncolours) + static_cast<size_t>(y)];
        if (row.size() != static_cast<size_t>(xpm.width))
            throw Error(path + ": row " + std::to_string(y) + " has " + std::to_string(row.size()) + " pixels, not " +
                        std::to_string(xpm.width));
        for (int x = 0; x < xpm.width; ++x) {
            auto it = colours.find(row[static_cast<size_t>(x)]);
            if (it == colours.end())
                throw Error(path + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") uses the undefined character '" + std::string(1, row[static_cast<size_t>(x)]) + "'");
            size_t i = static_cast<size_t>(y) * static_cast<size_t>(xpm.width) + static_cast<size_t>(x);
            // None keeps rgb at 0, the same as black, so users of an Xpm must look at transparent
            // before they trust the colour.
            xpm.pixels[i] = it->second.rgb;
            xpm.transparent[i] = it->second.none ? 1 : 0;
        }
    }
    return xpm;
}

plat::res::Bitmap make_bitmap(const PictureDecl &decl, const Xpm &xpm)
{
    check_size(decl, xpm);
    plat::res::Bitmap b;
    b.name = decl.name;
    b.width = xpm.width;
    b.height = xpm.height;
    // Every depth other than 2 takes the 16-colour branch.
    if (decl.colours == 2) {
        b.bitsPerPixel = 1;
        b.palette = kPalette2;
        b.indices = indices_in(decl, xpm, kPalette2, "2 colours of a monochrome bitmap (black, white)");
    } else {
        b.bitsPerPixel = 4;
        b.palette = kPalette16;
        b.indices = indices_in(decl, xpm, kPalette16, "16 colours of the standard palette");
    }
    return b;
}

plat::res::Cursor make_cursor(const PictureDecl &decl, const Xpm &xpm)
{
    check_size(decl, xpm);
    plat::res::Cursor c;
    c.name = decl.name;
    c.hotX = decl.hotX;
    c.hotY = decl.hotY;
    // The loop is fixed at 32 x 32, while check_size only matches the picture to its declaration,
    // so the declaration itself must say 32 x 32.
    for (int i = 0; i < 32 * 32; ++i) {
        size_t byte = static_cast<size_t>(i / 8);
        // The leftmost pixel is the highest bit. Pixel 35 is bit 0x10 of byte 4; a row of 32
        // pixels fills 4 whole bytes, so no padding is needed.
        uint8_t bit = static_cast<uint8_t>(0x80 >> (i % 8));
        // None sets the AND bit, which keeps the screen; white sets the XOR bit; black sets
        // neither. Bits are only added, so this counts on a new Cursor having both masks clear.
        if (xpm.transparent[static_cast<size_t>(i)]) {
            c.andMask[byte] |= bit;
        } else if (xpm.pixels[static_cast<size_t>(i)] == 0xFFFFFF) {
            c.xorMask[byte] |= bit;
        } else if (xpm.pixels[static_cast<size_t>(i)] != 0x000000) {
            bad_pixel(decl, xpm, i,
                      "is " + hex_colour(xpm.pixels[static_cast<size_t>(i)]) +
                          ", but a cursor is black, white and None only");
        }
    }
    return c;
}

plat::res::Icon make_icon(const PictureDecl &decl, const Xpm &xpm)
{
    check_size(decl, xpm);
    plat::res::Icon icon;
    icon.name = decl.name;
    icon.width = xpm.width;
    icon.height = xpm.height;
    icon.palette = kPalette16;
    // resize fills with 0, which is the index that the transparent pixels skipped below end up
    // with.
    icon.indices.resize(xpm.pixels.size());
    icon.transparent = xpm.transparent;
    for (size_t i = 0; i < xpm.pixels.size(); ++i) {
        if (xpm.transparent[i]) continue; /* index 0: black under an AND bit of 1, as the platform stores it */
        int k = palette_index(kPalette16, xpm.pixels[i]);
        if (k < 0)
            bad_pixel(decl, xpm, static_cast<int>(i),
                      "is " + hex_colour(xpm.pixels[i]) +
                          ", which is neither None nor one of the 16 colours of the standard palette");
        icon.indices[i] = static_cast<uint8_t>(k);
    }
    return icon;
}

std::vector<uint8_t> dib_file(const plat::res::Bitmap &bitmap)
{
    const uint32_t bits = static_cast<uint32_t>(bitmap.bitsPerPixel);
    const uint32_t colours = 1u << bits;
    const uint32_t w = static_cast<uint32_t>(bitmap.width), h = static_cast<uint32_t>(bitmap.height);
    // Rows are rounded up to whole 32-bit units: 10 pixels at 4 bits are 40 bits, (40 + 31) / 32 =
    // 2 units, 8 bytes.
    const uint32_t stride = ((w * bits + 31) / 32) * 4;
    // File header, information header and colour table: 14 + 40 + 4 * 16 = 118 for 16 colours, 62
    // for 2.
    const uint32_t bitsOffset = 14 + 40 + 4 * colours;
    const uint32_t imageSize = stride * h;
    std::vector<uint8_t> out;
    out.reserve(bitsOffset + imageSize);
    // Writes the low byte first, as the format wants, whatever the byte order of the build
    // machine.
    auto u16 = [&out](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&u16](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    /* File header. */
    out.push_back('B');
    out.push_back('M');
    u32(bitsOffset + imageSize);
    u32(0);
    u32(bitsOffset);
    /* Information header. */
    u32(40);
    u32(w);
    u32(h); /* positive: rows bottom-up */
    u16(1);
    u16(bits);
    u32(BI_RGB);
    u32(imageSize);
    u32(3780); /* 96 dpi in pixels per metre */
    u32(3780);
    u32(colours);
    u32(0);
    /* Colour table: blue, green, red, reserved. */
    for (uint32_t k = 0; k < colours; ++k) {
        // The table must have all the entries the header announces, so a shorter palette is filled
        // up with black.
        uint32_t c = k < bitmap.palette.size() ? bitmap.palette[k] : 0;
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(0);
    }
    /* Rows, bottom-up, each padded to a multiple of 4 bytes. */
    const uint32_t perByte = 8 / bits;
    // The test compares before it decrements, so the body sees h - 1 down to 0 and the unsigned
    // counter ends the loop without a wrapped value being used.
    for (uint32_t row = h; row-- > 0;) {
        std::vector<uint8_t> line(stride, 0);
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v = bitmap.indices[row * w + x];
            // The leftmost pixel goes into the high bits: at 4 bits, x = 0 shifts by 4 and x = 1
            // by 0; at 1 bit, x = 9 is bit 6 of byte 1. Each index must fit in its bits, or it
            // would spill into the neighbouring pixel.
            uint32_t shift = 8 - bits * (x % perByte + 1);
            line[x / perByte] |= static_cast<uint8_t>(v << shift);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

void load_pictures(Script &script, const std::string &baseDir)
{
    for (const PictureDecl &decl : script.pictures) {
        std::string path = decl.source;
        if (!path.empty() && path[0] != '/' && !baseDir.empty()) path = baseDir + "/" + path;
        Xpm xpm = read_xpm(path);
        switch (decl.kind) {
        case PictureKind::Bitmap: script.table.bitmaps.push_back(make_bitmap(decl, xpm)); break;
        case PictureKind::Cursor: script.table.cursors.push_back(make_cursor(decl, xpm)); break;
        case PictureKind::Icon: script.table.icons.push_back(make_icon(decl, xpm)); break;
        case PictureKind::PictureFile: {
            // A copy, because decl is const and make_bitmap picks the depth from colours; these
            // files are written with 16.
            PictureDecl d = decl;
            d.colours = 16;
            PictureFile f;
            f.fileName = decl.name;
            // The size test below encodes the whole file just to measure it. At 320 pixels wide a
            // row is 160 bytes, so 408 rows make 65398 bytes and pass, while 409 make 65558 and
            // fail.
            f.bitmap = make_bitmap(d, xpm);
            /* The About box takes only the low 16 bits of the file's size. */
            if (dib_file(f.bitmap).size() >= 0x10000)
                throw Error(xpm.path + ": as a bitmap file " + decl.name +
                            " would reach 64 KB, more than the About box reads");
            script.pictureFiles.push_back(std::move(f));
            break;
        }
        }
    }
}

} // namespace rc

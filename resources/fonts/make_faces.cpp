/*
 * DESCRIPTION: Converts the outline sans of fonts-liberation2 (SIL Open Font
 * License 1.1) once into the program's two bitmap faces, as BDF files covering
 * Windows-1252 from 0x20 to 0xFF:
 *   gemlift-system.bdf  the system font, a heavy sans in an 8 x 16 cell
 *                       (ascent 13), like the bold system face of Windows 3.1;
 *   gemlift-sans8.bdf   the 8-point dialog face ("Helv" and "MS Sans Serif")
 *                       in a 6 x 13 cell (ascent 10).
 * The BDF files are the source from then on and may be edited by hand; this
 * program is kept to show where they came from, not run by the build.
 *
 *   apt-get install fonts-liberation2 libfreetype-dev
 *   g++ -std=c++20 -O2 -o /tmp/make_faces resources/fonts/make_faces.cpp \
 *       $(pkg-config --cflags --libs freetype2)
 *   /tmp/make_faces /usr/share/fonts/truetype/liberation2 resources/fonts
 *
 * Glyphs are rendered monochrome with the TrueType interpreter fixed at version
 * 40, so the same pixels come out on every machine. The licence's reserved
 * names are not used: the faces are called "Gemlift System" and "Gemlift Sans".
 * Bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) and DEL
 * show the face's box, as the platform's bitmap faces did.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

/* The characters 0x80 to 0x9F of Windows-1252; 0 where the code page has none. */
constexpr unsigned kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

unsigned unicode_of(int byte)
{
    if (byte == 0x7F) return 0;
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return unsigned(byte);
}

struct FaceDef {
    const char *outFile;
    const char *family;
    const char *weight; /* "Bold" or "Medium" */
    const char *ttf;
    int pixelSize;
    int height, ascent;
};

constexpr FaceDef kFaces[] = {
    {"gemlift-system.bdf", "Gemlift System", "Bold", "LiberationSans-Bold.ttf", 13, 16, 13},
    {"gemlift-sans8.bdf", "Gemlift Sans", "Medium", "LiberationSans-Regular.ttf", 11, 13, 10},
};

/* One glyph in cell terms: rows of 0/1 from the top of its box. */
struct Glyph {
    int advance = 0;
    int left = 0, bottom = 0; /* box offset from the pen position on the baseline */
    int width = 0, rows = 0;
    std::vector<std::vector<int>> bits;
};

/* Crops empty rows and columns off a glyph's box. */
void crop(Glyph &g)
{
    auto rowEmpty = [&](int r) { return std::all_of(g.bits[r].begin(), g.bits[r].end(), [](int b) { return !b; }); };
    auto colEmpty = [&](int c) {
        for (int r = 0; r < g.rows; ++r)
            if (g.bits[r][c]) return false;
        return true;
    };
    while (g.rows > 0 && rowEmpty(0)) {
        g.bits.erase(g.bits.begin());
        --g.rows;
    }
    while (g.rows > 0 && rowEmpty(g.rows - 1)) {
        g.bits.pop_back();
        --g.rows;
        ++g.bottom;
    }
    if (g.rows == 0) {
        g.width = g.left = g.bottom = 0;
        g.bits.clear();
        return;
    }
    while (g.width > 0 && colEmpty(0)) {
        for (auto &r : g.bits) r.erase(r.begin());
        --g.width;
        ++g.left;
    }
    while (g.width > 0 && colEmpty(g.width - 1)) {
        for (auto &r : g.bits) r.pop_back();
        --g.width;
    }
}

/* The box shown for a byte without a character: a hollow rectangle of the
   capitals' height. */
Glyph box_glyph(const FaceDef &f)
{
    Glyph g;
    g.advance = f.height == 16 ? 8 : 6;
    g.left = 1;
    g.bottom = 0;
    g.width = g.advance - 2;
    g.rows = f.height == 16 ? 10 : 8;
    g.bits.assign(size_t(g.rows), std::vector<int>(size_t(g.width), 0));
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c)
            if (r == 0 || r == g.rows - 1 || c == 0 || c == g.width - 1) g.bits[r][c] = 1;
    return g;
}

Glyph render(FT_Face face, const FaceDef &f, int byte, unsigned code)
{
    if (code == 0) return box_glyph(f);
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        std::fprintf(stderr, "make_faces: %s has no glyph for 0x%02X (U+%04X)\n", f.ttf, byte, code);
        return box_glyph(f);
    }
    FT_GlyphSlot slot = face->glyph;
    Glyph g;
    g.advance = int((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.width = int(slot->bitmap.width);
    g.rows = int(slot->bitmap.rows);
    g.bottom = slot->bitmap_top - g.rows;
    const FT_Bitmap &bm = slot->bitmap;
    g.bits.assign(size_t(g.rows), std::vector<int>(size_t(g.width), 0));
    for (int r = 0; r < g.rows; ++r) {
        const unsigned char *src = bm.buffer + ptrdiff_t(r) * bm.pitch;
        for (int c = 0; c < g.width; ++c)
            g.bits[r][c] = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[c >> 3] >> (7 - (c & 7))) & 1 : src[c] >= 128;
    }
    crop(g);
    /* A bitmap face has no overhang: ink stays inside the cell, the advance wide
       and the face's height tall. */
    if (g.width > 0) {
        if (g.left < 0) g.left = 0;
        if (g.left + g.width > g.advance) g.left = std::max(0, g.advance - g.width);
        if (g.width > g.advance) g.advance = g.width;
        int top = g.bottom + g.rows, descent = f.height - f.ascent;
        if (top > f.ascent) g.bottom -= top - f.ascent;
        if (g.bottom < -descent) {
            std::fprintf(stderr, "make_faces: 0x%02X of %s is taller than the cell\n", byte, f.family);
            g.bottom = -descent;
        }
    }
    return g;
}

/* Glyphs drawn by hand where the rendering is poor at its size. The system
   font's digits, which the status bar's score shows, come out with strokes one
   pixel thin in their curves; these have the heavy two-pixel strokes of the
   platform's system font, six wide and ten tall on an advance of seven. The
   8-point digits come out six pixels wide with no gap between them ("00" runs
   together) and uneven; these are five wide, eight tall, on an advance of six. */
struct Drawn {
    const char *outFile;
    int byte;
    int advance, left, bottom;
    std::vector<const char *> rows;
};

const std::vector<Drawn> &drawn_glyphs()
{
    static const std::vector<Drawn> drawn = {
        {"gemlift-system.bdf",
         '0',
         7,
         0,
         0,
         {".####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."}},
        {"gemlift-system.bdf",
         '1',
         7,
         0,
         0,
         {"..##..", ".###..", "####..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "######"}},
        {"gemlift-system.bdf",
         '2',
         7,
         0,
         0,
         {".####.", "##..##", "....##", "....##", "...##.", "..##..", ".##...", "##....", "##....", "######"}},
        {"gemlift-system.bdf",
         '3',
         7,
         0,
         0,
         {".####.", "##..##", "....##", "....##", "..###.", "....##", "....##", "....##", "##..##", ".####."}},
        {"gemlift-system.bdf",
         '4',
         7,
         0,
         0,
         {"....##", "...###", "..####", ".##.##", "##..##", "######", "....##", "....##", "....##", "....##"}},
        {"gemlift-system.bdf",
         '5',
         7,
         0,
         0,
         {"######", "##....", "##....", "#####.", "....##", "....##", "....##", "....##", "##..##", ".####."}},
        {"gemlift-system.bdf",
         '6',
         7,
         0,
         0,
         {".####.", "##..##", "##....", "##....", "#####.", "##..##", "##..##", "##..##", "##..##", ".####."}},
        {"gemlift-system.bdf",
         '7',
         7,
         0,
         0,
         {"######", "....##", "....##", "...##.", "...##.", "..##..", "..##..", "..##..", "..##..", "..##.."}},
        {"gemlift-system.bdf",
         '8',
         7,
         0,
         0,
         {".####.", "##..##", "##..##", "##..##", ".####.", "##..##", "##..##", "##..##", "##..##", ".####."}},
        {"gemlift-system.bdf",
         '9',
         7,
         0,
         0,
         {".####.", "##..##", "##..##", "##..##", "##..##", ".#####", "....##", "....##", "##..##", ".####."}},
        {"gemlift-sans8.bdf", '0', 6, 0, 0, {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {"gemlift-sans8.bdf", '1', 6, 0, 0, {"...#.", "..##.", ".#.#.", "...#.", "...#.", "...#.", "...#.", "...#."}},
        {"gemlift-sans8.bdf", '2', 6, 0, 0, {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
        {"gemlift-sans8.bdf", '3', 6, 0, 0, {".###.", "#...#", "....#", "..##.", "....#", "....#", "#...#", ".###."}},
        {"gemlift-sans8.bdf", '4', 6, 0, 0, {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.", "...#."}},
        {"gemlift-sans8.bdf", '5', 6, 0, 0, {"#####", "#....", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {"gemlift-sans8.bdf", '6', 6, 0, 0, {".###.", "#...#", "#....", "####.", "#...#", "#...#", "#...#", ".###."}},
        {"gemlift-sans8.bdf", '7', 6, 0, 0, {"#####", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#..."}},
        {"gemlift-sans8.bdf", '8', 6, 0, 0, {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", "#...#", ".###."}},
        {"gemlift-sans8.bdf", '9', 6, 0, 0, {".###.", "#...#", "#...#", "#...#", ".####", "....#", "#...#", ".###."}},
    };
    return drawn;
}

void apply_drawn(const FaceDef &f, int byte, Glyph &g)
{
    for (const Drawn &d : drawn_glyphs()) {
        if (d.byte != byte || std::string(d.outFile) != f.outFile) continue;
        g = Glyph{};
        g.advance = d.advance;
        g.left = d.left;
        g.bottom = d.bottom;
        g.rows = int(d.rows.size());
        g.width = int(std::string(d.rows[0]).size());
        for (const char *row : d.rows) {
            std::vector<int> bits;
            for (const char *p = row; *p; ++p) bits.push_back(*p == '#');
            g.bits.push_back(bits);
        }
        crop(g);
    }
}

std::string glyph_name(int byte, unsigned code)
{
    char buf[32];
    if (code == 0) std::snprintf(buf, sizeof buf, "box%02X", byte);
    else
        std::snprintf(buf, sizeof buf, "uni%04X", code);
    return buf;
}

bool write_face(const std::string &ttfDir, const std::string &outDir, FT_Library lib, const FaceDef &f)
{
    FT_Face face = nullptr;
    std::string path = ttfDir + "/" + f.ttf;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "make_faces: cannot read %s\n", path.c_str());
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(f.pixelSize));
    std::vector<Glyph> glyphs;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        glyphs.push_back(render(face, f, byte, unicode_of(byte)));
        apply_drawn(f, byte, glyphs.back());
    }
    FT_Done_Face(face);

    int descent = f.height - f.ascent, maxAdvance = 0;
    for (const Glyph &g : glyphs) maxAdvance = std::max(maxAdvance, g.advance);
    std::ofstream out(outDir + "/" + f.outFile, std::ios::binary);
    out << "STARTFONT 2.1\n";
    out << "COMMENT Converted from Liberation Sans 2 (" << f.ttf << ", " << f.pixelSize
        << " pixels) by make_faces.cpp;\n";
    out << "COMMENT licensed under the SIL Open Font License 1.1: see OFL.txt beside this file.\n";
    out << "FONT -Gemlift-" << f.family << "-" << f.weight << "-R-Normal--" << f.height << "-" << f.height * 10
        << "-72-72-P-" << maxAdvance * 10 << "-microsoft-cp1252\n";
    out << "SIZE " << f.height << " 72 72\n";
    out << "FONTBOUNDINGBOX " << maxAdvance << " " << f.height << " 0 " << -descent << "\n";
    out << "STARTPROPERTIES 8\n";
    out << "FAMILY_NAME \"" << f.family << "\"\n";
    out << "WEIGHT_NAME \"" << f.weight << "\"\n";
    out << "PIXEL_SIZE " << f.height << "\n";
    out << "FONT_ASCENT " << f.ascent << "\n";
    out << "FONT_DESCENT " << descent << "\n";
    out << "CHARSET_REGISTRY \"microsoft\"\n";
    out << "CHARSET_ENCODING \"cp1252\"\n";
    out << "COPYRIGHT \"Copyright (c) 2012 Red Hat, Inc.; digitized data (c) 2010 Google Corporation\"\n";
    out << "ENDPROPERTIES\n";
    out << "CHARS " << glyphs.size() << "\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph &g = glyphs[i];
        int byte = 0x20 + int(i);
        out << "STARTCHAR " << glyph_name(byte, unicode_of(byte)) << "\n";
        out << "ENCODING " << byte << "\n";
        out << "SWIDTH " << (g.advance * 1000 + f.height / 2) / f.height << " 0\n";
        out << "DWIDTH " << g.advance << " 0\n";
        out << "BBX " << g.width << " " << g.rows << " " << g.left << " " << g.bottom << "\n";
        out << "BITMAP\n";
        for (const auto &row : g.bits) {
            int bytes = (g.width + 7) / 8;
            for (int b = 0; b < bytes; ++b) {
                int v = 0;
                for (int k = 0; k < 8; ++k) {
                    int c = b * 8 + k;
                    if (c < g.width && row[size_t(c)]) v |= 0x80 >> k;
                }
                static const char digits[] = "0123456789ABCDEF";
                out << digits[(v >> 4) & 15] << digits[v & 15];
            }
            out << "\n";
        }
        out << "ENDCHAR\n";
    }
    out << "ENDFONT\n";
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_faces TTF-FOLDER OUT-FOLDER\n");
        return 2;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return 1;
    FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
    FT_Property_Set(lib, "truetype", "interpreter-version", &interpreter);
    bool ok = true;
    for (const FaceDef &f : kFaces) ok = write_face(argv[1], argv[2], lib, f) && ok;
    FT_Done_FreeType(lib);
    return ok ? 0 : 1;
}

/*
 * DESCRIPTION: Text of the layer (internal/paint.h): the three faces the program
 * and the dialog manager name, rendered with FreeType in monochrome so the pixels
 * are the same on every machine, with fixed cell metrics and dialog base units;
 * measuring, drawing, mnemonic ("&") text and word wrapping. Text is a byte string
 * in the platform's Western code page (Windows-1252), one byte a character.
 */
#include "../internal/paint.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::paint {

/* ------------------------------------------------------------------------ */
/* Types and Structures Definition                                          */
/* ------------------------------------------------------------------------ */

namespace {

/* A chosen approximation: Liberation Sans (metric twin of Arial/Helvetica, Debian
   package fonts-liberation) at pixel sizes that give the Windows 3.1 look and fit
   the program's layouts; the system font's bold 13-pixel face keeps "Aquamarine"
   under 80 pixels and a seven-digit score under 60. Cell height, ascent and base
   units are fixed here, not taken from the face, so layouts never depend on it. */
struct FaceSpec {
    const char *file;          /* the preferred face */
    const char *fallbackFile;  /* DejaVu (fonts-dejavu-core), if the first is missing */
    int pixelSize;
    int fallbackPixelSize;
    int height;                /* cell height */
    int ascent;                /* baseline below the cell's top */
    int baseX, baseY;          /* dialog base units */
};

constexpr FaceSpec kSpecs[] = {
    /* System */     {"LiberationSans-Bold.ttf", "DejaVuSans-Bold.ttf", 13, 11, 16, 13, 8, 16},
    /* Helv8 */      {"LiberationSans-Regular.ttf", "DejaVuSans.ttf", 11, 10, 13, 10, 6, 13},
    /* SansSerif8 */ {"LiberationSans-Regular.ttf", "DejaVuSans.ttf", 11, 10, 13, 10, 6, 13},
};

const FaceSpec &spec_of(Font f) { return kSpecs[static_cast<int>(f)]; }

/* One rendered character: a mask of set pixels, placed relative to the pen
   position on the baseline. */
struct Glyph {
    int advance = 0;
    int left = 0;   /* from the pen position to the mask's first column */
    int top = 0;    /* from the baseline up to the mask's first row */
    int width = 0, rows = 0;
    std::vector<uint8_t> mask; /* width * rows, 1 where the glyph is set */
};

struct LibraryDeleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

/* The characters 0x80 to 0x9F of Windows-1252; 0 where the code page has none. */
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

uint32_t unicode_of(unsigned char c)
{
    if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
    return c;
}

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

std::vector<std::filesystem::path> font_directories()
{
    std::vector<std::filesystem::path> dirs;
    /* Copies installed beside the program come first, then the source tree's, then
       the system's packages. */
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) dirs.push_back(exe.parent_path() / "fonts");
#ifdef GEMLIFT_SOURCE_DIR
    dirs.push_back(std::filesystem::path(GEMLIFT_SOURCE_DIR) / "resources" / "fonts");
#endif
    dirs.emplace_back("/usr/share/fonts/truetype/liberation");
    dirs.emplace_back("/usr/share/fonts/truetype/liberation2");
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    return dirs;
}

std::optional<std::filesystem::path> find_font_file(const char *name)
{
    for (const auto &dir : font_directories()) {
        std::error_code ec;
        auto path = dir / name;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return std::nullopt;
}

class FontSet {
public:
    static FontSet &instance()
    {
        static FontSet set;
        return set;
    }

    /* The glyph of a byte of text; nullptr for a control character, which is not
       drawn and takes no room. */
    const Glyph *glyph(Font f, unsigned char c)
    {
        if (c < 0x20 || c == 0x7F) return nullptr;
        auto &slot = faces_[slotOf_[static_cast<int>(f)]].glyphs[c];
        if (!slot) slot = render(f, c);
        return &*slot;
    }

private:
    struct LoadedFace {
        std::unique_ptr<FT_FaceRec_, FaceDeleter> face;
        std::array<std::optional<Glyph>, 256> glyphs;
    };

    FontSet()
    {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            std::fprintf(stderr, "gemlift: FreeType could not start; text will not show\n");
            return;
        }
        library_.reset(lib);
        /* The hinter decides the monochrome pixels; fix its version so that no
           setting of the machine's (FREETYPE_PROPERTIES) changes them. */
        FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
        FT_Property_Set(lib, "truetype", "interpreter-version", &interpreter);
        for (int i = 0; i < 3; ++i) {
            /* Faces of the same file and size (the two 8-point dialog faces) share
               one FreeType face and one glyph cache: a face holds its tables and
               hinting state, some tens of kilobytes each. */
            slotOf_[i] = i;
            for (int j = 0; j < i; ++j)
                if (std::string_view(kSpecs[j].file) == kSpecs[i].file && kSpecs[j].pixelSize == kSpecs[i].pixelSize &&
                    std::string_view(kSpecs[j].fallbackFile) == kSpecs[i].fallbackFile &&
                    kSpecs[j].fallbackPixelSize == kSpecs[i].fallbackPixelSize) {
                    slotOf_[i] = slotOf_[j];
                    break;
                }
            if (slotOf_[i] == i) open_face(i);
        }
    }

    void open_face(int i)
    {
        const FaceSpec &s = kSpecs[i];
        int size = s.pixelSize;
        auto path = find_font_file(s.file);
        if (!path) {
            path = find_font_file(s.fallbackFile);
            size = s.fallbackPixelSize;
        }
        if (!path) {
            std::fprintf(stderr, "gemlift: font %s not found (install fonts-liberation); text will not show\n", s.file);
            return;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library_.get(), path->c_str(), 0, &face) != 0) {
            std::fprintf(stderr, "gemlift: cannot read font %s\n", path->c_str());
            return;
        }
        faces_[i].face.reset(face);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    }

    Glyph render(Font f, unsigned char c)
    {
        Glyph g;
        FT_Face face = faces_[slotOf_[static_cast<int>(f)]].face.get();
        if (face == nullptr) {
            /* No face: keep the layout's measures, draw nothing. */
            g.advance = spec_of(f).baseX;
            return g;
        }
        FT_UInt index = FT_Get_Char_Index(face, unicode_of(c));
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            g.advance = spec_of(f).baseX;
            return g;
        }
        FT_GlyphSlot slot = face->glyph;
        g.advance = int((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(slot->bitmap.width);
        g.rows = int(slot->bitmap.rows);
        g.mask.assign(size_t(g.width) * size_t(g.rows), 0);
        const FT_Bitmap &bm = slot->bitmap;
        for (int r = 0; r < g.rows; ++r) {
            const unsigned char *src = bm.buffer + ptrdiff_t(r) * bm.pitch;
            for (int col = 0; col < g.width; ++col) {
                bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[col >> 3] & (0x80 >> (col & 7))) != 0
                                                              : src[col] >= 128;
                g.mask[size_t(r) * size_t(g.width) + size_t(col)] = on ? 1 : 0;
            }
        }
        return g;
    }

    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library_;
    std::array<LoadedFace, 3> faces_;
    std::array<int, 3> slotOf_{0, 1, 2}; /* the entry of faces_ each Font uses */
};

int char_width(Font f, unsigned char c)
{
    const Glyph *g = FontSet::instance().glyph(f, c);
    return g ? g->advance : 0;
}

void draw_glyph(const Target &t, int penX, int baselineY, const Glyph &g, uint32_t fg, const RECT &clip)
{
    int x0 = penX + g.left + t.originX;
    int y0 = baselineY - g.top + t.originY;
    for (int r = 0; r < g.rows; ++r) {
        int sy = y0 + r;
        if (sy < clip.top || sy >= clip.bottom) continue;
        uint32_t *row = t.surface->row(sy);
        const uint8_t *m = g.mask.data() + size_t(r) * size_t(g.width);
        for (int col = 0; col < g.width; ++col) {
            int sx = x0 + col;
            if (m[col] && sx >= clip.left && sx < clip.right) row[sx] = fg;
        }
    }
}

/* A mnemonic text as shown: the ampersands taken out, and the indexes of the
   underlined characters in what remains (the first is the mnemonic). */
struct Shown {
    std::string text;
    std::vector<size_t> underlined;
};

Shown shown_of(std::string_view text)
{
    Shown s;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            s.text += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break; /* a lone "&" at the end shows nothing */
        if (text[i + 1] == '&') {
            s.text += '&';
            ++i;
            continue;
        }
        s.underlined.push_back(s.text.size());
    }
    return s;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

Font font_for(std::string_view faceName, int points)
{
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    /* Only the faces of the program's templates have faces of their own; any other
       name or size is drawn in the system font. */
    if (points > 0 && same(faceName, "Helv")) return Font::Helv8;
    if (points > 0 && same(faceName, "MS Sans Serif")) return Font::SansSerif8;
    return Font::System;
}

int font_height(Font f) { return spec_of(f).height; }
int font_ascent(Font f) { return spec_of(f).ascent; }
int base_unit_x(Font f) { return spec_of(f).baseX; }
int base_unit_y(Font f) { return spec_of(f).baseY; }

int text_width(Font f, std::string_view text)
{
    int w = 0;
    for (char c : text) w += char_width(f, static_cast<unsigned char>(c));
    return w;
}

int draw_text(const Target &t, int x, int y, Font f, std::string_view text, uint32_t fg, uint32_t bg)
{
    int width = text_width(f, text);
    if (t.surface == nullptr) return width;
    if (bg != kTransparent) fill_rect(t, RECT{x, y, x + width, y + font_height(f)}, bg);
    RECT clip = intersect(t.clip, RECT{0, 0, t.surface->width, t.surface->height});
    if (is_empty(clip)) return width;
    int pen = x;
    int baseline = y + font_ascent(f);
    for (char c : text) {
        const Glyph *g = FontSet::instance().glyph(f, static_cast<unsigned char>(c));
        if (g == nullptr) continue;
        draw_glyph(t, pen, baseline, *g, fg, clip);
        pen += g->advance;
    }
    return width;
}

int draw_mnemonic_text(const Target &t, int x, int y, Font f, std::string_view text, uint32_t fg, uint32_t bg)
{
    Shown s = shown_of(text);
    int width = draw_text(t, x, y, f, s.text, fg, bg);
    for (size_t index : s.underlined) {
        int ux = x + text_width(f, std::string_view(s.text).substr(0, index));
        int uw = char_width(f, static_cast<unsigned char>(s.text[index]));
        hline(t, ux, ux + uw, y + font_ascent(f) + 1, fg);
    }
    return width;
}

int mnemonic_text_width(Font f, std::string_view text) { return text_width(f, shown_of(text).text); }

char mnemonic_of(std::string_view text)
{
    Shown s = shown_of(text);
    if (s.underlined.empty()) return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(s.text[s.underlined.front()])));
}

std::vector<std::string> wrap_text(Font f, std::string_view text, int width)
{
    std::vector<std::string> lines;
    auto trimmed = [](std::string_view s) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return std::string(s);
    };
    auto wrap_paragraph = [&](std::string_view p) {
        if (p.empty()) {
            lines.emplace_back();
            return;
        }
        size_t start = 0;
        while (start < p.size()) {
            int w = 0;
            size_t i = start;
            size_t lastSpace = std::string_view::npos;
            while (i < p.size()) {
                int cw = char_width(f, static_cast<unsigned char>(p[i]));
                if (p[i] == ' ') lastSpace = i;
                /* Spaces may hang past the edge; a line always takes at least one
                   character, so a width narrower than any glyph still ends. */
                if (p[i] != ' ' && i > start && w + cw > width) break;
                w += cw;
                ++i;
            }
            if (i == p.size()) {
                lines.emplace_back(p.substr(start));
                return;
            }
            size_t end = i, next = i;
            if (lastSpace != std::string_view::npos && lastSpace > start) {
                end = lastSpace;
                next = lastSpace + 1;
            }
            while (next < p.size() && p[next] == ' ') ++next;
            lines.push_back(trimmed(p.substr(start, end - start)));
            start = next;
        }
    };
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size()) {
            wrap_paragraph(text.substr(start));
            break;
        }
        if (text[i] == '\n' || text[i] == '\r') {
            wrap_paragraph(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    return lines;
}

} // namespace plat::paint

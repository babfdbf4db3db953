/*
 * DESCRIPTION: Text of the layer (internal/paint.h): the three faces the program
 * and the dialog manager name, bitmap faces compiled into the program from
 * resources/fonts, with their cell metrics and dialog base units; measuring,
 * drawing, mnemonic ("&") text and word wrapping. Text is a byte string in the
 * platform's Western code page (Windows-1252), one byte a character.
 */
#include "platform/internal/paint.h"
#include "platform/internal/resource.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace plat::paint {

namespace {

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

/* The compiled-in face of a Font. The resource compiler has checked each: a glyph
   for every byte from 0x20 to 0xFF, inside a cell of the face's height. The
   faces are looked up by name once, and again only if the table's list of faces
   was changed (tests may add resources). */
const res::Face &face_of(Font f)
{
    static const char *const kNames[3] = {"SYSTEM", "HELV8", "SANSSERIF8"};
    static const res::Face *faces[3] = {};
    static const res::Face *seenData = nullptr;
    static size_t seenSize = 0;
    const std::vector<res::Face> &all = res::table().faces;
    if (all.data() != seenData || all.size() != seenSize) {
        for (int i = 0; i < 3; ++i) faces[i] = res::find_face(kNames[i]);
        seenData = all.data();
        seenSize = all.size();
    }
    const res::Face *face = faces[static_cast<int>(f)];
    if (face == nullptr) {
        /* Only a resource script without its FONT statements gets here. */
        std::fprintf(stderr, "gemlift: the program was built without its text faces\n");
        std::abort();
    }
    return *face;
}

/* The glyph of a byte of text; nullptr for a control character, which is not
   drawn and takes no room. */
const res::FaceGlyph *glyph_of(const res::Face &face, unsigned char c)
{
    size_t i = size_t(c) - size_t(res::Face::kFirstChar);
    if (c < res::Face::kFirstChar || i >= face.glyphs.size()) return nullptr;
    return &face.glyphs[i];
}

int char_width(Font f, unsigned char c)
{
    const res::FaceGlyph *g = glyph_of(face_of(f), c);
    return g ? g->advance : 0;
}

void draw_glyph(const Target &t, int penX, int baselineY, const res::Face &face, const res::FaceGlyph &g, uint32_t fg,
                const RECT &clip)
{
    int x0 = penX + g.left + t.originX;
    int y0 = baselineY - g.top + t.originY;
    size_t pitch = (size_t(g.width) + 7) / 8;
    for (int r = 0; r < g.rows; ++r) {
        int sy = y0 + r;
        if (sy < clip.top || sy >= clip.bottom) continue;
        uint32_t *row = t.surface->row(sy);
        const uint8_t *bits = face.bits.data() + g.offset + size_t(r) * pitch;
        for (int col = 0; col < g.width; ++col) {
            int sx = x0 + col;
            if ((bits[col >> 3] & (0x80 >> (col & 7))) && sx >= clip.left && sx < clip.right) row[sx] = fg;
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

std::string mnemonic_shown(std::string_view text) { return shown_of(text).text; }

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

int font_height(Font f) { return face_of(f).height; }
int font_ascent(Font f) { return face_of(f).ascent; }
int base_unit_x(Font f) { return face_of(f).baseX; }
int base_unit_y(Font f) { return face_of(f).baseY; }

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
    const res::Face &face = face_of(f);
    int pen = x;
    int baseline = y + face.ascent;
    for (char c : text) {
        const res::FaceGlyph *g = glyph_of(face, static_cast<unsigned char>(c));
        if (g == nullptr) continue;
        draw_glyph(t, pen, baseline, face, *g, fg, clip);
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

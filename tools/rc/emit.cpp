/*
 * DESCRIPTION: Writes the compiled resources as C++: one source file that defines
 * plat::res::table() with the menus, accelerators, dialog templates, bitmaps,
 * cursors, icons and faces. Pixels go out as one character per pixel in string
 * literals, decoded once at start-up, so the file compiles in moments; the faces'
 * glyphs go out as tables, and faces with the same glyphs share them.
 */
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/rc/rc.h"

namespace rc {

namespace {

// Builds the text of a C++ source file in memory and, in a separate step, writes bytes to disk.
// emit_cpp appends to one stream in the order the result needs to compile: the palettes and the
// pixel decoder, then the arrays of pixels and glyphs, then build(), which refers to them by name,
// then table(). The names come from small helpers or running numbers used at both the definition
// and the use, so the two places must change together. A problem is reported by throwing Error.
std::string literal(const std::string &s)
{
    std::string out = "\"";
    // Read as unsigned so that bytes from 0x80 up reach the octal branch; as negative chars they
    // would pass for control characters and print wrongly.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            // The longest result is a backslash, three digits and the terminator, 5 bytes: 0xE9
            // gives \351.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c); /* octal: never swallows a following digit */
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Always eight digits and a u, so 0xFF8000 goes out as 0x00FF8000u and stays unsigned in the
// generated code.
std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08Xu", static_cast<unsigned>(v));
    return buf;
}

std::string byte_hex(uint8_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

/* A C identifier for a resource's pixel data. */
std::string ident(const std::string &prefix, const std::string &name)
{
    // The prefix keeps an icon's pixels and its mask apart although both carry the same name. A
    // name such as arrow-up becomes kBitmap_arrow_up.
    std::string out = prefix;
    for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

/* One character per pixel, one row per line of the literal. */
void pixel_literal(std::ostringstream &o, const std::string &id, const std::vector<uint8_t> &v, int width)
{
    static const char digits[] = "0123456789abcdef";
    o << "const char " << id << "[] =";
    // Adjacent literals join into one string, so 6 pixels at width 3 go out as two quoted lines.
    // The closing quote follows the last pixel of a row, so v must hold whole rows.
    for (size_t i = 0; i < v.size(); ++i) {
        if (i % static_cast<size_t>(width) == 0) o << "\n    \"";
        // One hex digit covers the indices 0 to 15; the mask keeps the lookup inside digits.
        o << digits[v[i] & 15];
        if ((i + 1) % static_cast<size_t>(width) == 0) o << '"';
    }
    o << ";\n";
}

// Writes a popup's items by calling itself one level deeper, which indents them by four more
// spaces. The caller writes the braces around the outermost list.
void menu_items(std::ostringstream &o, const std::vector<plat::res::MenuItem> &items, int depth)
{
    std::string pad(static_cast<size_t>(4 * depth), ' ');
    for (const plat::res::MenuItem &item : items) {
        /* Every member named: the compiler's -Wextra asks for all of them. */
        o << pad << "MenuItem{.text = " << literal(item.text) << ", .id = " << item.id
          << ", .separator = " << (item.separator ? "true" : "false") << ", .popup = {";
        // An item without a popup closes its empty list on the same line.
        if (item.popup.empty()) {
            o << "}},\n";
        } else {
            o << "\n";
            menu_items(o, item.popup, depth + 1);
            o << pad << "}},\n";
        }
    }
}

// Compares the colours themselves and returns the name under which emit_cpp has written that
// palette. A third palette would have to be added both here and there; until then a picture using
// it stops the run.
std::string palette_name(const std::vector<uint32_t> &palette)
{
    if (palette == kPalette16) return "kPalette16";
    if (palette == kPalette2) return "kPalette2";
    throw Error("internal error: a picture with an unknown palette");
}

} // namespace

std::string emit_cpp(const plat::res::Table &table, const std::string &scriptName)
{
    std::ostringstream o;
    o << "/*\n"
         " * DESCRIPTION: The program's resources: menus, accelerators, dialog templates,\n"
         " * bitmaps, cursors, icons and faces, compiled by gemlift-rc from "
      << scriptName
      << ".\n"
         " * Generated at build time: edit the script and its pictures, not this file.\n"
         " */\n"
         "#include <iterator>\n\n"
         "#include \"platform/internal/resource.h\"\n\n"
         "namespace plat::res {\n\nnamespace {\n\n";

    auto palette = [&o](const char *name, const std::vector<uint32_t> &p) {
        o << "const std::vector<uint32_t> " << name << " = {";
        for (size_t i = 0; i < p.size(); ++i) o << (i % 8 == 0 ? "\n    " : " ") << hex(p[i]) << ",";
        o << "\n};\n";
    };
    // These names must match the strings palette_name returns, and stand before build(), which
    // uses them.
    palette("kPalette16", kPalette16);
    palette("kPalette2", kPalette2);
    // The generated decoder undoes pixel_literal: '7' gives 7 and 'c' gives 99 - 97 + 10 = 12. The
    // count is passed in because the literal carries a closing zero that is not a pixel.
    o << "\n/* Pixels are written one character a pixel, '0' to '9' and 'a' to 'f' for the\n"
         "   palette index (or 0 and 1 for an icon's see-through mask). */\n"
         "std::vector<uint8_t> pixels(const char *text, size_t count) {\n"
         "    std::vector<uint8_t> out(count);\n"
         "    for (size_t i = 0; i < count; ++i)\n"
         "        out[i] = static_cast<uint8_t>(text[i] <= '9' ? text[i] - '0' : text[i] - 'a' + 10);\n"
         "    return out;\n"
         "}\n\n";

    for (const plat::res::Bitmap &b : table.bitmaps) pixel_literal(o, ident("kBitmap_", b.name), b.indices, b.width);
    for (const plat::res::Icon &icon : table.icons) {
        pixel_literal(o, ident("kIcon_", icon.name), icon.indices, icon.width);
        pixel_literal(o, ident("kIconMask_", icon.name), icon.transparent, icon.width);
    }

    /* The faces' glyph tables, once for each distinct set of glyphs. */
    std::vector<size_t> faceData(table.faces.size());
    std::vector<size_t> firstOf;
    for (size_t i = 0; i < table.faces.size(); ++i) {
        const plat::res::Face &f = table.faces[i];
        size_t k = 0;
        // Glyphs and bits must both agree, since a glyph's offset points into the bits of its own
        // set. Name and metrics may differ, because build() writes those for each face. A search
        // that ends at firstOf.size() has found nothing and gives the next free number.
        while (k < firstOf.size() &&
               !(table.faces[firstOf[k]].glyphs == f.glyphs && table.faces[firstOf[k]].bits == f.bits))
            ++k;
        faceData[i] = k;
        if (k < firstOf.size()) continue;
        firstOf.push_back(i);
        o << "\nconst FaceGlyph kFaceGlyphs" << k << "[] = {\n";
        for (size_t c = 0; c < f.glyphs.size(); ++c) {
            const plat::res::FaceGlyph &g = f.glyphs[c];
            // int() makes the members print as numbers; a stream would write a char-sized one as a
            // character.
            o << "    {" << int(g.advance) << ", " << int(g.left) << ", " << int(g.top) << ", " << int(g.width) << ", "
              << int(g.rows) << ", " << g.offset << "}, /* " << (plat::res::Face::kFirstChar + c) << " */\n";
        }
        o << "};\n";
        // C++ has no arrays of length zero, so none is written. The face entry in build() makes
        // the same test and leaves its bits empty.
        if (f.bits.empty()) continue; /* a face of blanks only */
        o << "const uint8_t kFaceBits" << k << "[] = {";
        for (size_t b = 0; b < f.bits.size(); ++b) o << (b % 16 == 0 ? "\n    " : " ") << byte_hex(f.bits[b]) << ",";
        o << "\n};\n";
    }

    o << "\nTable build() {\n    Table t;\n";

    o << "    t.menus = {\n";
    for (const plat::res::Menu &m : table.menus) {
        // Members named like this must appear in the order in which the struct declares them. If a
        // resource struct is reordered, the text written here must follow.
        o << "        Menu{.name = " << literal(m.name) << ", .items = {\n";
        menu_items(o, m.items, 3);
        o << "        }},\n";
    }
    o << "    };\n";

    o << "    t.accels = {\n";
    for (const plat::res::AccelTable &a : table.accels) {
        o << "        AccelTable{.name = " << literal(a.name) << ", .entries = {\n";
        // The flags are cast so that they go out as a number.
        for (const plat::res::Accel &e : a.entries)
            o << "            Accel{.key = " << e.key << ", .command = " << e.command
              << ", .flags = " << static_cast<int>(e.flags) << "},\n";
        o << "        }},\n";
    }
    o << "    };\n";

    o << "    t.dialogs = {\n";
    for (const plat::res::Dialog &d : table.dialogs) {
        o << "        Dialog{.name = " << literal(d.name) << ", .number = " << d.number << ", .x = " << d.x
          << ", .y = " << d.y << ", .cx = " << d.cx << ", .cy = " << d.cy
          << ",\n               .style = " << hex(d.style) << ", .caption = " << literal(d.caption)
          << ",\n               .fontName = " << literal(d.fontName) << ", .fontPoints = " << d.fontPoints
          << ", .controls = {\n";
        // The controls keep the order they have in the table.
        for (const plat::res::DialogControl &c : d.controls)
            o << "            DialogControl{.id = " << c.id << ", .className = " << literal(c.className)
              << ", .text = " << literal(c.text) << ",\n                          .x = " << c.x << ", .y = " << c.y
              << ", .cx = " << c.cx << ", .cy = " << c.cy << ", .style = " << hex(c.style) << "},\n";
        o << "        }},\n";
    }
    o << "    };\n";

    // The size passed to pixels() is the number of characters pixel_literal wrote for the same
    // bitmap, so both must use b.indices.
    for (const plat::res::Bitmap &b : table.bitmaps)
        o << "    t.bitmaps.push_back(Bitmap{.name = " << literal(b.name) << ", .width = " << b.width
          << ", .height = " << b.height << ", .bitsPerPixel = " << b.bitsPerPixel
          << ", .palette = " << palette_name(b.palette) << ",\n                               .indices = pixels("
          << ident("kBitmap_", b.name) << ", " << b.indices.size() << ")});\n";

    for (const plat::res::Cursor &c : table.cursors) {
        // The outer braces are for std::array, the inner for the array inside it. 128 bytes are 32
        // x 32 bits, and 16 bytes a line show four rows of the cursor.
        auto mask = [&o](const std::array<uint8_t, 128> &m) {
            o << "{{";
            for (size_t i = 0; i < m.size(); ++i) o << (i % 16 == 0 ? "\n        " : " ") << byte_hex(m[i]) << ",";
            o << "\n    }}";
        };
        o << "    t.cursors.push_back(Cursor{.name = " << literal(c.name) << ", .hotX = " << c.hotX
          << ", .hotY = " << c.hotY << ",\n    .andMask = ";
        mask(c.andMask);
        o << ",\n    .xorMask = ";
        mask(c.xorMask);
        o << "});\n";
    }

    // An icon decodes two literals, its colours and its mask, each with its own count.
    for (const plat::res::Icon &icon : table.icons)
        o << "    t.icons.push_back(Icon{.name = " << literal(icon.name) << ", .width = " << icon.width
          << ", .height = " << icon.height << ", .palette = " << palette_name(icon.palette)
          << ",\n                           .indices = pixels(" << ident("kIcon_", icon.name) << ", "
          << icon.indices.size() << "),\n                           .transparent = pixels("
          << ident("kIconMask_", icon.name) << ", " << icon.transparent.size() << ")});\n";

    // Each face gets its own name and metrics but copies its glyphs from the table faceData names,
    // so in the example above the third face reads kFaceGlyphs0.
    for (size_t i = 0; i < table.faces.size(); ++i) {
        const plat::res::Face &f = table.faces[i];
        o << "    t.faces.push_back(Face{.name = " << literal(f.name) << ", .height = " << f.height
          << ", .ascent = " << f.ascent << ", .baseX = " << f.baseX << ", .baseY = " << f.baseY
          << ",\n                           .glyphs = {std::begin(kFaceGlyphs" << faceData[i]
          << "), std::end(kFaceGlyphs" << faceData[i] << ")},\n                           .bits = {";
        if (!f.bits.empty())
            o << "std::begin(kFaceBits" << faceData[i] << "), std::end(kFaceBits" << faceData[i] << ")";
        o << "}});\n";
    }

    // The unnamed namespace closes before table(), which leaves that function as the one
    // definition other sources can link to.
    o << "    return t;\n}\n\n} // namespace\n\n"
         "/* Built on first use; mutable so that tests can add resources of their own. */\n"
         "Table &table() {\n"
         "    static Table t = build();\n"
         "    return t;\n"
         "}\n\n"
         "} // namespace plat::res\n";
    return o.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    // Binary mode keeps line ends as they are in bytes, and an existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Error(path + ": cannot write");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show only now. The check
    // therefore comes after it.
    out.close();
    if (!out) throw Error(path + ": writing failed");
}

} // namespace rc

/*
 * DESCRIPTION: The faces of the resource compiler: reads bitmap faces in the
 * Glyph Bitmap Distribution Format (BDF 2.1) and checks each against its FONT
 * statement and against what the layer's text drawing relies on: the code page
 * Windows-1252, a glyph for every byte from 0x20 to 0xFF, a cell as tall as the
 * face's vertical base unit, and every glyph's pixels inside its cell (no
 * overhang, nothing above the ascent or below the descent).
 */
#include <cctype>
#include <fstream>
#include <sstream>

#include "tools/rc/rc.h"

namespace rc {

namespace {

// Turns the text of one BDF file into a plat::res::Face, or throws Error at the first fault it
// meets. load_faces opens each declared file and hands its text to make_face, which builds a
// BdfReader for that single parse. The reader splits the text into lines once; next() then moves
// line_ forward and refills words_, and word(), number() and quoted() look at the line it last
// reached. read() handles the file level and passes each STARTCHAR block to glyph(), which calls
// rows() to append the pixels to the one face.bits that the glyphs share.
constexpr int kFirst = plat::res::Face::kFirstChar;
// One slot per byte from kFirst to 0xFF. Byte c lives at index c - kFirst, so with a first
// character of 0x20 there are 224 slots and 0x41 is in slot 33.
constexpr int kCount = 256 - kFirst;

// Good for one read() only: line_ moves forward and is never reset, so a second call would go on
// from where the first stopped.
class BdfReader {
public:
    BdfReader(const std::string &text, const std::string &path) : path_(path)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // The file is opened in binary mode, so lines ending in CR LF still carry the CR here.
            // Blank lines are kept, because the line numbers in messages are indexes into lines_.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
        }
    }

    plat::res::Face read(const FaceDecl &decl)
    {
        plat::res::Face face;
        face.name = decl.name;
        face.baseX = decl.baseX;
        face.baseY = decl.baseY;
        expect("STARTFONT");
        if (word(1) != "2.1") fail("only BDF version 2.1 is read, not " + word(1));
        // -1 means not given yet; number() accepts no negative value for these three, so the mark
        // cannot clash with a real one.
        int ascent = -1, descent = -1, chars = -1;
        std::string registry, encoding;
        bool seen[kCount] = {};
        // All slots exist before the first glyph is read, so glyphs may come in any order in the
        // file. Which slots were really filled is known only from seen.
        face.glyphs.assign(kCount, plat::res::FaceGlyph{});
        int glyphsRead = 0;
        while (next()) {
            const std::string key = word(0);
            if (key == "COMMENT" || key == "FONT" || key == "SIZE" || key == "FONTBOUNDINGBOX" ||
                key == "CONTENTVERSION" || key == "METRICSSET") {
                continue;
            } else if (key == "STARTPROPERTIES") {
                // Properties not named here are passed over, unlike unknown keywords outside this
                // block, which stop the build.
                while (true) {
                    if (!next()) fail("the properties are not closed with ENDPROPERTIES");
                    const std::string prop = word(0);
                    if (prop == "ENDPROPERTIES") break;
                    if (prop == "FONT_ASCENT") ascent = number(1, 0, 255, "FONT_ASCENT");
                    else if (prop == "FONT_DESCENT")
                        descent = number(1, 0, 255, "FONT_DESCENT");
                    else if (prop == "CHARSET_REGISTRY")
                        registry = quoted();
                    else if (prop == "CHARSET_ENCODING")
                        encoding = quoted();
                }
            } else if (key == "CHARS") {
                chars = number(1, 0, 65535, "CHARS");
            } else if (key == "STARTCHAR") {
                // glyph() measures each box against the ascent and descent, so both must be known
                // by now; a properties block after the glyphs would come too late.
                if (ascent < 0 || descent < 0) fail("FONT_ASCENT and FONT_DESCENT must come before the first glyph");
                if (ascent + descent != decl.baseY)
                    fail_file("the cell is " + std::to_string(ascent + descent) +
                              " pixels tall (FONT_ASCENT + FONT_DESCENT), but " + decl.where +
                              " gives the face a vertical base unit of " + std::to_string(decl.baseY));
                glyph(face, seen, ascent, descent);
                ++glyphsRead;
            } else if (key == "ENDFONT") {
                // CHARS is optional: without it chars is still -1 and the count goes unchecked.
                if (chars >= 0 && chars != glyphsRead)
                    fail("CHARS says " + std::to_string(chars) + " glyphs, but the file has " +
                         std::to_string(glyphsRead));
                if (registry != "microsoft" || encoding != "cp1252")
                    fail_file("the face is in the code page \"" + registry + "-" + encoding +
                              "\"; the program's text is Windows-1252 (CHARSET_REGISTRY \"microsoft\", "
                              "CHARSET_ENCODING \"cp1252\")");
                std::string missing;
                // Collects every gap before failing, so one run names them all. Passing this check
                // also means at least one glyph was read, and so that the ascent and descent were
                // set.
                for (int i = 0; i < kCount; ++i)
                    if (!seen[i]) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, " 0x%02X", kFirst + i);
                        missing += buf;
                    }
                if (!missing.empty())
                    fail_file("no glyph for" + missing + ": a face has one for every byte from 0x20 to 0xFF");
                face.height = ascent + descent;
                face.ascent = ascent;
                return face;
            } else {
                fail("unknown BDF keyword " + key);
            }
        }
        // Reached only when next() runs out of lines, as the one return is under ENDFONT. Anything
        // after ENDFONT is not read.
        fail_file("the file ends without ENDFONT");
    }

private:
    [[noreturn]] void fail(const std::string &message) const
    {
        // line_ counts from 0 and editors from 1. After next() has hit the end, line_ equals the
        // number of lines, so the message points just past the last one.
        throw Error(path_ + ":" + std::to_string(line_ + 1) + ": " + message);
    }
    // For faults that belong to the face as a whole, where the current line would mislead.
    [[noreturn]] void fail_file(const std::string &message) const { throw Error(path_ + ": " + message); }

    /* Steps to the next line that is not empty; false at the end. */
    bool next()
    {
        while (++line_ < static_cast<int>(lines_.size())) {
            std::istringstream in(lines_[static_cast<size_t>(line_)]);
            words_.clear();
            std::string w;
            while (in >> w) words_.push_back(w);
            if (!words_.empty()) return true;
        }
        return false;
    }
    void expect(const char *key)
    {
        if (!next() || word(0) != key) fail(std::string("expected ") + key);
    }
    // A missing word reads as an empty string, so callers need not count words first; number()
    // then reports it as not a number.
    std::string word(size_t i) const { return i < words_.size() ? words_[i] : std::string(); }

    int number(size_t i, int lo, int hi, const char *what) const
    {
        const std::string w = word(i);
        size_t used = 0;
        int v = 0;
        try {
            // stoi throws both when there are no digits and when the value does not fit an int,
            // and both end in the same message. It also stops quietly at the first non-digit, so
            // "12px" gives 12 with used at 2; the length comparison below catches that.
            v = std::stoi(w, &used, 10);
        } catch (const std::exception &) {
            fail(std::string(what) + ": expected a number, found \"" + w + "\"");
        }
        if (used != w.size()) fail(std::string(what) + ": expected a number, found \"" + w + "\"");
        if (v < lo || v > hi)
            fail(std::string(what) + " " + std::to_string(v) + " is out of range " + std::to_string(lo) + " to " +
                 std::to_string(hi));
        return v;
    }
    /* The property's value: a string in double quotes. */
    std::string quoted() const
    {
        const std::string &l = lines_[static_cast<size_t>(line_)];
        // The first and last quote on the line bound the value, so quotes between them stay part
        // of it. A lone quote makes a and b equal and is refused.
        size_t a = l.find('"'), b = l.rfind('"');
        if (a == std::string::npos || b == a) fail(word(0) + ": expected a string in double quotes");
        return l.substr(a + 1, b - a - 1);
    }

    void glyph(plat::res::Face &face, bool *seen, int ascent, int descent)
    {
        const std::string name = word(1);
        int code = -1, advance = -1, w = -1, h = 0, xoff = 0, yoff = 0;
        while (true) {
            if (!next()) fail("glyph " + name + " is not closed with ENDCHAR");
            const std::string key = word(0);
            if (key == "ENCODING") {
                // The range lets -1 through so that it gets the message below about the face's
                // bytes instead of a plain range error.
                code = number(1, -1, 65535, "ENCODING");
                if (code < kFirst || code > 0xFF)
                    fail("glyph " + name + " has the code " + word(1) +
                         ": a Windows-1252 face holds the bytes 0x20 to 0xFF only");
                if (seen[code - kFirst]) fail("a second glyph for the code " + std::to_string(code));
            } else if (key == "SWIDTH") {
                continue;
            } else if (key == "DWIDTH") {
                advance = number(1, 1, 255, "DWIDTH");
                if (number(2, -255, 255, "DWIDTH") != 0)
                    fail("glyph " + name + " moves the pen up or down: text runs along its baseline");
            } else if (key == "BBX") {
                w = number(1, 0, 255, "BBX width");
                h = number(2, 0, 255, "BBX height");
                xoff = number(3, -255, 255, "BBX x offset");
                yoff = number(4, -255, 255, "BBX y offset");
                // Width and height must be zero together, so w > 0 and h > 0 mean the same thing
                // from here on.
                if ((w == 0) != (h == 0)) fail("glyph " + name + ": a glyph without pixels is BBX 0 0");
            } else if (key == "BITMAP") {
                if (code < 0 || advance < 0 || w < 0)
                    fail("glyph " + name + " needs ENCODING, DWIDTH and BBX before its BITMAP");
                // Offsets count from the pen position on the baseline, with y upwards. With ascent
                // 11, descent 2 and advance 6, BBX 5 7 1 -2 fits: it spans x 1 to 6 and y -2 to 5.
                // A y offset of -3 would fall below the descent and fail.
                if (w > 0 && h > 0 && (xoff < 0 || xoff + w > advance || yoff < -descent || yoff + h > ascent))
                    fail("glyph " + name + " (BBX " + std::to_string(w) + " " + std::to_string(h) + " " +
                         std::to_string(xoff) + " " + std::to_string(yoff) + ") reaches outside its cell of " +
                         std::to_string(advance) + " x " + std::to_string(ascent + descent) +
                         " pixels with the baseline " + std::to_string(ascent) + " below its top");
                plat::res::FaceGlyph &g = face.glyphs[static_cast<size_t>(code - kFirst)];
                g.advance = static_cast<uint8_t>(advance);
                // A glyph without pixels, such as a space, stores only its advance and leaves the
                // other fields as FaceGlyph{} set them.
                if (w > 0 && h > 0) {
                    g.left = static_cast<uint8_t>(xoff);
                    // The height of the box's upper edge above the baseline: BBX 5 7 1 -2 gives 5.
                    g.top = static_cast<int8_t>(yoff + h);
                    g.width = static_cast<uint8_t>(w);
                    g.rows = static_cast<uint8_t>(h);
                    // Must be taken before rows() appends, since it is where this glyph's first
                    // byte will land in face.bits.
                    g.offset = static_cast<uint32_t>(face.bits.size());
                }
                rows(face, w, h, name);
                seen[code - kFirst] = true;
                // Also catches a bitmap with too many rows, since rows() stops after h of them.
                expect("ENDCHAR");
                return;
            } else {
                fail("unknown keyword " + key + " in glyph " + name);
            }
        }
    }

    /* The glyph's h rows of hexadecimal digits, (w + 7) / 8 bytes each, with no
       pixel set right of its width. */
    void rows(plat::res::Face &face, int w, int h, const std::string &name)
    {
        const int bytes = (w + 7) / 8;
        for (int r = 0; r < h; ++r) {
            if (!next()) fail("glyph " + name + " ends inside its BITMAP");
            const std::string row = word(0);
            // Tested before the row length, so that a short bitmap is reported as missing rows and
            // not as a malformed row.
            if (row == "ENDCHAR")
                fail("glyph " + name + " has " + std::to_string(r) + " of the " + std::to_string(h) +
                     " rows its BBX gives");
            if (words_.size() != 1 || row.size() != static_cast<size_t>(2 * bytes))
                fail("glyph " + name + ": a row of a " + std::to_string(w) + "-pixel glyph is " +
                     std::to_string(2 * bytes) + " hexadecimal digits");
            for (int b = 0; b < bytes; ++b) {
                unsigned v = 0;
                for (int k = 0; k < 2; ++k) {
                    // Upper-casing first leaves only 0-9 and A-F to convert: "1b" becomes 1 * 16 +
                    // 11 = 0x1B.
                    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(row[size_t(2 * b + k)])));
                    if (!std::isxdigit(static_cast<unsigned char>(c)))
                        fail("glyph " + name + ": \"" + row + "\" is not hexadecimal");
                    v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
                }
                int spare = bytes * 8 - w; /* pixels past the width in the last byte */
                // The leftmost pixel is the highest bit, so the spare ones are the lowest. A width
                // of 5 leaves 3 spare bits and the mask 7: F8 passes, FC has bit 2 set and fails.
                // A width of 8 gives the mask 0.
                if (b == bytes - 1 && (v & ((1u << spare) - 1)) != 0)
                    fail("glyph " + name + ": the row \"" + row + "\" sets pixels past the glyph's width of " +
                         std::to_string(w));
                face.bits.push_back(static_cast<uint8_t>(v));
            }
        }
    }

    std::string path_;
    std::vector<std::string> lines_;
    std::vector<std::string> words_;
    int line_ = -1;
};

} // namespace

plat::res::Face make_face(const FaceDecl &decl, const std::string &text, const std::string &path)
{
    BdfReader reader(text, path);
    return reader.read(decl);
}

void load_faces(Script &script, const std::string &baseDir)
{
    for (const FaceDecl &decl : script.faces) {
        std::string path = decl.source;
        // A relative source is taken from baseDir; with an empty baseDir it is left to the current
        // directory.
        if (!path.empty() && path[0] != '/' && !baseDir.empty()) path = baseDir + "/" + path;
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Error(decl.where + ": cannot open the face " + path);
        std::ostringstream text;
        text << in.rdbuf();
        // Faces join the table in the order of their statements. A fault throws out of the loop,
        // leaving the earlier faces in the table.
        script.table.faces.push_back(make_face(decl, text.str(), path));
    }
}

} // namespace rc

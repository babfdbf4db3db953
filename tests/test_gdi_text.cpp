/*
 * DESCRIPTION: Tests of the layer's text toolkit (internal/paint.h): which face a
 * template's font name gives, the fixed metrics, a glyph for every byte of the
 * code page in each face, the glyph metrics the layouts rest on, monochrome
 * glyphs, the program's texts fitting their status-bar panes, mnemonic text and
 * word wrapping, and clipping of text and the raw pixel operations.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal/paint.h"

using namespace plat;
using namespace plat::paint;

namespace {

// Each Page is filled with this value, so the tests take a pixel that differs from it as one that
// was drawn.
constexpr uint32_t kWhite = 0xFFFFFF;

// The target holds a pointer to the surface in the same object. A copied Page would still draw
// into the original's surface, so helpers take it by reference.
struct Page {
    Surface surface;
    Target target;
    // An empty clip, the default, stands for the whole surface; a test that wants real clipping
    // passes its own rectangle.
    explicit Page(int w = 300, int h = 40, RECT clip = {0, 0, 0, 0}) : surface(w, h, kWhite)
    {
        target.surface = &surface;
        target.clip = is_empty(clip) ? RECT{0, 0, w, h} : clip;
    }
    std::set<uint32_t> colours() const { return {surface.pixels.begin(), surface.pixels.end()}; }
};

TEST(GdiText, TemplateFontNamesGiveTheirFacesAndMetrics)
{
    // The lookup ignores the case of the name, as "Helv" and "helv" show. An empty or unknown name
    // falls back to the System face whatever the point size, as with "Courier" at 10.
    struct Case {
        const char *face;
        int points;
        Font font;
        int height, baseX, baseY;
    } cases[] = {
        {"Helv", 8, Font::Helv8, 13, 6, 13},
        {"helv", 8, Font::Helv8, 13, 6, 13},
        {"MS Sans Serif", 8, Font::SansSerif8, 13, 6, 13},
        {"", 0, Font::System, 16, 8, 16},
        {"Courier", 10, Font::System, 16, 8, 16},
    };
    for (const Case &c : cases) {
        Font f = font_for(c.face, c.points);
        EXPECT_EQ(f, c.font) << c.face;
        EXPECT_EQ(font_height(f), c.height) << c.face;
        EXPECT_EQ(base_unit_x(f), c.baseX) << c.face;
        EXPECT_EQ(base_unit_y(f), c.baseY) << c.face;
        // The ascent must be strictly smaller than the height, so at least one row stays below the
        // baseline for descenders.
        EXPECT_LT(font_ascent(f), font_height(f)) << c.face;
    }
}

/* The rows of a page with ink, from the top; {-1, -1} for none. */
std::pair<int, int> ink_rows(const Page &page)
{
    // Rows are scanned downwards, so the first inked row is kept once and the last is overwritten
    // by each later one. Both stay -1 together on a blank page, which lets callers test either.
    int first = -1, last = -1;
    for (int y = 0; y < page.surface.height; ++y)
        for (int x = 0; x < page.surface.width; ++x)
            if (page.surface.at(x, y) != kWhite) {
                if (first < 0) first = y;
                last = y;
            }
    return {first, last};
}

TEST(GdiText, EveryByteOfTheCodePageHasAGlyphInEachFace)
{
    for (Font f : {Font::System, Font::Helv8, Font::SansSerif8}) {
        for (int c = 0x20; c <= 0xFF; ++c) {
            const std::string text(1, char(c));
            // The tallest face is 16 rows, so a glyph drawn from row 2 ends before row 18 and the
            // 20-row page cuts nothing off.
            Page page(40, 20);
            int width = draw_text(page.target, 2, 2, f, text, 0x000000);
            // This holds for the two blank characters as well: they leave no ink but must still
            // advance the pen.
            EXPECT_GT(width, 0) << "byte 0x" << std::hex << c << " in face " << int(f);
            /* Only the two spaces are blank. */
            bool blank = ink_rows(page).first < 0;
            EXPECT_EQ(blank, c == 0x20 || c == 0xA0) << "byte 0x" << std::hex << c << " in face " << int(f);
        }
        /* Control characters are not drawn and take no room. */
        EXPECT_EQ(text_width(f, std::string("\t\x01\x1F", 3)), 0) << int(f);
    }
}

TEST(GdiText, GlyphMetricsKeepTheLayouts)
{
    struct Case {
        Font font;
        const char *text; /* one Windows-1252 byte */
        int advance;
        int above, below; /* ink rows above the baseline (the baseline row counts), and below it */
    } cases[] = {
        {Font::System, "A", 9, 10, 0},       {Font::System, "g", 8, 7, 3},        {Font::System, "0", 7, 10, 0},
        {Font::System, "W", 13, 10, 0},      {Font::System, "i", 4, 10, 0},       {Font::System, "\xE9", 8, 11, 0},
        {Font::System, " ", 4, 0, 0},        {Font::Helv8, "A", 8, 8, 0},         {Font::Helv8, "g", 6, 6, 2},
        {Font::Helv8, "0", 6, 8, 0},         {Font::Helv8, "W", 10, 8, 0},        {Font::Helv8, "i", 2, 8, 0},
        {Font::Helv8, "\xE9", 6, 9, 0},      {Font::Helv8, " ", 3, 0, 0},         {Font::SansSerif8, "A", 8, 8, 0},
        {Font::SansSerif8, "\x80", 6, 8, 0}, {Font::SansSerif8, "\xEB", 6, 8, 0},
    };
    for (const Case &c : cases) {
        // The byte goes through unsigned char because plain char may be signed; "\xE9" is then
        // reported as 233 and not as a negative number.
        SCOPED_TRACE(std::string("face ") + std::to_string(int(c.font)) + ", byte " +
                     std::to_string(static_cast<unsigned char>(c.text[0])));
        EXPECT_EQ(text_width(c.font, c.text), c.advance);
        Page page(40, 30);
        // Ink heights are measured from this row, not from the top of the cell, so the table does
        // not depend on the ascent of each face.
        const int top = 5, baseline = top + font_ascent(c.font) - 1; /* the last row of the ascent */
        draw_text(page.target, 2, top, c.font, c.text, 0x000000);
        auto [first, last] = ink_rows(page);
        // The baseline row itself counts, hence the + 1. For the System "A", 10 rows means the
        // first ink is at baseline - 9; for "g", 3 below means the last is at baseline + 3. A
        // space has no ink and gives 0 for both.
        EXPECT_EQ(first < 0 ? 0 : baseline - first + 1, c.above);
        EXPECT_EQ(last < 0 ? 0 : last - baseline, c.below);
    }
}

TEST(GdiText, GlyphsAreMonochromeAndInsideTheirCell)
{
    for (Font f : {Font::System, Font::Helv8, Font::SansSerif8}) {
        Page page(400, 40);
        int width = draw_text(page.target, 5, 10, f, "Get ready... High Scores qypgj", 0x000000);
        // The width returned by drawing must equal the one measured beforehand, since layouts
        // place text by measuring it first.
        EXPECT_EQ(width, text_width(f, "Get ready... High Scores qypgj"));
        EXPECT_EQ(page.colours(), (std::set<uint32_t>{kWhite, 0x000000})) << "no shades between ink and paper";
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x)
                if (page.surface.at(x, y) == 0) {
                    ASSERT_TRUE(y >= 10 && y < 10 + font_height(f) && x >= 5 && x < 5 + width)
                        << "ink outside the cell at " << x << ", " << y;
                }
    }
}

TEST(GdiText, TheStatusBarTextsFitTheirPanes)
{
    const char *jewels[] = {"Emerald",    "Opal", "Sapphire", "Garnet",  "Pearl", "Onyx",    "Ruby",
                            "Aquamarine", "Gold", "Amethyst", "Peridot", "Topaz", "Citrine", "Diamond"};
    /* The name starts at x = 10 and the level strip covers it from x = 90. */
    for (const char *name : jewels) EXPECT_LE(text_width(Font::System, name), 80) << name;
    /* Men from x = 380 to the pane's edge at 425; the score from 435 to 495. */
    for (const char *men : {"9 men", "1 man", "0 men"}) EXPECT_LE(text_width(Font::System, men), 45) << men;
    for (const char *score : {"9999900", "8888800", "4444400", "0000000"})
        EXPECT_LE(text_width(Font::System, score), 60) << score;
}

TEST(GdiText, AnOpaqueBackgroundFillsTheWholeCell)
{
    Page page(200, 30);
    int width = draw_text(page.target, 10, 4, Font::System, "Gold  ", 0x000000, 0xC0C0C0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) {
            bool inCell = x >= 10 && x < 10 + width && y >= 4 && y < 4 + 16;
            uint32_t p = page.surface.at(x, y);
            // Either ink or background passes here, as only bare paper is wrong. The two trailing
            // spaces are part of the cell and must be filled too.
            if (inCell) ASSERT_NE(p, kWhite) << x << ", " << y;
            else
                ASSERT_EQ(p, kWhite) << x << ", " << y;
        }
}

TEST(GdiText, MnemonicsMarkTheLetterAfterASingleAmpersand)
{
    // The mnemonic comes back in upper case, so "E&xit" gives 'X'. A doubled ampersand shows as
    // one and marks nothing, which is why "&&Then &go" gives 'G'. A lone ampersand at the end is
    // dropped and yields 0.
    struct Case {
        const char *text;
        char mnemonic;
        const char *shown;
    } cases[] = {
        {"&New...\tF2", 'N', "New...\tF2"},
        {"E&xit", 'X', "Exit"},
        {"Fish && Chips", 0, "Fish & Chips"},
        {"&&Then &go", 'G', "&Then go"},
        {"", 0, ""},
        {"trailing&", 0, "trailing"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mnemonic_of(c.text), c.mnemonic) << c.text;
        EXPECT_EQ(mnemonic_text_width(Font::Helv8, c.text), text_width(Font::Helv8, c.shown)) << c.text;
    }
}

TEST(GdiText, TheMnemonicIsUnderlinedUnderItsLetterOnly)
{
    // The same word is drawn without a mnemonic on a second page, so the underline must be the
    // sole difference between the two.
    Page marked(200, 20), plain(200, 20);
    draw_mnemonic_text(marked.target, 4, 2, Font::Helv8, "E&xit", 0x000000);
    draw_text(plain.target, 4, 2, Font::Helv8, "Exit", 0x000000);
    // The ascent's last row is top + ascent - 1, so the underline leaves one row free beneath the
    // baseline.
    int underlineRow = 2 + font_ascent(Font::Helv8) + 1;
    int xStart = 4 + text_width(Font::Helv8, "E"), xEnd = xStart + text_width(Font::Helv8, "x");
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x) {
            uint32_t want = plain.surface.at(x, y);
            if (y == underlineRow && x >= xStart && x < xEnd) want = 0x000000;
            ASSERT_EQ(marked.surface.at(x, y), want) << x << ", " << y;
        }
}

TEST(GdiText, WrappedLinesFitTheWidthAndKeepEveryWord)
{
    const std::string text =
        "You are a thief in the night. Collect the jewels, dodge the guards,\r\nand mind the status bar.\n\nThe end "
        "Antidisestablishmentarianism";
    for (int width : {60, 100, 180, 1000}) {
        auto lines = wrap_text(Font::Helv8, text, width);
        std::string words, joined;
        for (const auto &line : lines) {
            int w = text_width(Font::Helv8, line);
            // A single character wider than the limit cannot be split further, so it may stand
            // alone on a line that is too wide.
            EXPECT_TRUE(w <= width || line.size() == 1) << "\"" << line << "\" is " << w << " wide for " << width;
            EXPECT_TRUE(line.empty() || line.back() != ' ') << "\"" << line << "\"";
        }
        /* The forced breaks stay: three paragraphs and the empty line between. */
        int empty = 0;
        for (const auto &line : lines) empty += line.empty() ? 1 : 0;
        // "\r\n" must count as one break. Were it taken as two, a second empty line would appear.
        EXPECT_EQ(empty, 1) << "width " << width;
        /* Nothing but spaces and line ends is lost (long words may be split). */
        for (char c : text)
            if (c != ' ' && c != '\r' && c != '\n') words += c;
        for (const auto &line : lines)
            for (char c : line)
                if (c != ' ') joined += c;
        // The comparison also fixes the order of the text, and a split word may not gain a hyphen,
        // because that would show up in the joined text.
        EXPECT_EQ(joined, words) << "width " << width;
    }
    EXPECT_EQ(wrap_text(Font::Helv8, "short", 200), (std::vector<std::string>{"short"}));
    EXPECT_EQ(wrap_text(Font::Helv8, "one\ntwo", 200), (std::vector<std::string>{"one", "two"}));
    // Empty text still gives one empty line, not an empty list.
    EXPECT_EQ(wrap_text(Font::Helv8, "", 200), (std::vector<std::string>{""}));
}

TEST(GdiText, DrawingNeverReachesOutsideTheClip)
{
    // The clip is in surface coordinates and is not shifted by the origin set below; the final
    // loop compares it directly with surface positions.
    RECT clip{20, 5, 60, 15};
    Page page(100, 30, clip);
    page.target.originX = 10;
    page.target.originY = 0;
    draw_text(page.target, -5, 0, Font::System, "WWWWWWWWWW", 0x000000, 0x00FF00);
    fill_rect(page.target, RECT{-50, -50, 200, 200}, 0x0000FF);
    invert_rect(page.target, RECT{0, 0, 30, 30});
    // With or without the origin shift, all four edges of this frame lie outside the clip, so none
    // of it may appear. The dotted frame below is placed the same way.
    frame_rect(page.target, RECT{5, 2, 80, 20}, 0xFF0000);
    dotted_frame(page.target, RECT{0, 0, 90, 29});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            if (!inside) {
                ASSERT_EQ(page.surface.at(x, y), kWhite) << x << ", " << y;
            }
        }
}

TEST(GdiText, AFocusFrameDrawnTwiceIsGone)
{
    Page page(50, 50);
    // Varied pixels make the check strict: the second drawing must bring back many different
    // values, not just a plain background.
    for (size_t i = 0; i < page.surface.pixels.size(); ++i)
        page.surface.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    Surface before = page.surface;
    dotted_frame(page.target, RECT{3, 4, 40, 30});
    // Without this check, a dotted_frame that drew nothing would pass the test.
    EXPECT_NE(page.surface.pixels, before.pixels);
    dotted_frame(page.target, RECT{3, 4, 40, 30});
    EXPECT_EQ(page.surface.pixels, before.pixels);
}

TEST(GdiText, CopySurfaceCopiesThePartAskedForClipped)
{
    Surface from(4, 3);
    // Every source pixel has its own value and none is white, so a pixel copied from the wrong
    // place cannot match by chance.
    for (int i = 0; i < 12; ++i) from.pixels[size_t(i)] = uint32_t(i + 1);
    Page page(10, 10);
    // The right and bottom edges of the source rectangle are exclusive. Source (1, 1) lands on (8,
    // 1) and (2, 2) on (9, 2), while source column 3 would land on x = 10 and is dropped.
    copy_surface(page.target, 8, 1, from, RECT{1, 1, 4, 3}); /* 3 x 2, cut at x = 10 */
    EXPECT_EQ(page.surface.at(8, 1), from.at(1, 1));
    EXPECT_EQ(page.surface.at(9, 2), from.at(2, 2));
    EXPECT_EQ(page.surface.at(7, 1), kWhite);
    // An empty source rectangle selects all 4 x 3 pixels, so the last one, (3, 2), lands on (3, 7)
    // and column 4 stays untouched.
    copy_surface(page.target, 0, 5, from, RECT{0, 0, 0, 0}); /* the whole surface */
    EXPECT_EQ(page.surface.at(3, 7), from.at(3, 2));
    EXPECT_EQ(page.surface.at(4, 7), kWhite);
}

} // namespace

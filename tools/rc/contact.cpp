/*
 * DESCRIPTION: The contact sheet of the resource compiler: one PNG that shows
 * every picture of the script at four times its size, with its name, so the art
 * can be looked at as the program will use it: bitmaps, the cursors on a checker
 * background with their hot spot marked, the icon, the About box's pictures, and
 * every glyph of the text faces on its cell.
 */

#include <algorithm>
#include <cctype>

#include "platform/png/png_file.h"
#include "tools/rc/rc.h"

namespace rc {

namespace {

// Turns each picture of a script, whatever its own format, into a Tile of plain colours with a
// see-through mask, then paints the tiles enlarged into one Canvas. write_contact_sheet works in
// two passes: the first settles where each tile goes and thereby how large the sheet is, the
// second paints at those places. Both passes rely on the same scale and label constants, so a
// change to how labels or pictures are drawn must be matched in how they are measured. write_png,
// at the end, turns a failed write into an Error.
constexpr int kScale = 4;
constexpr int kGap = 12;
constexpr int kSheetWidth = 2200;
constexpr uint32_t kSheetColour = 0x606060;
constexpr uint32_t kCheckerA = 0xA0A0A0, kCheckerB = 0x909090;
constexpr uint32_t kHotSpot = 0xFF00FF;
constexpr uint32_t kLabelColour = 0xFFFFFF;

/* A 3 x 5 font for the labels: enough for resource and file names. */
const char *glyph(char c)
{
    // Fifteen digits a character, three to a row from the top: 'T' is 111 010 010 010 010.
    // Canvas::text reads up to index 14, so an entry must not be shorter.
    static const struct {
        char c;
        const char *rows;
    } font[] = {
        {'A', "010101111101101"}, {'B', "110101110101110"}, {'C', "011100100100011"}, {'D', "110101101101110"},
        {'E', "111100110100111"}, {'F', "111100110100100"}, {'G', "011100101101011"}, {'H', "101101111101101"},
        {'I', "111010010010111"}, {'J', "001001001101010"}, {'K', "101101110101101"}, {'L', "100100100100111"},
        {'M', "101111111101101"}, {'N', "110101101101101"}, {'O', "010101101101010"}, {'P', "110101110100100"},
        {'Q', "010101101110011"}, {'R', "110101110101101"}, {'S', "011100010001110"}, {'T', "111010010010010"},
        {'U', "101101101101111"}, {'V', "101101101101010"}, {'W', "101101111111101"}, {'X', "101101010101101"},
        {'Y', "101101010010010"}, {'Z', "111001010100111"}, {'0', "111101101101111"}, {'1', "010110010010111"},
        {'2', "110001010100111"}, {'3', "110001010001110"}, {'4', "101101111001001"}, {'5', "111100110001110"},
        {'6', "011100111101111"}, {'7', "111001010010010"}, {'8', "111101111101111"}, {'9', "111101111001110"},
        {'.', "000000000000010"}, {'_', "000000000000111"}, {'-', "000000111000000"},
    };
    // Small letters share the capitals' shapes. The cast to unsigned char is needed because
    // toupper is undefined for negative values other than EOF.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto &g : font)
        if (g.c == c) return g.rows;
    // A character without a shape, such as a space, gives null; Canvas::text then leaves its place
    // blank.
    return nullptr;
}

constexpr int kLabelScale = 2;
// 5 * 2 + 6 = 16 pixels, of which the last 6 keep the picture clear of its label.
constexpr int kLabelHeight = 5 * kLabelScale + 6;

struct Canvas {
    int width = 0, height = 0;
    std::vector<uint32_t> px;

    void set(int x, int y, uint32_t c)
    {
        // Dropping what falls outside here lets block, text and the hot spot's ring draw without
        // checks of their own.
        if (x >= 0 && y >= 0 && x < width && y < height)
            px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = c;
    }
    void block(int x, int y, int w, int h, uint32_t c)
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) set(x + i, y + j, c);
    }
    void text(int x, int y, const std::string &s)
    {
        for (char ch : s) {
            if (const char *g = glyph(ch))
                for (int r = 0; r < 5; ++r)
                    for (int col = 0; col < 3; ++col)
                        if (g[r * 3 + col] == '1')
                            block(x + col * kLabelScale, y + r * kLabelScale, kLabelScale, kLabelScale, kLabelColour);
            // Three columns and a blank one, doubled: 8 pixels a character, the width the layout
            // also reckons with.
            x += 4 * kLabelScale;
        }
    }
};

/* One tile: a picture's pixels (with see-through ones) and its label. */
struct Tile {
    std::string label;
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    // Not 0 where the background shows; one entry for each entry of rgb.
    std::vector<uint8_t> clear;
    // -1 stands for no hot spot, which is how tiles other than cursors keep it.
    int hotX = -1, hotY = -1;
};

Tile bitmap_tile(const std::string &label, const plat::res::Bitmap &b)
{
    Tile t{label, b.width, b.height, {}, std::vector<uint8_t>(b.indices.size(), 0)};
    for (uint8_t k : b.indices) t.rgb.push_back(b.palette[k]);
    return t;
}

Tile cursor_tile(const plat::res::Cursor &c)
{
    Tile t{c.name, 32, 32, std::vector<uint32_t>(1024), std::vector<uint8_t>(1024)};
    for (int i = 0; i < 1024; ++i) {
        // Pixel i is bit i % 8 of byte i / 8, counted from the highest: pixel 33, which is (1, 1),
        // is byte 4, bit 0x40.
        bool andBit = c.andMask[static_cast<size_t>(i / 8)] & (0x80 >> (i % 8));
        bool xorBit = c.xorMask[static_cast<size_t>(i / 8)] & (0x80 >> (i % 8));
        t.clear[static_cast<size_t>(i)] = andBit && !xorBit;
        /* AND 1 XOR 1 inverts the screen: shown as a mid tone so it stands out. */
        t.rgb[static_cast<size_t>(i)] = andBit ? (xorBit ? 0x00C0C0 : 0) : (xorBit ? 0xFFFFFF : 0x000000);
    }
    t.hotX = c.hotX;
    t.hotY = c.hotY;
    return t;
}

Tile icon_tile(const plat::res::Icon &icon)
{
    // The icon's own mask serves as clear unchanged, as it too has one entry a pixel.
    Tile t{icon.name, icon.width, icon.height, {}, icon.transparent};
    for (uint8_t k : icon.indices) t.rgb.push_back(icon.palette[k]);
    return t;
}

/* A face: its glyphs 0x20 to 0xFF in rows of 16, each on its cell (its advance
   wide, the face's height tall) in white, the row under the baseline tinted. */
Tile face_tile(const plat::res::Face &f)
{
    constexpr int kPerRow = 16;
    constexpr uint32_t kBetween = 0xA0A0A0, kCell = 0xFFFFFF, kBaseline = 0xD8D8FF, kInk = 0x000000;
    int widest = 1;
    for (const plat::res::FaceGlyph &g : f.glyphs) widest = std::max(widest, static_cast<int>(g.advance));
    // Rounded up so that a part row gets its place: 224 glyphs make 14 rows, 225 would make 15.
    int rows = (static_cast<int>(f.glyphs.size()) + kPerRow - 1) / kPerRow;
    // The 2 extra pixels, with the 1 added to cx and cy below, leave a border of one pixel around
    // the widest cell.
    int pitchX = widest + 2, pitchY = f.height + 2;
    Tile t{f.name, kPerRow * pitchX, rows * pitchY, {}, {}};
    t.rgb.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height), kBetween);
    t.clear.assign(t.rgb.size(), 0);
    // The check matters for ink: a glyph's left and top may carry it beyond its cell.
    auto set = [&t](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < t.width && y < t.height)
            t.rgb[static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)] = c;
    };
    for (size_t n = 0; n < f.glyphs.size(); ++n) {
        const plat::res::FaceGlyph &g = f.glyphs[n];
        int cx = static_cast<int>(n % kPerRow) * pitchX + 1, cy = static_cast<int>(n / kPerRow) * pitchY + 1;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < g.advance; ++x) set(cx + x, cy + y, y == f.ascent ? kBaseline : kCell);
        // Each glyph row starts on a new byte, so a width of 9 takes 2 bytes.
        size_t pitch = (static_cast<size_t>(g.width) + 7) / 8;
        // top counts from the baseline upwards: with ascent 12 and top 9 the ink starts in row 3
        // of the cell. Ink is set after the cell so that it covers the white and the tint.
        for (int r = 0; r < g.rows; ++r)
            for (int col = 0; col < g.width; ++col)
                if (f.bits[g.offset + static_cast<size_t>(r) * pitch + static_cast<size_t>(col / 8)] &
                    (0x80 >> (col % 8)))
                    set(cx + g.left + col, cy + f.ascent - g.top + r, kInk);
    }
    return t;
}

} // namespace

void write_contact_sheet(const Script &script, const std::string &path)
{
    std::vector<Tile> tiles;
    for (const plat::res::Bitmap &b : script.table.bitmaps) tiles.push_back(bitmap_tile(b.name, b));
    for (const plat::res::Cursor &c : script.table.cursors) tiles.push_back(cursor_tile(c));
    for (const plat::res::Icon &i : script.table.icons) tiles.push_back(icon_tile(i));
    for (const PictureFile &f : script.pictureFiles) tiles.push_back(bitmap_tile(f.fileName, f.bitmap));
    for (const plat::res::Face &f : script.table.faces) tiles.push_back(face_tile(f));

    /* Flow the tiles into rows as wide as the sheet. */
    struct Placed {
        int x, y;
    };
    std::vector<Placed> at;
    int x = kGap, y = kGap, rowHeight = 0, sheetWidth = kGap;
    for (const Tile &t : tiles) {
        // The wider of picture and label: a bitmap 16 wide takes 64 pixels, but a label of 10
        // characters takes 80, so the next tile starts after 80.
        int w = std::max(t.width * kScale, static_cast<int>(t.label.size()) * 4 * kLabelScale);
        int h = t.height * kScale + kLabelHeight;
        // The first tile of a row never wraps. One wider than the sheet would otherwise leave an
        // empty row above it; instead the sheet grows to hold it.
        if (x > kGap && x + w + kGap > kSheetWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        at.push_back({x, y});
        x += w + kGap;
        // x already includes the gap after the tile, which becomes the right margin. A few small
        // tiles make a sheet narrower than kSheetWidth.
        sheetWidth = std::max(sheetWidth, x);
        rowHeight = std::max(rowHeight, h);
    }
    Canvas sheet;
    sheet.width = sheetWidth;
    // The last row has not been added to y yet. With no tiles at all the sheet is a plain 12 x 24.
    sheet.height = y + rowHeight + kGap;
    sheet.px.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), kSheetColour);

    for (size_t n = 0; n < tiles.size(); ++n) {
        const Tile &t = tiles[n];
        int ox = at[n].x, oy = at[n].y;
        sheet.text(ox, oy, t.label);
        oy += kLabelHeight;
        for (int py = 0; py < t.height; ++py)
            for (int px = 0; px < t.width; ++px) {
                size_t i = static_cast<size_t>(py) * static_cast<size_t>(t.width) + static_cast<size_t>(px);
                for (int sy = 0; sy < kScale; ++sy)
                    for (int sx = 0; sx < kScale; ++sx) {
                        int X = px * kScale + sx, Y = py * kScale + sy;
                        // X and Y count from the tile's corner, so each check covers one enlarged
                        // pixel at the scale of 4.
                        uint32_t c = t.clear[i] ? (((X / 4 + Y / 4) & 1) ? kCheckerA : kCheckerB) : t.rgb[i];
                        sheet.set(ox + X, oy + Y, c);
                    }
            }
        if (t.hotX >= 0) {
            /* A ring around the hot spot's enlarged pixel. */
            int hx = ox + t.hotX * kScale, hy = oy + t.hotY * kScale;
            // Running from -1 to kScale closes the corners. The ring lies just outside the pixel,
            // whose colour stays visible, and is drawn last because it covers its neighbours.
            for (int k = -1; k <= kScale; ++k) {
                sheet.set(hx + k, hy - 1, kHotSpot);
                sheet.set(hx + k, hy + kScale, kHotSpot);
                sheet.set(hx - 1, hy + k, kHotSpot);
                sheet.set(hx + kScale, hy + k, kHotSpot);
            }
        }
    }

    write_png(path, sheet.width, sheet.height, false, sheet.px, "the contact sheet");
}

void write_png(const std::string &path, int width, int height, bool alpha, const std::vector<uint32_t> &pixels,
               const std::string &what)
{
    // An empty text means success. Only the pointer is passed on, so pixels must hold width *
    // height entries.
    std::string why = pngfile::write(path, width, height, pixels.data(), alpha);
    if (!why.empty()) throw Error(path + ": cannot write " + what + ": " + why);
}

} // namespace rc

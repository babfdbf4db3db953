/*
 * DESCRIPTION: Tests of the compiled resources and their lookups: every bitmap's
 * size and depth as the game's geometry needs them, transparent white around the
 * guards and jewels, the cave's floor, the cursors and the icon, the menu and
 * accelerators, every dialog template's texts, ids, boxes and styles, and the
 * About box's picture files beside the program.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/internal/resource.h"

using namespace plat::res;

namespace {

// Colours are written 0xRRGGBB, and a colour's position is the index a pixel stores. The bitmaps,
// the icon and the picture files are all compared with this order, so swapping two entries breaks
// each of them.
const std::vector<uint32_t> kStandard16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// Index of 0xFFFFFF in kStandard16.
constexpr uint8_t kWhite = 15;
// Index of 0x808000 in kStandard16.
constexpr uint8_t kOlive = 3;

uint32_t colour_at(const Bitmap &b, int x, int y)
{
    // Pixels are stored row by row from the top, one index each. The checked at() turns a bad
    // coordinate or index into an exception, which fails the test instead of reading past the
    // data.
    return b.palette.at(b.indices.at(static_cast<size_t>(y * b.width + x)));
}

/* ------------------------------------------------------------------------ */
/* Bitmaps                                                                  */
/* ------------------------------------------------------------------------ */

struct BitmapCase {
    const char *askedAs; /* as the game's level tables spell it */
    int width, height, bits;
};

// Cloud appears twice, as a guard and as scenery, because the game asks for it in both spellings.
// The 36 rows therefore stand for 35 resources.
const BitmapCase kBitmaps[] = {
    {"statusBr", 280, 19, 4}, {"Ogre", 28, 21, 4},     {"Nazgul", 32, 32, 4},     {"Camel", 27, 20, 4},
    {"Mask", 29, 27, 4},      {"Clipper", 32, 28, 4},  {"Battleship", 32, 23, 4}, {"Bat", 32, 18, 4},
    {"Spider", 12, 11, 4},    {"Soldier", 11, 32, 4},  {"Wizard", 23, 30, 4},     {"Helicopter", 32, 15, 4},
    {"Apache", 28, 17, 4},    {"Raindrop", 11, 18, 4}, {"Cloud", 62, 21, 4},      {"Emerald", 13, 17, 4},
    {"Opal", 11, 17, 4},      {"Sapphire", 13, 17, 4}, {"Garnet", 11, 16, 4},     {"Pearl", 10, 10, 4},
    {"Onyx", 15, 15, 4},      {"Ruby", 17, 17, 4},     {"Aquamarine", 15, 16, 4}, {"Gold", 17, 12, 4},
    {"Amethyst", 13, 13, 4},  {"Peridot", 17, 17, 4},  {"Topaz", 18, 18, 4},      {"Citrine", 11, 18, 4},
    {"Diamond", 19, 20, 4},   {"star", 9, 9, 1},       {"sphinx", 72, 55, 4},     {"water", 72, 72, 4},
    {"cave", 500, 150, 4},    {"castle", 88, 100, 4},  {"city", 500, 92, 4},      {"cloud", 62, 21, 4},
};

TEST(ResourceBitmaps, EveryBitmapHasTheSizeAndDepthTheGameReliesOn)
{
    for (const BitmapCase &c : kBitmaps) {
        SCOPED_TRACE(c.askedAs);
        const Bitmap *b = find_bitmap(c.askedAs);
        // An ASSERT, since the lines below read through the pointer.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, c.width);
        EXPECT_EQ(b->height, c.height);
        EXPECT_EQ(b->bitsPerPixel, c.bits);
        // A pixel takes one whole element here whatever the depth: the status bar, 280 by 19 at 4
        // bits, has 5320 indices and not half as many bytes.
        EXPECT_EQ(b->indices.size(), static_cast<size_t>(c.width * c.height));
        // The single 1-bit bitmap, star, has just black and white; the others share the standard
        // sixteen colours.
        if (c.bits == 4) EXPECT_EQ(b->palette, kStandard16);
        else
            EXPECT_EQ(b->palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
        // An index must have a palette entry. ASSERT stops at the first bad pixel, where EXPECT
        // could print thousands of failures.
        for (uint8_t k : b->indices) ASSERT_LT(k, b->palette.size());
    }
    // One is taken off for the two spellings of cloud. An entry in the table without a row above
    // also shows up here.
    EXPECT_EQ(table().bitmaps.size(), std::size(kBitmaps) - 1) << "one table entry per resource";
}

TEST(ResourceBitmaps, GuardsAndJewelsAreWhiteAtTheirFourCornersSoTheSceneShowsThrough)
{
    // The guards and jewels of kBitmaps. The scenery, the status bar and the star are left out, as
    // nothing has to show through their corners.
    const char *sprites[] = {"Ogre",       "Nazgul",  "Camel",    "Mask",       "Clipper", "Battleship", "Bat",
                             "Spider",     "Soldier", "Wizard",   "Helicopter", "Apache",  "Raindrop",   "Cloud",
                             "Emerald",    "Opal",    "Sapphire", "Garnet",     "Pearl",   "Onyx",       "Ruby",
                             "Aquamarine", "Gold",    "Amethyst", "Peridot",    "Topaz",   "Citrine",    "Diamond"};
    for (const char *name : sprites) {
        const Bitmap *b = find_bitmap(name);
        ASSERT_NE(b, nullptr) << name;
        // The last column and row are width - 1 and height - 1, so the four points stay inside the
        // bitmap whatever its size.
        const int corners[4][2] = {{0, 0}, {b->width - 1, 0}, {0, b->height - 1}, {b->width - 1, b->height - 1}};
        for (const auto &p : corners)
            EXPECT_EQ(colour_at(*b, p[0], p[1]), 0xFFFFFFu) << name << " corner (" << p[0] << ", " << p[1] << ")";
    }
}

/* The floor region: pixels whose centres lie inside it are covered by the floor
   colour after the cave is drawn. */
bool inside_floor(int px, int py)
{
    // The outline of the floor: a rectangle from y 150 to 228 under a trapezium that narrows to x
    // 100 to 400 at y 100.
    const double pts[6][2] = {{0, 228}, {0, 150}, {100, 100}, {400, 100}, {500, 150}, {500, 228}};
    // Pixels are tested at their centres. The half keeps the test row off the corners, which all
    // have whole coordinates.
    const double x = px + 0.5, y = py + 0.5;
    // Follows a ray to the right of the point and adds 1 for an edge going down the screen and -1
    // for one going up. For pixel (50, 130) the left edge is crossed at x 39, behind the point,
    // and the right edge at 461, so the sum is 1 and the pixel is inside. For pixel (30, 130) both
    // edges lie ahead and cancel to 0.
    int winding = 0;
    for (int i = 0; i < 6; ++i) {
        const double *a = pts[i], *b = pts[(i + 1) % 6];
        // One end of the range is included and the other is not, so a corner shared by two edges
        // is not counted twice. A level edge fits neither half of the test, which also keeps the
        // division below from having a zero divisor.
        if ((a[1] <= y && y < b[1]) || (b[1] <= y && y < a[1])) {
            // The x at which the edge meets the pixel's row, by linear interpolation between its
            // ends.
            double xi = a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
            if (xi > x) winding += a[1] < b[1] ? 1 : -1;
        }
    }
    return winding != 0;
}

// Compares each cave pixel with inside_floor and keeps a count and the first position of each kind
// of fault, so that a misplaced floor gives two messages instead of thousands.
TEST(ResourceBitmaps, TheCaveLeavesTheFloorWhiteAndEdgesItInOlive)
{
    const Bitmap *cave = find_bitmap("cave");
    ASSERT_NE(cave, nullptr);
    int wrongInside = 0, wrongEdge = 0;
    std::string firstInside, firstEdge;
    for (int x = 0; x < cave->width; ++x) {
        // Stays -1 in a column without a floor pixel. Column 0 is such a one: in the cave's last
        // row, 149, the floor begins at x 1, to the right of the pixel's centre at 0.5.
        int top = -1;
        for (int y = 0; y < cave->height; ++y) {
            if (!inside_floor(x, y)) continue;
            // Rows run downwards, so the first hit is the topmost floor pixel. In column 250 that
            // is row 100, and the rim pixel is looked for in row 99.
            if (top < 0) top = y;
            // The counter is raised only for a pixel that is not white, because && stops before it
            // otherwise; comparing its old value with 0 stores just the first position.
            if (cave->indices[static_cast<size_t>(y * cave->width + x)] != kWhite && wrongInside++ == 0)
                firstInside = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
        /* The rim is the pixel just outside the floor, above its first row. */
        if (top > 0 && cave->indices[static_cast<size_t>((top - 1) * cave->width + x)] != kOlive && wrongEdge++ == 0)
            firstEdge = "(" + std::to_string(x) + ", " + std::to_string(top - 1) + ")";
    }
    EXPECT_EQ(wrongInside, 0) << "floor pixels not white, the first at " << firstInside;
    EXPECT_EQ(wrongEdge, 0) << "rim pixels not olive, the first at " << firstEdge;
}

/* ------------------------------------------------------------------------ */
/* Cursors and icon                                                         */
/* ------------------------------------------------------------------------ */

TEST(ResourceCursors, BothThievesAre32By32WithTheHotSpotAtTheTopLeft)
{
    // The third name repeats the first in mixed case, so the cursor lookup is shown to ignore case
    // as well.
    for (const char *name : {"rightcur", "leftcur", "RightCur"}) {
        SCOPED_TRACE(name);
        const Cursor *c = find_cursor(name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->hotX, 0);
        EXPECT_EQ(c->hotY, 0);
        int opaque = 0, inverted = 0;
        // A mask holds one bit per pixel: 32 by 32 is 1024 bits, or 128 bytes.
        for (size_t i = 0; i < 128; ++i) {
            // A 0 bit in the AND mask makes the pixel opaque. The complement is computed as an
            // int, so without the cast its upper bits would be counted as well.
            opaque += __builtin_popcount(static_cast<uint8_t>(~c->andMask[i]));
            // A 1 in both masks would invert the screen beneath the pixel.
            inverted += __builtin_popcount(c->andMask[i] & c->xorMask[i]);
        }
        EXPECT_GT(opaque, 0) << "the cursor shows something";
        EXPECT_LT(opaque, 1024) << "the pixels around the figure are transparent";
        EXPECT_EQ(inverted, 0) << "a cursor is black, white and transparent only";
    }
    // The two directions must be separate entries, or the thief would look the same both ways.
    EXPECT_NE(find_cursor("rightcur"), find_cursor("leftcur"));
}

TEST(ResourceIcons, TheClassIconIs32By32In16Colours)
{
    const Icon *icon = find_icon("funicon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    EXPECT_EQ(icon->palette, kStandard16);
    EXPECT_EQ(icon->indices.size(), 1024u);
    // The mask must have one element for each of the 32 by 32 pixels before its sum can be set
    // against 1024.
    ASSERT_EQ(icon->transparent.size(), 1024u);
    size_t clear = 0;
    // Each element is added as a number, 1 for a transparent pixel, so a total below 1024 leaves
    // at least one pixel that is drawn.
    for (uint8_t t : icon->transparent) clear += t;
    EXPECT_LT(clear, 1024u) << "the icon shows something";
}

/* ------------------------------------------------------------------------ */
/* Menu and accelerators                                                    */
/* ------------------------------------------------------------------------ */

TEST(ResourceMenu, GemliftMenuHasTheGameAndHelpPopUpsItemForItem)
{
    const Menu *m = find_menu("GemliftMenu");
    ASSERT_NE(m, nullptr);
    // Must hold before the loop below reads the two pop-ups by index.
    ASSERT_EQ(m->items.size(), 2u);
    struct Item {
        const char *text; /* nullptr: a separator */
        uint16_t id;
    };
    // The order and the separators count as much as the texts, since items are compared by
    // position. The part after the tab is the key shown at the right of the item, and the ids are
    // the commands the replay scripts send, such as 140 and 190.
    const std::vector<Item> game = {{"&New...\tF2", 110},  {"&Pause\tF3", 120},   {nullptr, 0},
                                    {"&Options...", 130},  {"High &Scores", 140}, {nullptr, 0},
                                    {"&Exit\tAlt-F4", 190}};
    const std::vector<Item> help = {
        {"Our &Story", 210}, {"&Instructions", 220}, {"&Hints", 230}, {nullptr, 0}, {"&About...", 240}};
    const struct {
        const char *title;
        const std::vector<Item> *items;
    } popups[] = {{"&Game", &game}, {"&Help", &help}};
    for (size_t p = 0; p < 2; ++p) {
        const MenuItem &popup = m->items[p];
        EXPECT_EQ(popup.text, popups[p].title);
        // With equal sizes the loop can index both lists by i.
        ASSERT_EQ(popup.popup.size(), popups[p].items->size()) << popups[p].title;
        for (size_t i = 0; i < popup.popup.size(); ++i) {
            const MenuItem &got = popup.popup[i];
            const Item &want = (*popups[p].items)[i];
            SCOPED_TRACE(std::string(popups[p].title) + " item " + std::to_string(i));
            EXPECT_EQ(got.separator, want.text == nullptr);
            // A separator must have an empty text and id 0. The expected null pointer is replaced
            // by an empty string, as it can't be compared with a string.
            EXPECT_EQ(got.text, want.text ? want.text : "");
            EXPECT_EQ(got.id, want.id);
            // An entry of a pop-up must not open a further menu.
            EXPECT_TRUE(got.popup.empty());
        }
    }
}

TEST(ResourceMenu, AcceleratorsAreF2AndF3AsPlainVirtualKeysThatHighlightTheMenu)
{
    // The accelerators have nearly the menu's name but are found by a lookup of their own, here in
    // lower case.
    const AccelTable *a = find_accels("gemliftmenu");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->entries.size(), 2u);
    EXPECT_EQ(a->entries[0].key, VK_F2);
    // The same ids as the menu's New and Pause items, so key and menu lead to one command.
    EXPECT_EQ(a->entries[0].command, 110);
    // The flags must be FVIRTKEY and nothing else: a shift, control or alt bit would demand a
    // second key, and FNOINVERT would suppress the highlight of the menu title.
    EXPECT_EQ(a->entries[0].flags, FVIRTKEY);
    EXPECT_EQ(a->entries[1].key, VK_F3);
    EXPECT_EQ(a->entries[1].command, 120);
    EXPECT_EQ(a->entries[1].flags, FVIRTKEY);
}

/* ------------------------------------------------------------------------ */
/* Dialog templates                                                         */
/* ------------------------------------------------------------------------ */

struct ControlCase {
    // The value -1 is used for texts that no code needs to address, so it may occur several times
    // in one dialog, as it does in template 800.
    int id;
    const char *className;
    const char *text;
    int x, y, cx, cy;
    uint32_t style;
};

// The expected contents of one template. Its boxes are in dialog units, so they don't change with
// the font's pixel size.
struct DialogCase {
    // Either a name or a number wrapped by MAKEINTRESOURCE. The latter is not a readable string,
    // so label supplies the text for failure messages.
    LPCSTR askedAs;
    const char *label;
    int x, y, cx, cy;
    uint32_t style;
    const char *caption, *font;
    // Zero together with an empty font name stands for a template that sets no font.
    int points;
    // In template order, which is also the order of the tab key and of the radio button group.
    std::vector<ControlCase> controls;
};

constexpr uint32_t kStatic = 0x50000000;       /* child, visible, left-aligned */
constexpr uint32_t kDefButton = 0x50010001;    /* child, visible, tab stop, default */
constexpr uint32_t kGroupText = 0x50020000;    /* a static that starts a group */
constexpr uint32_t kButton = 0x50010000;       /* child, visible, tab stop */
constexpr uint32_t kModalCaption = 0x80C00080; /* pop-up, caption, modal frame */

const std::vector<DialogCase> &dialog_cases()
{
    // Built at the first call and then shared, so the references stay valid for the rest of the
    // run. In the options box only the first radio button has the group and tab-stop bits,
    // 0x50030009 against 0x50000009, which lets the arrow keys move within the three. That box is
    // also the one with the visible bit, 0x10000000, in its own style.
    static const std::vector<DialogCase> cases = {
        {"StoryBox",
         "StoryBox",
         28,
         0,
         181,
         104,
         0x80C00000,
         "Gemlift - Our Story",
         "",
         0,
         {{100, "STATIC",
           "The National Museum is in a tissy.  The country's jewel collection has been stolen "
           "and scattered all over creation.",
           7, 9, 166, 26, kStatic},
          {101, "STATIC",
           "Your mission is to travel to far away places and steal back the jewels from their "
           "unrightful owners.",
           8, 37, 166, 18, kStatic},
          {102, "STATIC", "As you leave your mother wishes you well and reminds you to be careful.", 7, 59, 163, 18,
           kStatic},
          {1, "BUTTON", "&OK", 73, 84, 36, 14, kDefButton}}},
        {"InstrBox",
         "InstrBox",
         20,
         15,
         200,
         96,
         0x80C00000,
         "Gemlift Instructions",
         "",
         0,
         {{100, "STATIC",
           "Move your thief around the screen to steal all the jewels from the guards.  Sorry, "
           "you can't shoot the guards.",
           10, 6, 183, 21, kStatic},
          {101, "STATIC",
           "Bonus men are given after every 30000 points.  You can have a maximum of nine men at "
           "a time.",
           9, 27, 182, 17, kStatic},
          {102, "STATIC",
           "The status bar displays the jewel you are collecting, the number of men remaining and "
           "your current score.",
           9, 48, 186, 16, kStatic},
          {1, "BUTTON", "OK", 84, 75, 36, 14, kDefButton}}},
        {"HintsBox",
         "HintsBox",
         20,
         13,
         204,
         97,
         0x80C00000,
         "Gemlift Hints",
         "",
         0,
         {{1, "BUTTON", "&OK", 82, 77, 38, 14, kDefButton},
          {101, "STATIC", "Keep moving.  If a guard catches you napping, he will take more than one man.", 11, 8, 181,
           18, kStatic},
          {102, "STATIC",
           "Leaving the playfield will cost you one man.  This includes \"hiding\" in the status "
           "bar.  If you want to enjoy",
           11, 28, 181, 17, kStatic},
          {103, "STATIC", "the view, use the pause option.", 10, 44, 103, 9, kStatic},
          {104, "STATIC", "Each jewel is worth more so you can get more lives as your skill improves.", 10, 56, 182, 18,
           kStatic}}},
        {"PauseBox",
         "PauseBox",
         1,
         112,
         247,
         16,
         0x80400000,
         "",
         "",
         0,
         {{100, "STATIC", "Paused...", 5, 4, 35, 8, kStatic}, {1, "BUTTON", "&Play", 206, 1, 34, 14, kDefButton}}},
        {"WaitBox",
         "WaitBox",
         91,
         45,
         55,
         19,
         0x80400000,
         "",
         "",
         0,
         {{100, "STATIC", "Get ready...", 8, 5, 39, 8, kStatic}}},
        {MAKEINTRESOURCE(400),
         "400",
         6,
         18,
         139,
         113,
         0x90C00080,
         "Gemlift Options",
         "MS Sans Serif",
         8,
         {{401, "BUTTON", "&Beginner", 38, 18, 56, 10, 0x50030009},
          {402, "BUTTON", "&Intermediate", 38, 33, 56, 10, 0x50000009},
          {403, "BUTTON", "&Expert", 38, 47, 56, 10, 0x50000009},
          {404, "BUTTON", "&Pause after each level", 27, 73, 87, 10, 0x50010003},
          {1, "BUTTON", "&OK", 21, 93, 40, 14, kDefButton},
          {2, "BUTTON", "&Cancel", 77, 93, 40, 14, kButton},
          {405, "BUTTON", "Speed", 31, 5, 80, 60, 0x50000007}}},
        {MAKEINTRESOURCE(700),
         "700",
         39,
         22,
         181,
         192,
         kModalCaption,
         "High Scores",
         "Helv",
         8,
         {{701, "STATIC", "High Score 1", 12, 13, 157, 11, kGroupText},
          {702, "STATIC", "High Score 2", 12, 28, 157, 11, kGroupText},
          {703, "STATIC", "High Score 3", 12, 43, 157, 11, kGroupText},
          {704, "STATIC", "High Score 4", 12, 58, 157, 11, kGroupText},
          {705, "STATIC", "High Score 5", 12, 73, 157, 11, kGroupText},
          {706, "STATIC", "High Score 6", 12, 88, 157, 11, kGroupText},
          {707, "STATIC", "High Score 7", 12, 103, 157, 11, kGroupText},
          {708, "STATIC", "High Score 8", 12, 118, 157, 11, kGroupText},
          {709, "STATIC", "High Score 9", 12, 133, 157, 11, kGroupText},
          {710, "STATIC", "High Score 10", 12, 148, 157, 11, kGroupText},
          {1, "BUTTON", "&OK", 73, 171, 35, 15, kDefButton}}},
        {MAKEINTRESOURCE(800),
         "800",
         48,
         39,
         155,
         104,
         kModalCaption,
         "New High Score",
         "Helv",
         8,
         {{-1, "STATIC", "Your score is:", 9, 39, 47, 10, kGroupText},
          {802, "STATIC", "", 59, 39, 52, 10, kGroupText},
          {-1, "STATIC", "Your Name:", 9, 58, 47, 10, kGroupText},
          {801, "EDIT", "", 60, 55, 86, 13, 0x50810000},
          {1, "BUTTON", "&OK", 29, 84, 40, 14, kDefButton},
          {2, "BUTTON", "&Cancel", 85, 84, 40, 14, kButton},
          {-1, "STATIC",
           "Congratulations!   Your score is in the top ten. Please enter your name so that you "
           "can be added to the list.",
           8, 4, 140, 28, kGroupText}}},
        {MAKEINTRESOURCE(900),
         "900",
         23,
         -10,
         242,
         168,
         kModalCaption,
         "About Gemlift",
         "Helv",
         8,
         {{0, "SPLASH", "", 1, 116, 76, 51, 0x50000000},
          {2, "BUTTON", "&Continue", 147, 117, 42, 16, 0x50020000},
          {901, "SPLASH", "", 79, 3, 87, 30, 0x50000001}}},
    };
    return cases;
}

TEST(ResourceDialogs, EveryTemplateHasItsBoxTextsIdsAndStylesExactly)
{
    // Templates are looked up by name or number, but controls are compared by position, so a
    // reordered control fails even when its contents are right.
    for (const DialogCase &c : dialog_cases()) {
        SCOPED_TRACE(c.label);
        const Dialog *d = find_dialog(c.askedAs);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->x, c.x);
        EXPECT_EQ(d->y, c.y);
        EXPECT_EQ(d->cx, c.cx);
        EXPECT_EQ(d->cy, c.cy);
        // On a failure the actual style is added in hexadecimal, the form used in the expectations
        // above.
        EXPECT_EQ(d->style, c.style) << std::hex << d->style;
        EXPECT_EQ(d->caption, c.caption);
        EXPECT_EQ(d->fontName, c.font);
        EXPECT_EQ(d->fontPoints, c.points);
        // Must hold before the loop, which indexes both lists by the same i.
        ASSERT_EQ(d->controls.size(), c.controls.size());
        for (size_t i = 0; i < c.controls.size(); ++i) {
            const DialogControl &got = d->controls[i];
            const ControlCase &want = c.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(want.id));
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.className, want.className);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            EXPECT_EQ(got.style, want.style) << std::hex << got.style;
        }
    }
    // Finds a template in the table that has no row in dialog_cases.
    EXPECT_EQ(table().dialogs.size(), dialog_cases().size());
}

// A dialog has either a name or a number: a named one has number -1, a numbered one an empty name.
// The stored capitals let a lookup ignore case by raising just the name it is asked for.
TEST(ResourceDialogs, NamedTemplatesAreStoredInUpperCaseAndNumberedOnesWithoutAName)
{
    EXPECT_EQ(find_dialog("hintsbox")->name, "HINTSBOX");
    EXPECT_EQ(find_dialog("hintsbox")->number, -1);
    EXPECT_EQ(find_dialog(MAKEINTRESOURCE(900))->name, "");
    EXPECT_EQ(find_dialog(MAKEINTRESOURCE(900))->number, 900);
    EXPECT_EQ(find_menu("gemliftmenu")->name, "GEMLIFTMENU");
    EXPECT_EQ(find_bitmap("statusBr")->name, "STATUSBR");
}

/* ------------------------------------------------------------------------ */
/* Lookups                                                                  */
/* ------------------------------------------------------------------------ */

TEST(ResourceLookups, NamesMatchWithoutRegardToCaseAndOnlyWhole)
{
    // The refused names are a prefix, a longer word, an empty name, one with a trailing space and
    // one that is not there, so neither a partial match nor trimming would pass.
    const struct {
        const char *name;
        bool found;
    } cases[] = {
        {"OGRE", true},   {"ogre", true}, {"oGrE", true},   {"Ogr", false},
        {"Ogres", false}, {"", false},    {"Ogre ", false}, {"Dragon", false},
    };
    for (const auto &c : cases) EXPECT_EQ(find_bitmap(c.name) != nullptr, c.found) << '"' << c.name << '"';
    // Compares addresses, not contents: both spellings must lead to the same table entry.
    EXPECT_EQ(find_bitmap("cloud"), find_bitmap("Cloud")) << "one picture for guard and scene";
    // A null name finds nothing and must not be read as a string.
    EXPECT_EQ(find_bitmap(nullptr), nullptr);
    EXPECT_EQ(find_dialog(nullptr), nullptr);
    EXPECT_EQ(find_menu("GemliftMenus"), nullptr);
}

TEST(ResourceLookups, NumbersFindNumberedDialogsOnly)
{
    // The label is there because a number wrapped as a pointer can't be printed as text.
    const struct {
        LPCSTR name;
        const char *label;
        int number; /* -1: not found */
    } cases[] = {
        {MAKEINTRESOURCE(400), "MAKEINTRESOURCE(400)", 400},
        {MAKEINTRESOURCE(700), "MAKEINTRESOURCE(700)", 700},
        {MAKEINTRESOURCE(800), "MAKEINTRESOURCE(800)", 800},
        {MAKEINTRESOURCE(900), "MAKEINTRESOURCE(900)", 900},
        {"#700", "\"#700\"", 700},
        {MAKEINTRESOURCE(401), "MAKEINTRESOURCE(401)", -1},
        {MAKEINTRESOURCE(0), "MAKEINTRESOURCE(0)", -1},
        {"700", "\"700\" (a name, not a number)", -1},
        {"#", "\"#\"", -1},
        {"#7x0", "\"#7x0\"", -1},
        {"#65936", "\"#65936\" (too large; 400 modulo 65536)", -1},
    };
    // Three number forms are told apart: a wrapped integer, the text "#700", which means the same,
    // and the plain text "700", which is just a name. 65936 is 65536 + 400, so a lookup that kept
    // 16 bits would wrongly return the options box. 401 is a control inside that box and not a
    // template.
    for (const auto &c : cases) {
        const Dialog *d = find_dialog(c.name);
        EXPECT_EQ(d ? d->number : -1, c.number) << c.label;
    }
    // Number 400 exists as a dialog, but each kind of resource is searched on its own, so the
    // bitmap lookup must not find it.
    EXPECT_EQ(find_bitmap(MAKEINTRESOURCE(400)), nullptr);
    EXPECT_EQ(find_menu(MAKEINTRESOURCE(1)), nullptr);
}

TEST(ResourceLookups, EntriesAddedAtRunTimeAreFoundLikeCompiledOnes)
{
    Dialog d;
    // Written in capitals like the compiled names; the lookup below asks in mixed case.
    d.name = "TESTBOXFORLOOKUP";
    d.controls.push_back({7, "STATIC", "x", 0, 0, 10, 10, 0x50000000});
    table().dialogs.push_back(d);
    const Dialog *found = find_dialog("TestBoxForLookup");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->controls.at(0).id, 7);
    // Takes the entry out again, because the table is shared by the whole process and the dialog
    // test counts its entries. The found pointer must not be used after this.
    table().dialogs.pop_back();
    EXPECT_EQ(find_dialog("TestBoxForLookup"), nullptr);
}

/* ------------------------------------------------------------------------ */
/* The About box's picture files                                            */
/* ------------------------------------------------------------------------ */

uint32_t le(const std::vector<uint8_t> &b, size_t at, int bytes)
{
    uint32_t v = 0;
    // Starts with the highest byte and shifts it up as the lower ones follow, so the bytes 76 00
    // 00 00 give 118. The checked at() throws if the field reaches past the end of the file.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
    return v;
}

TEST(ResourcePictureFiles, BothAreSixteenColourBitmapFilesTheAboutBoxCanRead)
{
    const struct {
        const char *file;
        uint32_t width, height;
    } cases[] = {{"asp.bmp", 114, 82}, {"gemlift.bmp", 130, 48}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Binary mode keeps the bytes as they are, since the size and the offsets are checked
        // below.
        std::ifstream in(std::string(GEMLIFT_BUILD_DIR) + "/" + c.file, std::ios::binary);
        ASSERT_TRUE(in) << "the build writes it beside the program";
        // The extra brackets around the first argument make this a variable; without them it would
        // be read as the declaration of a function.
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 118 is a 14-byte file header, a 40-byte information header and 16 colours of 4 bytes.
        // The unchecked reads of the first bytes and of the colour table rely on it.
        ASSERT_GE(b.size(), 118u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le(b, 2, 4), b.size()) << "file size field";
        EXPECT_LT(b.size(), 65536u) << "the About box reads the low 16 bits of the size";
        EXPECT_EQ(le(b, 14, 4), 40u) << "information header size";
        EXPECT_EQ(le(b, 18, 4), c.width);
        EXPECT_EQ(le(b, 22, 4), c.height) << "positive: bottom-up rows";
        EXPECT_EQ(le(b, 26, 2), 1u) << "planes";
        EXPECT_EQ(le(b, 28, 2), 4u) << "bits per pixel";
        EXPECT_EQ(le(b, 30, 4), 0u) << "uncompressed";
        // Rows are padded to a multiple of 4 bytes. A width of 114 needs 456 bits, so 60 bytes; a
        // width of 130 needs 520 bits, so 68 bytes.
        uint32_t stride = (c.width * 4 + 31) / 32 * 4;
        EXPECT_EQ(le(b, 10, 4), 54u + 16 * 4) << "bits right after the colour table";
        // The file ends with its last row: 118 + 60 * 82 = 5038 bytes for the first picture and
        // 118 + 68 * 48 = 3382 for the second.
        EXPECT_EQ(b.size(), 118u + stride * c.height);
        for (size_t k = 0; k < 16; ++k) {
            // A colour is stored as blue, green, red and an unused byte, so the third byte goes to
            // the top to give the 0xRRGGBB form of kStandard16.
            uint32_t rgb = b[54 + 4 * k + 2] << 16 | b[54 + 4 * k + 1] << 8 | b[54 + 4 * k];
            EXPECT_EQ(rgb, kStandard16[k]) << "colour " << k;
        }
    }
}

} // namespace

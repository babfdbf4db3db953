/*
 * DESCRIPTION: The screen painting on the live window: the status bar's frame,
 * texts and level strip; each scene's floor, sky and bitmaps; the stars' use of
 * the generator; the floor covering whatever a painter drew inside it.
 */
#include "test_game_harness.h"

#include <string>

#include "scene/scene.h"

using gametest::Generator;
using gametest::pixel;
using gametest::rgb;
using gametest::RunningGame;

namespace {

// Colours are written 0xRRGGBB, the layout bitmap_pixel packs, not the order of a COLORREF, which
// keeps red in its low byte.
const uint32_t kGrey = 0xC0C0C0, kBlack = 0x000000, kWhite = 0xFFFFFF, kCyan = 0x00FFFF;

// Indexed by level / 2, as two successive levels share a scene: levels 8 and 9 both give entry 4,
// 0x008000. Seven entries serve levels 0 to 13, so a MAXLEVEL above 14 needs another colour here.
const uint32_t kFloor[7] = {
    0x800000, 0xFFFF00, 0x000080, 0x808000, 0x008000, 0x808080, 0x00FFFF,
};

/* A pixel of a sprite slot's bitmap, as the surface would hold it. */
uint32_t bitmap_pixel(HDC memoryDC, int x, int y)
{
    // Red sits in the low byte of a COLORREF, so the channels are taken apart and packed again
    // with red on top. Without this a red bitmap pixel would compare equal to a blue one on the
    // surface.
    COLORREF c = GetPixel(memoryDC, x, y);
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

/* Blanks a pane's inside to the bar colour, so what an update draws can be
   compared with a reference drawn into the same blank pane. */
void blank(HWND w, RECT r)
{
    HDC dc = GetDC(w);
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    // FillRect leaves out the right column and bottom row of the rectangle. A pane's inside given
    // as L + 376 to L + 425 therefore keeps the white edge at column 425.
    FillRect(dc, &r, grey);
    ReleaseDC(w, dc);
    DeleteObject(grey);
}

/* Takes the guards off the picture and out of play: they may reach into the bar. */
void no_guards(HWND w)
{
    DrawGuards(w);
    guardCount = 0;
}

// Draws the expected text with plain GDI calls on the same window, so a comparison tests wording,
// place and colours without storing glyph shapes. The background is the nearest colour the device
// has to the bar's grey, so the text's cell blends into a blanked pane.
void reference_text(HWND w, int x, int y, const char *text)
{
    HDC dc = GetDC(w);
    SetBkColor(dc, GetNearestColor(dc, RGB(192, 192, 192)));
    TextOut(dc, x, y, text, lstrlen(text));
    ReleaseDC(w, dc);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Status bar                                                               */
/* ------------------------------------------------------------------------ */

TEST(ScenePixels, TheStatusBarHasItsGroundAndThreeSunkenPanes)
{
    RunningGame game;
    no_guards(game.window());
    // The picture is taken after the guards are gone, since one reaching into the bar would change
    // the probed pixels.
    const plat::Surface s = game.pixels();
    const int T = statusBar.top, B = statusBar.bottom;
    ASSERT_EQ(T, 228);
    ASSERT_EQ(B, 260);
    // With the bar from 228 to 260 the panes' edges run from row 233 (T + 5) to row 256 (B - 4).
    // The corners are the delicate part: the black left edge stops at row 255 and the white bottom
    // edge begins one column further right, so the lower left corner pixel belongs to neither and
    // stays grey.
    const struct {
        int x, y;
        uint32_t colour;
        const char *what;
    } cases[] = {
        {0, T, kBlack, "top line"},
        {499, T, kBlack, "top line, right end"},
        {0, T + 1, kWhite, "line under it"},
        {2, T + 10, kGrey, "ground"},
        {5, T + 5, kBlack, "pane 1 top left"},
        {5, B - 5, kBlack, "pane 1 left edge foot"},
        {5, B - 4, kGrey, "pane 1 lower left corner keeps the ground"},
        {369, T + 5, kBlack, "pane 1 top edge end"},
        {370, T + 5, kWhite, "pane 1 right edge top"},
        {370, B - 4, kWhite, "pane 1 lower right"},
        {6, B - 4, kWhite, "pane 1 bottom edge"},
        {375, T + 5, kBlack, "pane 2 top left"},
        {425, T + 5, kWhite, "pane 2 right edge"},
        {375, B - 4, kGrey, "pane 2 lower left corner"},
        {430, T + 5, kBlack, "pane 3 top left"},
        {495, T + 5, kWhite, "pane 3 right edge"},
        {430, B - 4, kGrey, "pane 3 lower left corner"},
        {372, T + 10, kGrey, "between panes 1 and 2"},
        {497, T + 10, kGrey, "right of pane 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pixel(s, c.x, c.y), c.colour) << c.what << " at (" << c.x << ", " << c.y << ")";
}

TEST(ScenePixels, ThePanesReadTheMenAndTheScore)
{
    RunningGame game;
    HWND w = game.window();
    no_guards(w);
    const int L = statusBar.left, T = statusBar.top, B = statusBar.bottom;
    // These are the insides of panes 2 and 3, without their edges: pane 2's black left edge is
    // column 375, its white right edge column 425, and row B - 4 is the white bottom edge.
    // Blanking them leaves the frames alone.
    const RECT pane2{L + 376, T + 6, L + 425, B - 4}, pane3{L + 431, T + 6, statusBar.right - 5, B - 4};
    struct Case {
        short value;
        const char *text;
    };
    // Just the value 1 takes the singular; 0 reads "0 men".
    const Case men[] = {{1, "1 man"}, {0, "0 men"}, {9, "9 men"}, {2, "2 men"}};
    for (const Case &c : men) {
        lives = c.value;
        // Both paintings start from the same blank pane, so remains of the previous case's text
        // can't show up as a difference. Whether an update wipes a longer text is therefore not
        // tested here.
        blank(w, pane2);
        UpdateHealth(w);
        const plat::Surface actual = game.pixels();
        blank(w, pane2);
        reference_text(w, L + 380, T + 8, c.text);
        EXPECT_EQ(gametest::first_difference(actual, game.pixels(), pane2), "")
            << "lives " << c.value << " reads " << c.text;
    }
    // The score is kept in hundreds: 7 reads "700", while 0 reads "0" and not "000". 32767, the
    // largest short, must read 3276700, which no longer fits in 16 bits, so the text can't be made
    // from a short product.
    const Case scores[] = {{0, "0"}, {1, "100"}, {7, "700"}, {1540, "154000"}, {32767, "3276700"}};
    for (const Case &c : scores) {
        score = c.value;
        blank(w, pane3);
        UpdateScore(w);
        const plat::Surface actual = game.pixels();
        blank(w, pane3);
        reference_text(w, L + 435, T + 8, c.text);
        EXPECT_EQ(gametest::first_difference(actual, game.pixels(), pane3), "")
            << "score " << c.value << " reads " << c.text;
    }
    // The lives and the score are globals that outlive this test's game, so they are put back for
    // the tests that follow.
    lives = 9;
    score = 0;
}

TEST(ScenePixels, TheLevelStripShowsOneIconPerLevelReached)
{
    RunningGame game;
    HWND w = game.window();
    no_guards(w);
    const int L = statusBar.left, T = statusBar.top;
    const int h = samBitmap.bmHeight;
    // 280 columns hold 14 icons of 20, one for each level from 0 to 13. The loops below rely on
    // this size.
    ASSERT_EQ(samBitmap.bmWidth, 280);
    ASSERT_EQ(h, 19);
    for (short lvl : {0, 6, 13}) {
        level = lvl;
        blank(w, RECT{L + 6, T + 6, L + 370, statusBar.bottom - 4});
        UpdateStatusBar(w);
        const plat::Surface s = game.pixels();
        // Level 0 shows 20 columns, level 6 shows 140, and level 13 all 280. From shownWidth on,
        // the strip's place must still have the bar colour.
        const int shownWidth = 20 * (lvl + 1);
        for (int x = 0; x < 280; ++x)
            for (int y = 0; y < h; ++y) {
                // The strip starts at column L + 90 and row T + 7. Its last column is L + 90 + 279
                // = L + 369, next to the pane's edge at L + 370.
                const uint32_t actual = pixel(s, L + 90 + x, T + 7 + y);
                if (x < shownWidth)
                    ASSERT_EQ(actual, bitmap_pixel(hSamDC, x, y))
                        << "level " << lvl << " strip (" << x << ", " << y << ")";
                else
                    ASSERT_EQ(actual, kGrey) << "level " << lvl << ": no icon at strip column " << x << " row " << y;
            }
    }
    /* Level 13's last icon ends just left of the pane's white right edge. */
    EXPECT_EQ(pixel(game.pixels(), L + 370, T + 10), kWhite);
    level = 0;
}

TEST(ScenePixels, AShorterJewelNameLeavesNoTraceOfTheLongerOne)
{
    RunningGame game;
    HWND w = game.window();
    no_guards(w);
    const RECT pane1{statusBar.left + 6, statusBar.top + 6, statusBar.left + 370, statusBar.bottom - 4};
    level = 7; /* Aquamarine */
    UpdateStatusBar(w);
    // Nothing is blanked between the two updates, unlike in the tests above, so the second update
    // itself must clear what the longer name covered. The reference further down is the same
    // update made into a blank pane.
    level = 8; /* Gold */
    UpdateStatusBar(w);
    const plat::Surface afterAdvance = game.pixels();
    blank(w, pane1);
    UpdateStatusBar(w);
    EXPECT_EQ(gametest::first_difference(afterAdvance, game.pixels(), pane1), "");
    level = 0;
}

TEST(ScenePixels, ARepaintedBarLooksLikeTheUpdatesThatLedToIt)
{
    RunningGame game;
    HWND w = game.window();
    no_guards(w);
    level = 3;
    UpdateStatusBar(w);
    lives = 4;
    UpdateHealth(w);
    score = 95;
    UpdateScore(w);
    // This picture comes from three separate updates, and the full repaint must arrive at the same
    // one. The comparison shows that the two ways agree, not that either is right; the tests above
    // check the contents. It is limited to the bar, so changes in the scene don't count.
    const plat::Surface updated = game.pixels();
    game.repaint(3);
    EXPECT_EQ(gametest::first_difference(updated, game.pixels(), statusBar), "");
    level = 0;
    lives = 9;
    score = 0;
}

/* ------------------------------------------------------------------------ */
/* Scenes                                                                   */
/* ------------------------------------------------------------------------ */

TEST(ScenePixels, EveryLevelPaintsItsScenesFlatFloor)
{
    RunningGame game;
    HWND w = game.window();
    for (short lvl = 0; lvl < MAXLEVEL; ++lvl) {
        DrawScene(w, lvl);
        const plat::Surface s = game.pixels();
        // Integer division pairs the levels: 0 and 1 use entry 0, 12 and 13 entry 6. In the upper
        // part checked below, the floor widens by two columns a side per row, and two more are
        // left out at each slanted edge: row 101 is checked from column 100 to 399, row 149 from 4
        // to 495.
        const uint32_t floor = kFloor[lvl / 2];
        const std::string where = "level " + std::to_string(lvl);
        /* Below the slopes the floor spans the whole width... */
        for (int y = 151; y < 228; ++y)
            for (int x = 0; x < 500; ++x) ASSERT_EQ(pixel(s, x, y), floor) << where << " at (" << x << ", " << y << ")";
        /* ... and above them the trapezoid, away from its slanted edges. */
        for (int y = 101; y < 150; ++y)
            for (int x = 300 - 2 * y + 2; x < 200 + 2 * y - 2; ++x)
                ASSERT_EQ(pixel(s, x, y), floor) << where << " at (" << x << ", " << y << ")";
        EXPECT_EQ(std::string(sceneNames[lvl / 2]).size() > 0, true);
    }
}

TEST(ScenePixels, EachScenePaintsItsSkyAndFarGround)
{
    RunningGame game;
    HWND w = game.window();
    struct Probe {
        short level;
        int x, y;
        uint32_t colour;
        const char *what;
    };
    // Far ground is probed around rows 94 to 99, under the 92-row sky band and above the floor's
    // checked rows, which begin at 101. The rainbow's bands are read down column 250, one probe in
    // each and one on either side.
    const Probe probes[] = {
        {0, 5, 95, kBlack, "planet scene: far ground beyond the planet"},
        {0, 250, 95, 0x800000, "planet scene: the planet"},
        {2, 200, 10, kCyan, "Egypt: sky"},
        {2, 250, 96, rgb(255, 128, 64), "Egypt: far ground"},
        {2, 107, 37, rgb(255, 255, 0), "Egypt: the sun"},
        {2, 35, 94, rgb(225, 213, 125), "Egypt: big pyramid, left face"},
        {2, 55, 94, rgb(230, 185, 111), "Egypt: big pyramid, right face"},
        {2, 450, 99, rgb(225, 213, 125), "Egypt: small pyramid, left face"},
        {2, 458, 99, rgb(230, 185, 111), "Egypt: small pyramid, right face"},
        {8, 200, 10, kCyan, "castle: sky"},
        {8, 87, 27, rgb(255, 255, 0), "castle: the sun"},
        {8, 74, 27, rgb(255, 255, 0), "castle: the sun's wide outline"},
        {8, 250, 96, rgb(0, 128, 0), "castle: far ground"},
        {8, 60, 87, rgb(0, 128, 0), "castle: first hill"},
        {10, 250, 96, kBlack, "city: far ground"},
        {12, 250, 96, kCyan, "rainbow: far ground is sky"},
        {12, 37, 37, rgb(255, 255, 0), "rainbow: the sun"},
        {12, 250, 4, rgb(255, 0, 0), "rainbow: red band"},
        {12, 250, 9, rgb(255, 255, 0), "rainbow: yellow band"},
        {12, 250, 14, rgb(0, 128, 0), "rainbow: green band"},
        {12, 250, 19, rgb(0, 0, 255), "rainbow: blue band"},
        {12, 250, 25, rgb(128, 0, 255), "rainbow: violet band"},
        {12, 250, 40, kCyan, "rainbow: sky under the bands"},
        {12, 250, 1, kCyan, "rainbow: sky above the bands"},
    };
    for (const Probe &p : probes) {
        // The scene is painted anew for each probe, so a row of the table holds by itself and rows
        // can be added in any order.
        DrawScene(w, p.level);
        EXPECT_EQ(pixel(game.pixels(), p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
    }
}

TEST(ScenePixels, TheSceneBitmapsLieWhereTheirPaintersPutThem)
{
    RunningGame game;
    HWND w = game.window();
    struct Copy {
        short level;
        int atX, atY; /* where the painter puts the bitmap */
        int w, h;     /* its size */
        RECT checked; /* client rectangle to compare, within the copy */
    };
    // The checked rectangle can be smaller than the copy: the cave is 150 rows high and the castle
    // 100, yet both are compared down to row 92. It can also be larger, as with the water, whose
    // 72 x 72 tile repeats across 500 x 92.
    const Copy copies[] = {
        {2, 300, 45, 72, 55, {300, 45, 372, 100}}, /* sphinx, above the floor */
        {4, 0, 0, 72, 72, {0, 0, 500, 92}},        /* water tiles over the sky band */
        {6, 0, 0, 500, 150, {0, 0, 500, 92}},      /* cave */
        {8, 300, 0, 88, 100, {300, 0, 388, 92}},   /* castle */
        {10, 0, 0, 500, 92, {0, 0, 500, 92}},      /* city skyline */
    };
    for (const Copy &c : copies) {
        DrawScene(w, c.level);
        // The size is settled first because the comparison below wraps its coordinates by it. The
        // bitmap and its DC belong to the scene drawn last, so they are read before the next
        // DrawScene.
        ASSERT_EQ(bkgndBitmap.bmWidth, c.w) << "level " << c.level;
        ASSERT_EQ(bkgndBitmap.bmHeight, c.h) << "level " << c.level;
        const plat::Surface s = game.pixels();
        // The remainder makes one loop serve single copies and tiles. Water at (100, 80) must show
        // tile pixel (28, 8); for the castle, columns 300 to 387 give 0 to 87 and the remainder
        // changes nothing.
        for (int y = c.checked.top; y < c.checked.bottom; ++y)
            for (int x = c.checked.left; x < c.checked.right; ++x)
                ASSERT_EQ(pixel(s, x, y), bitmap_pixel(hBkgndDC, (x - c.atX) % c.w, (y - c.atY) % c.h))
                    << "level " << c.level << " at (" << x << ", " << y << ")";
    }
}

TEST(ScenePixels, TheRainbowSceneShowsNoCloud)
{
    RunningGame game;
    DrawScene(game.window(), 12);
    EXPECT_EQ(bkgndBitmap.bmWidth, 62) << "the cloud is loaded";
    const plat::Surface s = game.pixels();
    // These are the sky, the sun with the yellow band, and the other four bands. The scan also
    // runs over the floor, down to row 227, which works because this scene's floor is the same
    // cyan as its sky.
    const uint32_t allowed[] = {kCyan, 0xFFFF00, 0xFF0000, 0x008000, 0x0000FF, 0x8000FF};
    for (int y = 0; y < 228; ++y)
        for (int x = 0; x < 500; ++x) {
            bool ok = false;
            for (uint32_t a : allowed) ok |= pixel(s, x, y) == a;
            ASSERT_TRUE(ok) << "(" << x << ", " << y << ") has " << std::hex << pixel(s, x, y);
        }
}

TEST(ScenePixels, TheStarsTakeTwentyNumbersAndMoveOnEveryRepaint)
{
    RunningGame game;
    HWND w = game.window();
    GameSrand(4242);
    DrawScene(w, 0);
    // A second generator with the same seed predicts the numbers the scene takes from the game's
    // own.
    Generator r(4242);
    int x = 0, y = 0;
    // The column is drawn before the row, and swapping the two would misplace the prediction.
    // Columns reach 489 and rows 81, so a star's compared 9 x 9 pixels stay within the 500 x 92
    // sky. After the loop x and y hold the tenth star, which no later star can overlap.
    for (int n = 0; n < 10; ++n) {
        x = r.next() % 490;
        y = r.next() % 82;
    }
    // Both generators give the same next number if the scene took exactly twenty; one more or
    // fewer would put them out of step.
    EXPECT_EQ(GameRand(), r.next()) << "ten stars, two numbers each";
    /* The last star lies uncovered where its two numbers put it. */
    const plat::Surface first = game.pixels();
    for (int dy = 0; dy < 9; ++dy)
        for (int dx = 0; dx < 9; ++dx)
            ASSERT_EQ(pixel(first, x + dx, y + dy), bitmap_pixel(hBkgndDC, dx, dy))
                << "star at (" << x << ", " << y << ")";

    // The generator isn't seeded again, so this painting goes on with later numbers and the stars
    // land elsewhere.
    DrawScene(w, 0);
    EXPECT_NE(gametest::first_difference(first, game.pixels(), RECT{0, 0, 500, 92}), "") << "the stars moved";
}

TEST(ScenePixels, TheFloorColourIsTheLastScenesAndOnlyOneBrushLives)
{
    RunningGame game;
    HWND w = game.window();
    DrawScene(w, 0);
    // Counted after a first scene, so the floor brush in use is already part of the number. A
    // brush left behind at a change of scene would raise the count after the six paintings below.
    const int brushes = plat::headless::object_counts().brush;
    for (short lvl : {5, 6, 1, 12, 13, 8}) DrawScene(w, lvl);
    EXPECT_EQ(plat::headless::object_counts().brush, brushes);
    // Level 8 was painted last, and 8 / 2 picks entry 4.
    EXPECT_EQ(pixel(game.pixels(), 250, 200), kFloor[4]);
}

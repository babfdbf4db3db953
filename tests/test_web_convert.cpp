/*
 * DESCRIPTION: The browser backend's pure conversions, checked without a
 * browser: the scale in device pixels that fits the page, a finger steering as a
 * touchpad, the DOM's key codes as the platform's virtual keys, the keys left to
 * the browser, the canvas's RGBA, the thief drawn into it and as a CSS cursor.
 */
#include <gtest/gtest.h>

#include "platform/api.h"
#include "platform/backend/web/web_convert.h"

using namespace plat;

namespace {

/* A room measured in device pixels, and the scale and area that fit it. */
struct FitCase {
    int roomW, roomH;
    double scale;
    int areaW, areaH;
    const char *what;
};

/* fit is the case's, and its canvas fits the room where there is one. */
void expect_fit(const web::Fit &fit, const FitCase &c)
{
    EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.what;
    EXPECT_EQ(fit.areaW, c.areaW) << c.what;
    EXPECT_EQ(fit.areaH, c.areaH) << c.what;
    if (c.roomW > 0) {
        EXPECT_LE(fit.areaW * fit.scale, c.roomW + 1e-9) << c.what << ": the canvas fits the room";
        EXPECT_LE(fit.areaH * fit.scale, c.roomH + 1e-9) << c.what << ": the canvas fits the room";
    }
}

/* A cursor transparent but for three pixels: (0, 0) AND 0 XOR 0, (1, 0) AND 0
   XOR 1 and (0, 1) AND 1 XOR 1. */
res::Cursor three_pixel_cursor()
{
    res::Cursor c;
    c.andMask.fill(0xFF);
    c.xorMask.fill(0x00);
    c.andMask[0] = 0x3F;
    c.xorMask[0] = 0x40;
    c.xorMask[4] = 0x80;
    return c;
}

} // namespace

TEST(WebScale, TheLargestWholeNumberOfDevicePixelsThatFitsTheRoom)
{
    /* The main window (500 x 280) in rooms measured in device pixels; the canvas
       then shows the whole room at that scale. */
    const FitCase cases[] = {
        {1366, 573, 2, 683, 286, "a laptop's page at ratio 1, the main window alone: 2"},
        {1170, 1920, 2, 585, 960, "a phone upright at ratio 3 (390 CSS pixels wide)"},
        {2532, 918, 3, 844, 306, "the phone on its side"},
        {1250, 742, 2, 625, 371, "ratio 1.25: 2 device pixels a pixel, not the 2.5 a CSS scale gives"},
        {3840, 2072, 7, 548, 296, "a 4K screen"},
        {500, 280, 1, 500, 280, "exactly the window"},
        {1000, 559, 1, 1000, 559, "one device pixel short of 2"},
        {400, 280, 0.8, 500, 350, "narrower than the window: scaled down, the whole room shown"},
        {320, 140, 0.5, 640, 280, "lower than half: scaled down by height"},
        {0, 0, 1, 500, 280, "no room yet"},
    };
    for (const FitCase &c : cases) expect_fit(web::fit_room(500, 280, c.roomW, c.roomH), c);
}

TEST(WebScale, TheTallestBoxFitsTheRoomAsOnTheDesktop)
{
    /* The main window (500 x 280) and its tallest box (the high scores, 339
       high with its frame): the scale at which both fit, as the desktop picks
       it; the area then holds the box wholly. Before, the main window alone
       chose, and the high scores lost their bottom rows and their OK. */
    constexpr int kBox = 339;
    const FitCase cases[] = {
        {2560, 1600, 4, 640, 400, "1280 x 900 at ratio 2: 4, where the main window alone gave 5"},
        {1366, 573, 1, 1366, 573, "a laptop's page at ratio 1: 1, where the main window alone gave 2"},
        {1704, 960, 2, 852, 480, "a 568 x 320 phone on its side at ratio 3, all the viewport the game's"},
        {3840, 2072, 6, 640, 345, "a 4K screen: 6, not 7"},
        {640, 300, 300.0 / kBox, 723, kBox, "the main window fits but not the box: scaled down by the box"},
        {400, 320, 0.8, 500, 400, "narrower than the window: scaled down by the width, the box fits"},
    };
    for (const FitCase &c : cases) {
        ASSERT_GT(c.roomW, 0) << c.what;
        const web::Fit fit = web::fit_room(500, 280, c.roomW, c.roomH, kBox);
        expect_fit(fit, c);
        EXPECT_GE(fit.areaH, kBox) << c.what << ": the box fits the area";
    }
    /* Cut to whole grains, the area stays as high as the box. */
    web::Fit fit{2, 500, kBox};
    web::fit_grain(fit, 500, 280, 5, kBox);
    EXPECT_EQ(fit.areaH, kBox);
}

TEST(WebScale, AtRatiosLikeOnePointFiveTheCanvasSidesAreWholeGrains)
{
    /* The browser may snap what it paints to whole CSS pixels: at 1.5 every
       third device pixel starts one, at 1.25 every fifth, at 2 every second. */
    struct Case {
        double scale;
        int areaW, areaH, grain, wantW, wantH;
        const char *what;
    } cases[] = {
        {3, 500, 307, 3, 500, 307, "3 device pixels a pixel at 1.5: every side whole already"},
        {2, 683, 285, 5, 680, 285, "2 at 1.25: 1366 device pixels cut to 1360, 570 kept"},
        {2, 683, 285, 1, 683, 285, "ratio 1 or 2: no grain"},
        {2, 503, 283, 5, 500, 280, "cut down as far as the picture, never below it"},
        {0.5, 640, 280, 3, 640, 280, "scaled down: left as it is"},
    };
    for (const Case &c : cases) {
        web::Fit fit{c.scale, c.areaW, c.areaH};
        // fit_grain changes fit in place; 500 x 280 is the picture it must not cut into. A side is
        // right when area times scale is a multiple of the grain: 683 * 2 = 1366 is no multiple of
        // 5, 680 * 2 = 1360 is. The area must stay whole too, so at scale 2 and grain 5 it shrinks
        // in steps of 5, and 503 x 283 ends exactly at 500 x 280.
        web::fit_grain(fit, 500, 280, c.grain);
        EXPECT_EQ(fit.areaW, c.wantW) << c.what;
        EXPECT_EQ(fit.areaH, c.wantH) << c.what;
    }
}

TEST(WebTouch, AFingerSteersTheThiefByItsMovementAsATouchpad)
{
    // The area reaches 8 pixels past a 500 x 280 picture on each side. Right and bottom are
    // exclusive, as in Win32 rectangles, so the lowest row the thief can reach is 287.
    const RECT area{-8, -8, 508, 288};
    struct Step {
        double fingerX, fingerY;
        LONG thiefX, thiefY;
        const char *what;
    } steps[] = {
        {300.0, 100.0, 40, 50, "putting the finger down far away does not move the thief"},
        {310.0, 100.0, 50, 50, "ten pixels right"},
        {310.4, 100.4, 50, 50, "less than a pixel: not yet"},
        {310.8, 100.8, 51, 51, "the fractions add up"},
        {-1000.0, 100.8, -8, 51, "kept inside the screen area on the left"},
        {-1010.0, 5000.0, -8, 287, "and at the bottom"},
        {-1000.0, 4990.0, 2, 277, "steering back starts from the edge, not from where the finger went"},
    };
    web::Touchpad pad;
    pad.put_down(steps[0].fingerX, steps[0].fingerY, POINT{40, 50});
    for (const Step &s : steps) {
        // Row 0 is the put_down above, not a move. It is told by its address because the loop has
        // no index.
        if (&s == &steps[0]) continue;
        // The position keeps its fractions between calls: two steps of 0.4 take 50 to 50.8, which
        // reads as 51, while 50.4 still read as 50. It is also held inside the area before the
        // next step is added, so after the finger went to -1010, ten pixels back give -8 + 10 = 2
        // at once.
        const POINT p = pad.move(s.fingerX, s.fingerY, area);
        EXPECT_EQ(p.x, s.thiefX) << s.what;
        EXPECT_EQ(p.y, s.thiefY) << s.what;
    }
    /* Lifted and put down again elsewhere: the thief stays where it was. */
    pad.put_down(10.0, 10.0, POINT{2, 277});
    // A move to the very point of put_down adds nothing. If the end of the earlier touch were
    // still the reference, the jump from (-1000, 4990) to (10, 10) would throw the thief across
    // the area.
    const POINT p = pad.move(10.0, 10.0, area);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 277);
}

TEST(WebKeys, DomKeyCodesAreThePlatformsVirtualKeys)
{
    struct Case {
        int dom, vk;
        const char *what;
    } cases[] = {
        {65, 'A', "a letter"},  {90, 'Z', "the last letter"}, {48, '0', "a digit"},      {112, VK_F1, "F1"},
        {113, VK_F2, "F2"},     {114, VK_F3, "F3"},           {121, VK_F10, "F10"},      {13, VK_RETURN, "Enter"},
        {27, VK_ESCAPE, "Esc"}, {9, VK_TAB, "Tab"},           {32, VK_SPACE, "Space"},   {37, VK_LEFT, "Left"},
        {40, VK_DOWN, "Down"},  {18, VK_MENU, "Alt"},         {8, VK_BACK, "Backspace"}, {46, VK_DELETE, "Delete"},
        {36, VK_HOME, "Home"},  {35, VK_END, "End"},          {91, 0, "the system key"}, {186, 0, "a punctuation key"},
        {0, 0, "no key"},
    };
    // Handing each number through unchanged would pass for the letters but not here: 91 and 186
    // must come back as 0, the same answer as for no key.
    for (const Case &c : cases) EXPECT_EQ(web::virtual_key(c.dom), c.vk) << c.what;
}

TEST(WebKeys, ReloadDeveloperToolsShortcutsAndTabOutsideBoxesStayTheBrowsers)
{
    using web::KeyUse;
    // The four flags stand in the order in which key_use takes them, so {9, false, false, false,
    // true} is Tab with a box open. Tab and Enter appear twice because a flag alone changes their
    // answer.
    struct Case {
        int dom;
        bool ctrl, alt, meta, boxOpen;
        KeyUse use;
        const char *what;
    } cases[] = {
        {116, false, false, false, false, KeyUse::Browser, "F5 reloads"},
        {122, false, false, false, false, KeyUse::Browser, "F11 is the browser's full screen"},
        {123, false, false, false, false, KeyUse::Browser, "F12 opens the developer tools"},
        {82, true, false, false, false, KeyUse::Browser, "Ctrl+R"},
        {87, false, false, true, false, KeyUse::Browser, "Meta+W"},
        {113, false, false, false, false, KeyUse::Game, "F2 starts a game"},
        {121, false, false, false, false, KeyUse::Game, "F10 opens the menu"},
        {18, false, false, false, false, KeyUse::Game, "Alt opens the menu"},
        {9, false, false, false, true, KeyUse::Game, "Tab moves in a box"},
        {9, false, false, false, false, KeyUse::Browser, "Tab with no box open goes on to the page's controls"},
        {13, false, true, false, false, KeyUse::FullScreen, "Alt+Enter: full screen, as on the desktop"},
        {13, false, false, false, true, KeyUse::Game, "Enter alone presses a box's button"},
        {71, false, true, false, false, KeyUse::Game, "Alt+G opens the Game menu"},
        {71, false, false, false, false, KeyUse::Game, "a letter"},
    };
    for (const Case &c : cases) EXPECT_EQ(web::key_use(c.dom, c.ctrl, c.alt, c.meta, c.boxOpen), c.use) << c.what;
}

TEST(WebPixels, ARectangleBecomesCanvasRgba)
{
    Surface s(4, 3, 0x000000);
    s.row(1)[2] = 0x123456;
    s.row(2)[3] = 0xFF8000;
    std::vector<uint8_t> rgba;
    // The rectangle covers columns 2 and 3 of rows 1 and 2, as right and bottom are exclusive:
    // four pixels, 16 bytes, row by row. A surface pixel is 0xRRGGBB, so 0x123456 gives 0x12,
    // 0x34, 0x56, and alpha is 255 throughout.
    web::rgba_of(s, RECT{2, 1, 4, 3}, rgba);
    const std::vector<uint8_t> expected = {0x12, 0x34, 0x56, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0xFF, 0x80, 0x00, 255};
    EXPECT_EQ(rgba, expected);
}

TEST(WebCursor, MasksBecomeAPictureGrownWithTheCanvas)
{
    const res::Cursor c = three_pixel_cursor();
    struct Case {
        int x, y;
        uint8_t r, a;
        const char *what;
    } cases[] = {
        {0, 0, 0, 255, "AND 0 XOR 0 is black"},
        {1, 1, 0, 255, "grown: the same pixel one row down at scale 2"},
        {2, 0, 255, 255, "AND 0 XOR 1 is white"},
        {4, 0, 0, 0, "AND 1 XOR 0 lets the page show"},
        {0, 2, 0, 255, "AND 1 XOR 1 cannot invert: black"},
    };
    const std::vector<uint8_t> rgba = web::cursor_rgba(c, 2);
    ASSERT_EQ(rgba.size(), size_t(64 * 64 * 4));
    for (const Case &k : cases) {
        const uint8_t *p = &rgba[(size_t(k.y) * 64 + size_t(k.x)) * 4];
        EXPECT_EQ(p[0], k.r) << k.what;
        EXPECT_EQ(p[3], k.a) << k.what;
    }
}

TEST(WebCursor, DrawnIntoThePictureItInvertsAsADesktopDoes)
{
    const res::Cursor c = three_pixel_cursor();
    /* A 3 x 3 picture of 0x204060 with the cursor's corner at (1, 1). */
    const RECT r{0, 0, 3, 3};
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 9; ++i) rgba.insert(rgba.end(), {0x20, 0x40, 0x60, 255});
    web::draw_cursor(rgba, r, c, 1, 1);
    struct Case {
        int x, y;
        uint8_t r, g, b;
        const char *what;
    } cases[] = {
        {0, 0, 0x20, 0x40, 0x60, "outside the cursor: the picture"},
        {1, 1, 0, 0, 0, "AND 0 XOR 0 is black"},
        {2, 1, 255, 255, 255, "AND 0 XOR 1 is white"},
        {1, 2, 0xDF, 0xBF, 0x9F, "AND 1 XOR 1 inverts the picture"},
        {2, 2, 0x20, 0x40, 0x60, "AND 1 XOR 0 lets the picture show"},
    };
    for (const Case &k : cases) {
        const uint8_t *p = &rgba[(size_t(k.y) * 3 + size_t(k.x)) * 4];
        EXPECT_EQ(p[0], k.r) << k.what;
        EXPECT_EQ(p[1], k.g) << k.what;
        EXPECT_EQ(p[2], k.b) << k.what;
        EXPECT_EQ(p[3], 255) << k.what;
    }
}

TEST(WebCursor, WholeDevicePixelsAsThePicturesUpToWhatBrowsersShow)
{
    struct Case {
        double scale, ratio;
        int cursor;
        const char *what;
    } cases[] = {
        {0, 1, 1, "no picture yet"},
        {1, 1, 1, "1x"},
        {2, 1, 2, "2x"},
        {4, 1, 4, "4x: 128 CSS pixels"},
        {5, 1, 4, "5x at ratio 1: no larger than 128 CSS pixels"},
        {8, 1, 4, "8x at ratio 1"},
        {2, 1.25, 2, "ratio 1.25: 2 device pixels a cursor pixel, never 2.5"},
        {3, 1.5, 3, "ratio 1.5"},
        {6, 3, 6, "ratio 3: 64 CSS pixels"},
        {0.5, 1, 1, "a picture scaled down: the cursor at one device pixel"},
        {7, 1.25, 5, "ratio 1.25: 160 device pixels are 128 CSS pixels"},
    };
    // The cursor follows the picture's scale between 1 and a limit of 128 CSS pixels. With 32
    // cursor pixels a side that limit is 4 times the ratio: at 1.25 it is 5, since 32 * 5 / 1.25 =
    // 128, so scale 7 gives 5.
    for (const Case &c : cases) EXPECT_EQ(web::cursor_scale(c.scale, c.ratio), c.cursor) << c.what;
}

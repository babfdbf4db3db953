/*
 * DESCRIPTION: The browser backend's pure conversions, checked without a
 * browser: the whole-number scale that fits the page, the DOM's key codes as the
 * platform's virtual keys, the keys left to the browser, the canvas's RGBA and
 * the thief as a CSS cursor picture.
 */
#include <gtest/gtest.h>

#include "platform/api.h"
#include "platform/backend/web/web_convert.h"

using namespace plat;

TEST(WebScale, TheLargestWholeNumberThatFitsTheView)
{
    struct Case {
        int areaW, areaH, viewW, viewH, scale;
    } cases[] = {
        {516, 407, 1160, 830, 2},  {516, 407, 1548, 1221, 3}, {516, 407, 1547, 1300, 2},
        {516, 407, 1920, 1000, 2}, {516, 407, 400, 300, 1}, /* too small: still 1 */
        {516, 407, 516, 407, 1},   {0, 0, 800, 600, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(web::fit_scale(c.areaW, c.areaH, c.viewW, c.viewH), c.scale)
            << c.areaW << "x" << c.areaH << " in " << c.viewW << "x" << c.viewH;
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
    for (const Case &c : cases) EXPECT_EQ(web::virtual_key(c.dom), c.vk) << c.what;
}

TEST(WebKeys, ReloadDeveloperToolsAndShortcutsStayTheBrowsers)
{
    struct Case {
        int dom;
        bool ctrl, meta, browsers;
        const char *what;
    } cases[] = {
        {116, false, false, true, "F5 reloads"},
        {122, false, false, true, "F11 is the browser's full screen"},
        {123, false, false, true, "F12 opens the developer tools"},
        {82, true, false, true, "Ctrl+R"},
        {87, false, true, true, "Meta+W"},
        {113, false, false, false, "F2 starts a game"},
        {121, false, false, false, "F10 opens the menu"},
        {18, false, false, false, "Alt opens the menu"},
        {9, false, false, false, "Tab moves in a box"},
        {71, false, false, false, "a letter"},
    };
    for (const Case &c : cases) EXPECT_EQ(web::key_belongs_to_browser(c.dom, c.ctrl, c.meta), c.browsers) << c.what;
}

TEST(WebPixels, ARectangleBecomesCanvasRgba)
{
    Surface s(4, 3, 0x000000);
    s.row(1)[2] = 0x123456;
    s.row(2)[3] = 0xFF8000;
    std::vector<uint8_t> rgba;
    web::rgba_of(s, RECT{2, 1, 4, 3}, rgba);
    const std::vector<uint8_t> expected = {0x12, 0x34, 0x56, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0xFF, 0x80, 0x00, 255};
    EXPECT_EQ(rgba, expected);
}

TEST(WebCursor, MasksBecomeAPictureGrownWithTheCanvas)
{
    res::Cursor c;
    c.andMask.fill(0xFF); /* transparent everywhere ... */
    c.xorMask.fill(0x00);
    c.andMask[0] = 0x3F; /* ... but (0, 0) black and (1, 0) white */
    c.xorMask[0] = 0x40;
    c.andMask[4] = 0x7F; /* (0, 1): AND 1 XOR 1, inverting: shown black */
    c.xorMask[4] = 0x80;
    c.andMask[4] = 0xFF;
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

TEST(WebCursor, GrowsWithThePictureUpToWhatBrowsersShow)
{
    const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {4, 4}, {5, 4}, {8, 4}};
    for (const auto &c : cases) EXPECT_EQ(web::cursor_scale(c[0]), c[1]) << "picture scale " << c[0];
}

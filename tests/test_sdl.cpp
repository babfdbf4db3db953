/*
 * DESCRIPTION: Tests of the SDL backend: its pure conversions (keys, modifiers,
 * buttons, scale, cursor and icon pictures, the beep's tone, wait timeouts), then
 * the backend itself on a private X server (Xvfb, started here) or, without one,
 * on the display in DISPLAY; the live tests skip when there is neither.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/backend/sdl/sdl_audio.h"
#include "platform/backend/sdl/sdl_backend.h"

using namespace plat;
using namespace plat::sdl;

/* ---------------------------------------------------------------------------
 * Keys, modifiers and buttons
 * ------------------------------------------------------------------------- */

TEST(SdlKeys, SdlKeysBecomeTheVirtualKeysOfTheOriginalPlatform)
{
    // One key: SDL's code, the virtual key expected for it, where 0 means the program does not see
    // the key, and the text for a failure.
    struct Case {
        SDL_Keycode sdl;
        int vk;
        const char *what;
    };
    // Letters and digits map to their ASCII codes, letters in upper case. Left and right Shift,
    // Ctrl and Alt each share one code, as do the two Enter keys, so the program cannot tell the
    // sides apart.
    const Case cases[] = {
        {SDLK_a, 'A', "a is upper-case A"},
        {SDLK_z, 'Z', "z is upper-case Z"},
        {SDLK_m, 'M', "m"},
        {SDLK_0, '0', "digit 0"},
        {SDLK_9, '9', "digit 9"},
        {SDLK_F1, 0x70, "F1"},
        {SDLK_F2, 0x71, "F2 (new game)"},
        {SDLK_F3, 0x72, "F3 (pause)"},
        {SDLK_F10, 0x79, "F10 (menu bar)"},
        {SDLK_F12, 0x7B, "F12"},
        {SDLK_LEFT, 0x25, "left"},
        {SDLK_UP, 0x26, "up"},
        {SDLK_RIGHT, 0x27, "right"},
        {SDLK_DOWN, 0x28, "down"},
        {SDLK_HOME, 0x24, "home"},
        {SDLK_END, 0x23, "end"},
        {SDLK_RETURN, 0x0D, "enter"},
        {SDLK_KP_ENTER, 0x0D, "keypad enter"},
        {SDLK_ESCAPE, 0x1B, "escape"},
        {SDLK_TAB, 0x09, "tab"},
        {SDLK_BACKSPACE, 0x08, "backspace"},
        {SDLK_DELETE, 0x2E, "delete"},
        {SDLK_SPACE, 0x20, "space"},
        {SDLK_LSHIFT, 0x10, "left shift"},
        {SDLK_RSHIFT, 0x10, "right shift"},
        {SDLK_LCTRL, 0x11, "left ctrl"},
        {SDLK_RCTRL, 0x11, "right ctrl"},
        {SDLK_LALT, 0x12, "left alt"},
        {SDLK_RALT, 0x12, "right alt"},
        {SDLK_AUDIOPLAY, 0, "a media key is not seen"},
        {SDLK_UNKNOWN, 0, "an unknown key is not seen"},
    };
    for (const Case &c : cases) EXPECT_EQ(virtual_key(c.sdl), c.vk) << c.what;
}

TEST(SdlKeys, ModifierStatesBecomeShiftCtrlAndAltAndNothingElse)
{
    struct Case {
        uint16_t sdl;
        unsigned mods;
        const char *what;
    };
    // Either side's key sets the same single flag, and lock keys leave no trace. Were Num Lock let
    // through, a plain key press would look modified for as long as the lock is on.
    const Case cases[] = {
        {KMOD_NONE, 0, "none"},
        {KMOD_LSHIFT, kModShift, "left shift"},
        {KMOD_RSHIFT, kModShift, "right shift"},
        {KMOD_RCTRL, kModCtrl, "right ctrl"},
        {KMOD_LALT, kModAlt, "left alt"},
        {KMOD_LALT | KMOD_LSHIFT | KMOD_LCTRL, kModAlt | kModShift | kModCtrl, "all three"},
        {KMOD_NUM | KMOD_CAPS, 0, "num lock and caps lock are no modifiers"},
    };
    for (const Case &c : cases) EXPECT_EQ(modifiers(c.sdl), c.mods) << c.what;
}

// SDL counts the middle button as 2 and the right one as 3, so these two change places on the way.
// Extra buttons give 0.
TEST(SdlKeys, MouseButtonsAreNumberedLeftRightMiddle)
{
    EXPECT_EQ(mouse_button(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(mouse_button(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(mouse_button(SDL_BUTTON_MIDDLE), 3);
    EXPECT_EQ(mouse_button(SDL_BUTTON_X1), 0);
}

/* ---------------------------------------------------------------------------
 * Scale and coordinates
 * ------------------------------------------------------------------------- */

TEST(SdlScale, TheStartScaleIsTheLargestAtWhichTheFramedWindowAndTheTallestBoxFitTheUsableArea)
{
    // The sizes the layer describes: the main window's 500 x 280 surface and the
    // high-score table, 192 dialog units of the 8-point face with frame and caption
    // (344). The frame around the main window is taken as 8 wide and 40 high.
    struct Case {
        int w, h, box, scale;
        const char *what;
    };
    // A scale s fits when 500 s + 8 is within the width, and both 280 s + 40 and the box height
    // times s are within the height. For 1920 x 1032 at 3 that is 1508, 880 and 1032, which just
    // fits; one row less drops to 2. A box height of 0 sets no limit, and the result is at least
    // 1.
    const Case cases[] = {
        {1280, 800, 344, 2, "1280 x 800 without panels: 1008 x 600 and the box 688; 3 would be 1508 wide"},
        {1280, 768, 344, 2, "1280 x 800 less a panel of 32"},
        {1366, 768, 344, 2, "1366 x 768: the window at 3 (1508) is wider"},
        {1366, 728, 344, 2, "1366 x 768 less a task bar of 40"},
        {1920, 1080, 344, 3, "full HD: 1508 x 880 and the box 1032; 4 would be 1160 high"},
        {1920, 1048, 344, 3, "full HD less a top bar of 32"},
        {1920, 1032, 344, 3, "the box at 3 exactly as high as the area"},
        {1920, 1031, 344, 2, "a row less: the box at 3 no longer fits"},
        {1024, 768, 344, 2, "XGA: 1008 wide at 2"},
        {1008, 768, 344, 2, "exactly the window at 2 with its borders"},
        {1007, 768, 344, 1, "a column less: the borders no longer fit beside it"},
        {1280, 600, 0, 2, "no box: exactly the window at 2 with its title bar"},
        {1280, 599, 0, 1, "no box, a row less: the title bar no longer fits above it"},
        {2560, 1440, 344, 4, "QHD: the box at 4 (1376) within 1440"},
        {3840, 2160, 344, 6, "4K: the box at 7 (2408) is higher"},
        {7680, 4320, 344, 12, "8K: the box at 13 (4472) is higher"},
        {640, 480, 344, 1, "an area too small for even one still gets 1"},
        {0, 0, 344, 1, "no area known"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choose_scale(c.w, c.h, 500, 280, c.box), c.scale) << c.what << ": " << c.w << "x" << c.h;
}

TEST(SdlScale, AWindowStartsInsideTheUsableAreaMovedInByAsLittleAsItTakes)
{
    // The rule for one axis: the position asked for, the window's size, and the start and length
    // of the usable area. The horizontal and vertical placement can use it alike.
    struct Case {
        int wanted, size, start, span, at;
        const char *what;
    };
    // A window at 170 with size 688 would end at 858, so in an area of 800 it moves to 800 - 688 =
    // 112. When the window is larger than the area, the start wins over the end, which keeps the
    // caption reachable.
    const Case cases[] = {
        {100, 560, 0, 800, 100, "the main window at 2 on 1280 x 800: where it asked"},
        {170, 688, 0, 800, 112, "the high scores at 2 below it: moved up to end at the bottom"},
        {170, 688, 32, 736, 80, "the same under a top bar of 32 and a screen of 768"},
        {112, 688, 0, 800, 112, "ending exactly at the bottom: not moved"},
        {-30, 200, 0, 800, 0, "left of or above the area: moved in to its start"},
        {10, 200, 32, 736, 32, "under a panel at the top: moved below it"},
        {100, 900, 0, 800, 0, "larger than the area: at its start, the caption in reach"},
        {100, 900, 36, 760, 36, "larger than an area that starts later: at its start"},
        {2000000000, 500, 0, 800, 300, "far out: no overflow"},
    };
    for (const Case &c : cases) EXPECT_EQ(keep_within(c.wanted, c.size, c.start, c.span), c.at) << c.what;
}

TEST(SdlScale, APictureTakesTheLargestWholeScaleThatFitsCentredWithTheOddPixelRightAndDown)
{
    struct Case {
        int areaW, areaH, scale, x, y;
        const char *what;
    };
    // The scale is the smaller of the two whole quotients, but at least 1, and the rest is halved.
    // For 1499 x 839 the quotients are 2 and 2, leaving 499 and 279, so the corner is at 249, 139.
    // Negative rests round down as well: 399 - 500 = -101 gives -51, where plain C++ division
    // would give -50.
    const Case cases[] = {
        {500, 280, 1, 0, 0, "the window at its own size"},
        {1000, 560, 2, 0, 0, "exactly twice"},
        {1499, 839, 2, 249, 139, "a pixel short of three: two, centred"},
        {1920, 1080, 3, 210, 120, "full HD fullscreen: three, centred (1500 x 840)"},
        {1280, 1024, 2, 140, 232, "1280 x 1024 fullscreen: two"},
        {1024, 280, 1, 262, 0, "wide but not tall: the height decides"},
        {501, 281, 1, 0, 0, "an odd pixel left over goes right and down"},
        {400, 200, 1, -50, -40, "too small even at one: centred, overhanging"},
        {399, 199, 1, -51, -41, "an odd overhang: the extra pixel is cut on the left and top"},
    };
    for (const Case &c : cases) {
        Fit f = fit_picture(c.areaW, c.areaH, 500, 280);
        EXPECT_EQ(f.scale, c.scale) << c.what;
        EXPECT_EQ(f.x, c.x) << c.what;
        EXPECT_EQ(f.y, c.y) << c.what;
    }
}

TEST(SdlScale, MousePositionsMapBackThroughTheScaleAndThePicturesPlace)
{
    // A window of 1100 x 600 shows the 500 x 280 picture at 2 from (50, 20).
    const Fit f = fit_picture(1100, 600, 500, 280);
    struct Case {
        int mx, my, x, y;
        const char *what;
    };
    // Positions left of or above the picture must round down. At 49 the distance is -1, which
    // divided by 2 has to become -1; plain division gives 0, and a click on the black border would
    // hit the picture's first column.
    const Case cases[] = {
        {50, 20, 0, 0, "the picture's first device pixel"},
        {51, 21, 0, 0, "the rest of its square"},
        {52, 20, 1, 0, "the next square"},
        {1049, 579, 499, 279, "the last device pixel"},
        {49, 19, -1, -1, "the black border left of and above the picture stays outside"},
        {1050, 580, 500, 280, "right of and below it likewise"},
        {0, 0, -25, -10, "the window's corner"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(picture_coordinate(c.mx, f.x, f.scale), c.x) << c.what;
        EXPECT_EQ(picture_coordinate(c.my, f.y, f.scale), c.y) << c.what;
    }
}

TEST(SdlScale, ChangedRectanglesAreCopiedGrownByTheScaleAtTheirPlaceAndCutToTheTarget)
{
    // A 6 x 4 picture of distinct pixels, shown into a 16 x 12 target.
    const int pw = 6, ph = 4, tw = 16, th = 12;
    std::vector<uint32_t> picture(size_t(pw * ph));
    // Each source pixel has a value of its own, 0x100000 to 0x100017, so a copy from a wrong
    // position cannot pass unnoticed.
    for (int i = 0; i < pw * ph; ++i) picture[size_t(i)] = 0x100000u + uint32_t(i);
    struct Case {
        RECT r;
        int scale, x, y;
        const char *what;
    };
    // The places and scales are chosen to reach the target's edges. In the last case the pixel
    // grows to x 13 to 14 and y 11 to 12, and since the target has 12 rows, just row 11 is drawn.
    const Case cases[] = {
        {{0, 0, 6, 4}, 1, 0, 0, "the whole picture at scale 1"},
        {{1, 1, 4, 3}, 1, 5, 2, "a part at 1, moved"},
        {{0, 0, 6, 4}, 2, 2, 2, "the whole picture at 2, centred"},
        {{2, 1, 5, 3}, 3, -1, -2, "a part at 3, its corner off the target: cut there"},
        {{0, 0, 6, 4}, 3, 0, 0, "the whole at 3 is wider than the target: cut on the right"},
        {{3, 0, 4, 1}, 2, 7, 11, "one pixel at 2 half below the target"},
    };
    for (const Case &c : cases) {
        // A colour that does not occur in the picture marks the target, so a pixel written outside
        // the rectangle is found as well as one left out.
        const uint32_t before = 0xABCDEFu;
        std::vector<uint32_t> target(size_t(tw * th), before);
        copy_scaled(picture.data(), size_t(pw), c.r, c.scale, target.data(), size_t(tw), tw, th, c.x, c.y);
        // The rectangle is worked out separately from the copy. The loop below holds both to the
        // same standard: a target pixel lies in it exactly when the copy should have changed that
        // pixel.
        RECT t = scaled_rect(c.r, c.scale, c.x, c.y, tw, th);
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                // Independently: which picture pixel a target pixel shows, if any.
                const int dx = tx - c.x, dy = ty - c.y;
                // The sign is tested before dividing, because integer division rounds towards zero
                // and a distance of -1 would otherwise count as source pixel 0.
                const int px = dx >= 0 ? dx / c.scale : -1, py = dy >= 0 ? dy / c.scale : -1;
                const bool inside =
                    dx >= 0 && dy >= 0 && px >= c.r.left && px < c.r.right && py >= c.r.top && py < c.r.bottom;
                // A pixel outside the changed rectangle, or beyond the picture's place, must still
                // have the marking colour.
                const uint32_t want = inside ? picture[size_t(py * pw + px)] : before;
                ASSERT_EQ(target[size_t(ty * tw + tx)], want) << c.what << ": target " << tx << "," << ty;
                ASSERT_EQ(inside, tx >= t.left && tx < t.right && ty >= t.top && ty < t.bottom)
                    << c.what << ": the scaled rectangle at " << tx << "," << ty;
            }
    }
}

TEST(SdlScale, ScaledCoordinatesRoundTowardsMinusInfinity)
{
    struct Case {
        int scaled, scale, layer;
    };
    // Negative values show the rounding: -3 at scale 2 is -2, not the -1 of plain division. Scale
    // 1 leaves a number as it is, whatever its sign.
    const Case cases[] = {
        {0, 2, 0},   {1, 2, 0},   {2, 2, 1},   {999, 2, 499}, {-1, 2, -1},
        {-2, 2, -1}, {-3, 2, -2}, {-1, 3, -1}, {7, 1, 7},     {-7, 1, -7},
    };
    for (const Case &c : cases) EXPECT_EQ(unscale(c.scaled, c.scale), c.layer) << c.scaled << " at scale " << c.scale;
}

/* ---------------------------------------------------------------------------
 * Cursor and icon pictures
 * ------------------------------------------------------------------------- */

namespace {

// Sets or clears one pixel in a 32 x 32 mask of one bit per pixel, four bytes to a row, with the
// leftmost pixel in a byte's highest bit. For (9, 17) this is byte 17 * 4 + 1 = 69 and bit 0x40.
// Both coordinates must be 0 to 31.
void set_bit(std::array<uint8_t, 128> &mask, int x, int y, bool on)
{
    uint8_t &byte = mask[size_t(y) * 4 + size_t(x) / 8];
    const uint8_t bit = uint8_t(0x80 >> (x % 8));
    byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

/* A cursor transparent everywhere (AND 1, XOR 0) but for four chosen pixels. */
res::Cursor four_pixel_cursor()
{
    res::Cursor c;
    c.name = "test";
    // The two hot spot coordinates differ, so exchanging x and y somewhere would be noticed.
    c.hotX = 3;
    c.hotY = 5;
    // Just the AND mask is filled; the pixels count as transparent because the XOR mask of a new
    // cursor is taken to be zero.
    c.andMask.fill(0xFF);
    set_bit(c.andMask, 0, 0, false); // black
    set_bit(c.andMask, 1, 0, false);
    set_bit(c.xorMask, 1, 0, true);   // white
    set_bit(c.xorMask, 31, 31, true); // inverting
    set_bit(c.andMask, 9, 17, false);
    set_bit(c.xorMask, 9, 17, true); // white, off the edge bytes
    return c;
}

} // namespace

TEST(SdlCursor, MasksBecomeTransparentBlackAndWhitePixels)
{
    const res::Cursor c = four_pixel_cursor();
    const ArgbImage image = cursor_image(c, 1);
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 32);
    struct Case {
        int x, y;
        uint32_t argb;
        const char *what;
    };
    // The neighbours at 8 and 10 check the bit order within a byte: a mask read from the lowest
    // bit would put the white pixel at x = 14 instead of 9. An inverting pixel has no counterpart
    // in an ARGB picture and is expected as black.
    const Case cases[] = {
        {0, 0, 0xFF000000, "AND 0 XOR 0 is black"},
        {1, 0, 0xFFFFFFFF, "AND 0 XOR 1 is white"},
        {2, 0, 0x00000000, "AND 1 XOR 0 is transparent"},
        {31, 31, 0xFF000000, "AND 1 XOR 1 (inverting) shows black"},
        {9, 17, 0xFFFFFFFF, "a white pixel inside the mask"},
        {8, 17, 0x00000000, "its left neighbour stays transparent"},
        {10, 17, 0x00000000, "its right neighbour stays transparent"},
    };
    for (const Case &k : cases) EXPECT_EQ(image.pixels[size_t(k.y) * 32 + size_t(k.x)], k.argb) << k.what;
    EXPECT_EQ(image.hotX, 3);
    EXPECT_EQ(image.hotY, 5);
}

TEST(SdlCursor, AScaledCursorGrowsEveryPixelAndItsHotSpotAlike)
{
    const res::Cursor c = four_pixel_cursor();
    // The unscaled picture, checked in the test before, is the reference: pixel (x, y) of the
    // larger one must equal (x / scale, y / scale) here.
    const ArgbImage one = cursor_image(c, 1);
    for (int scale : {2, 3}) {
        const ArgbImage big = cursor_image(c, scale);
        ASSERT_EQ(big.width, 32 * scale);
        ASSERT_EQ(big.height, 32 * scale);
        EXPECT_EQ(big.hotX, 3 * scale);
        EXPECT_EQ(big.hotY, 5 * scale);
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x)
                ASSERT_EQ(big.pixels[size_t(y) * size_t(big.width) + size_t(x)],
                          one.pixels[size_t(y / scale) * 32 + size_t(x / scale)])
                    << "scale " << scale << " at " << x << "," << y;
    }
}

TEST(SdlIcon, TheIconKeepsItsColoursAndSeeThroughPixelsAtAboutTheAskedSize)
{
    res::Icon icon;
    icon.width = icon.height = 32;
    // Palette entries hold red, green and blue without alpha; the finished picture must add an
    // alpha of 0xFF to those that are shown.
    icon.palette = {0x000000, 0xFF0000, 0x00FF00};
    icon.indices.assign(32 * 32, 1);
    icon.transparent.assign(32 * 32, 0);
    // Index 33 is row 1, column 1 of a picture 32 wide. Together with the see-through first pixel
    // it gives two places where a mistake in row or column would show.
    icon.indices[33] = 2;    // (1, 1) green
    icon.transparent[0] = 1; // (0, 0) see-through
    // Asking for 64 doubles the 32-pixel icon, so source pixel (1, 1) covers columns and rows 2
    // and 3, and (4, 4) belongs to source pixel (2, 2) again.
    const ArgbImage image = icon_image(icon, 64);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    EXPECT_EQ(image.pixels[0], 0x00000000u) << "see-through";
    EXPECT_EQ(image.pixels[1], 0x00000000u) << "see-through, grown";
    EXPECT_EQ(image.pixels[2], 0xFFFF0000u) << "red";
    EXPECT_EQ(image.pixels[2 * 64 + 2], 0xFF00FF00u) << "green, grown to 2 x 2";
    EXPECT_EQ(image.pixels[3 * 64 + 3], 0xFF00FF00u) << "green, grown to 2 x 2";
    EXPECT_EQ(image.pixels[4 * 64 + 4], 0xFFFF0000u) << "red again";

    res::Icon broken = icon;
    // Ten indices are left where 32 x 32 are needed. The conversion has to notice this and return
    // an empty picture instead of reading past the end.
    broken.indices.resize(10);
    EXPECT_TRUE(icon_image(broken, 64).pixels.empty()) << "an icon short of pixels gives no picture";
}

/* ---------------------------------------------------------------------------
 * The beep and the wait
 * ------------------------------------------------------------------------- */

TEST(SdlBeep, TheToneIsShortAudibleAndStartsAndEndsWithoutAClick)
{
    for (int rate : {44100, 48000}) {
        const std::vector<int16_t> tone = beep_tone(rate);
        // A tenth of the rate is 100 ms of samples: 4410 at 44100 and 4800 at 48000.
        ASSERT_EQ(tone.size(), size_t(rate / 10)) << "100 ms at " << rate;
        int peak = 0, biggestStep = 0;
        for (size_t i = 0; i < tone.size(); ++i) {
            peak = std::max(peak, std::abs(int(tone[i])));
            // The samples are widened to int before subtracting and taking the absolute value, so
            // no 16-bit limit gets in the way. The first sample has no predecessor and is skipped.
            if (i > 0) biggestStep = std::max(biggestStep, std::abs(int(tone[i]) - int(tone[i - 1])));
        }
        EXPECT_GT(peak, 4000) << "audible at " << rate;
        // 16384 is half of the 16-bit range on one side, so the tone stays below half the full
        // height.
        EXPECT_LT(peak, 16384) << "not at full blast at " << rate;
        EXPECT_LT(std::abs(int(tone.front())), 100) << "starts from silence at " << rate;
        EXPECT_LT(std::abs(int(tone.back())), 100) << "ends in silence at " << rate;
        // A sine of this pitch and height moves at most 2 pi f A / rate per sample;
        // a click would be a far bigger jump.
        EXPECT_LT(biggestStep, int(2 * 3.1416 * 660 * peak / rate) + 50) << "no jump at " << rate;
        int firstMs = 0;
        // A 660 Hz sine reaches its first crest after about 0.38 ms, well inside this first
        // millisecond. Without a fade the loop would therefore find nearly the full peak, and
        // staying under a quarter of it shows that the tone swells.
        for (size_t i = 0; i < size_t(rate / 1000); ++i) firstMs = std::max(firstMs, std::abs(int(tone[i])));
        EXPECT_LT(firstMs, peak / 4) << "fades in over a few milliseconds at " << rate;
    }
}

/* The beep's device lives only from a beep until a moment after it, so a silent
   game keeps no audio thread writing silence. SDL's dummy driver plays without
   any sound hardware. */
TEST(SdlBeep, TheDeviceOpensForABeepAndIsLetGoAMomentAfterIt)
{
    const char *saved = std::getenv("SDL_AUDIODRIVER");
    // The value is copied because the pointer from getenv may no longer hold after setenv changes
    // the variable.
    const std::string before = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        // The player lives in an inner block, so it is destroyed before the environment is put
        // back below.
        BeepPlayer player;
        EXPECT_FALSE(player.device_open()) << "no device before the first beep";
        player.beep();
        // Asks the condition every 5 ms until it holds or the time is up, then returns its final
        // answer. A quick machine goes on at once, and a slow one gets the whole time.
        const auto until = [&](auto done, int ms) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!done() && std::chrono::steady_clock::now() < end) SDL_Delay(5);
            return done();
        };
        // The beep may return before the device is open, so the test waits for one of two
        // outcomes: an open device, or the player giving up on sound.
        ASSERT_TRUE(until([&] { return player.device_open() || player.silent(); }, 3000))
            << "the beep neither opened the device nor found it missing within 3 s";
        if (player.silent()) GTEST_SKIP() << "SDL has no dummy audio driver here";
        EXPECT_TRUE(until([&] { return !player.device_open(); }, 5000))
            << "the device is still open 5 s after a 100 ms tone";
        // Closing the device is not enough; SDL's audio subsystem has to be shut down too.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the audio subsystem stops with the device";
    }
    // A variable that was not set before is removed instead of being set to an empty text, which
    // is a different state.
    if (saved) setenv("SDL_AUDIODRIVER", before.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST(SdlWait, WaitTimeoutsRoundDownSoTheWaitNeverEndsLateAndTheRestIsSleptExactly)
{
    struct Case {
        uint64_t now, wake;
        int ms;
        const char *what;
    };
    // Times are in microseconds and the result in whole milliseconds, rounded down: 54925 gives
    // 54, and the remaining 925 are left to be slept. A passed deadline must be caught before
    // subtracting, as 4000 - 5000 in unsigned numbers is huge. The far deadline exceeds an int in
    // milliseconds and is held at its maximum.
    const Case cases[] = {
        {1000, UINT64_MAX, -1, "no deadline waits for ever"},
        {5000, 5000, 0, "a deadline now does not wait"},
        {5000, 4000, 0, "a deadline passed does not wait"},
        {5000, 5001, 0, "less than a millisecond is slept, not waited for in whole milliseconds"},
        {5000, 6000, 1, "exactly one millisecond"},
        {5000, 6999, 1, "just under two milliseconds"},
        {0, 54925, 54, "one timer tick"},
        {0, uint64_t(1) << 62, 2147483647, "a far deadline is clamped"},
    };
    for (const Case &c : cases) EXPECT_EQ(wait_timeout_ms(c.now, c.wake), c.ms) << c.what;
}

TEST(SdlWait, AWaitOnTheDisplayEndsAtTheDeadlineToTheMicrosecond)
{
    struct Case {
        uint64_t now, wake;
        bool timed;
        int64_t seconds;
        long nanoseconds;
        const char *what;
    };
    // The span is split into whole seconds and nanoseconds below one second: 3999999 microseconds
    // become 3 seconds and 999999000 nanoseconds. The same start of 7 on both sides shows that the
    // difference counts, not the deadline itself.
    const Case cases[] = {
        {1000, UINT64_MAX, false, 0, 0, "no deadline waits for ever"},
        {5000, 5000, true, 0, 0, "a deadline now does not wait"},
        {5000, 4000, true, 0, 0, "a deadline passed does not wait"},
        {5000, 5001, true, 0, 1000, "one microsecond"},
        {0, 54925, true, 0, 54925000, "one timer tick, not rounded to milliseconds"},
        {0, 1000000, true, 1, 0, "exactly one second"},
        {7, 3999999 + 7, true, 3, 999999000, "just under four seconds"},
    };
    for (const Case &c : cases) {
        // The odd starting values reveal a result that was never written. Zeros are expected even
        // without a deadline, so the span is set in that case as well.
        WaitSpan span{99, 99};
        EXPECT_EQ(wait_span(c.now, c.wake, span), c.timed) << c.what;
        EXPECT_EQ(span.seconds, c.seconds) << c.what;
        EXPECT_EQ(span.nanoseconds, c.nanoseconds) << c.what;
    }
}

TEST(SdlWait, TheDisplayIsReadOnlyWithNewsOrForTheDriversOwnWork)
{
    struct Case {
        DisplayReads reads;
        int queued;
        uint64_t now;
        bool read;
        const char *what;
    };
    const uint64_t t = 10 * kQuietReadUs; /* well after the start */
    // The three values of each reads entry are whether the connection was readable, when it was
    // last read and when a read last brought news. Both limits are exact: news kSettleUs old no
    // longer causes a read, while a silence of exactly kQuietReadUs does. With the clock 5 behind
    // the last read, the answer is to read.
    const Case cases[] = {
        {{true, t, 0}, 0, t + 1000, true, "the wait found the connection readable"},
        {{false, t, 0}, 1, t + 1000, true, "a reply's wait left events in Xlib's queue"},
        {{false, t, 0}, 0, t + 1000, false, "an idle tick: nothing sent, nothing queued"},
        {{false, t, t - 1000}, 0, t + 1000, true, "just after a read with news (a focus change to take up)"},
        {{false, t, t - kSettleUs}, 0, t, false, "news long enough ago"},
        {{false, t, 0}, 0, t + kQuietReadUs - 1, false, "just under the quiet read's period"},
        {{false, t, 0}, 0, t + kQuietReadUs, true, "a quiet read, for the driver's own work"},
        {{false, t, 0}, 0, t - 5, true, "a clock behind the last read reads rather than trusts it"},
    };
    for (const Case &c : cases) EXPECT_EQ(display_read_due(c.reads, c.queued, c.now), c.read) << c.what;
}

/* ---------------------------------------------------------------------------
 * The live backend
 * ------------------------------------------------------------------------- */

namespace {

/* Servers started side by side choose their numbers themselves, but one that
   ends removes its socket file as it goes, perhaps after another server took
   its number: no server starts while another ends, in any test of this user
   (the Xvfb scripts take the same lock, tests/e2e/xvfb.sh). */
class ServersLock {
public:
    // Takes the lock and waits while another process holds it. The user's number is in the file
    // name, so different users do not share a lock. If the file cannot be opened, the work goes on
    // without one.
    ServersLock()
    {
        const char *tmp = std::getenv("TMPDIR");
        // An empty TMPDIR is treated like one that is not set.
        const std::string path =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/gemlift-xvfb-" + std::to_string(getuid()) + ".lock";
        // O_CLOEXEC matters here: the lock belongs to the open file, which a forked child shares.
        // Without it the started X server would keep the file open and hold the lock for as long
        // as it runs.
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~ServersLock()
    {
        // Closing the descriptor gives up the lock, so no separate unlock is needed.
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor a second time, hence no copying.
    ServersLock(const ServersLock &) = delete;
    ServersLock &operator=(const ServersLock &) = delete;

private:
    int fd_ = -1;
};

/* A private X server for the live tests, so they neither need nor disturb a
   desktop: 1200 x 1200, where the backend chooses a scale of 2. */
class PrivateXServer {
public:
    // Starts the server and returns once it accepts connections, with its number stored in
    // display_. A return of false means that no server of ours is left running. The lock is held
    // over the whole start, until the number has been read or the attempt has failed.
    bool start()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
        const ServersLock lock;
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // The child inherits the pipe's writing end under the same descriptor number, and that
            // number is what the server is told to write to.
            const std::string fd = std::to_string(fds[1]);
            // -noreset: the server otherwise starts over when its last client
            // leaves (each test's backend), refusing the next test's meanwhile.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1200x1200x24", "-nolisten", "tcp",
                  "-noreset", static_cast<char *>(nullptr));
            // Reached when execl fails. _exit leaves without running the exit handlers or flushing
            // the buffers that the child copied from the test program.
            _exit(127);
        }
        // The parent must close its own writing end. Otherwise a server that dies early would not
        // end the pipe, and the read below would sit out its timeout.
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        // Each byte may take up to 10 seconds to come. The loop stops at the line end, at the end
        // of the pipe or when the time runs out.
        pollfd p{fds[0], POLLIN, 0};
        char ch;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        // Nothing came before the server ended or the time ran out. The child is stopped through
        // end() and not stop(): this function already holds the lock, and stop() would open the
        // file again and wait for itself.
        if (number.empty()) {
            end();
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    // Ends the server under the lock, so that no other one starts while it removes its socket
    // file. A call after the server is gone does nothing but take the lock.
    void stop()
    {
        const ServersLock lock;
        end();
    }
    const std::string &display() const { return display_; }
    ~PrivateXServer() { stop(); }

private:
    void end()
    {
        // The test for a positive number is essential: kill with -1 would signal all processes
        // this user may signal. Waiting for the child ensures it is really gone before the caller
        // lets go of the lock.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string display_;
};

// Gives each live test a backend of its own on one X server shared by the whole suite. When the
// private server cannot start, the display named in DISPLAY is used as it is.
class SdlLive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new PrivateXServer;
        if (server_->start()) {
            setenv("DISPLAY", server_->display().c_str(), 1);
            ownServer_ = true;
        }
        // Never play sound from the tests.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        // A video driver forced from outside could keep SDL from opening real X windows, so the
        // choice is left to SDL.
        unsetenv("SDL_VIDEODRIVER");
    }
    static void TearDownTestSuite()
    {
        // Deleting the object stops the server if one was started; each test's backend has been
        // destroyed by then.
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        // Skipping here, in SetUp, keeps the test's body from running without a backend.
        if (!ownServer_ && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server: neither Xvfb nor DISPLAY";
        std::string error;
        backend_ = try_create_backend(error);
        ASSERT_TRUE(backend_) << "the backend does not open the display: " << error;
        // This is the scale before a main window exists. Creating one may change it, so a test
        // that does so and needs the scale has to ask again.
        scale_ = backend_scale(*backend_);
    }

    /* Waits up to ms for an event of the kind, dropping others. */
    std::optional<Event> next(EventKind kind, int ms = 500)
    {
        // The deadline is a fixed point in time, so events that are dropped on the way do not
        // lengthen the wait.
        const uint64_t deadline = backend_->now_us() + uint64_t(ms) * 1000;
        Event e;
        while (backend_->wait_event(deadline, e))
            if (e.kind == kind) return e;
        return std::nullopt;
    }
    /* Lets the backend run until ms have passed. */
    void run_for(int ms)
    {
        // Events are taken and thrown away. Because wait_event is what lets the backend work, a
        // plain sleep would not do the same.
        const uint64_t deadline = backend_->now_us() + uint64_t(ms) * 1000;
        Event e;
        while (backend_->wait_event(deadline, e)) {}
    }
    /* Presents a whole surface, as the layer does after a window is shown. */
    void present_whole(NativeId id, const Surface &s)
    {
        const RECT whole{0, 0, s.width, s.height};
        backend_->present(id, s, std::span<const RECT>(&whole, 1));
    }
    /* The game's main window as it describes itself: its size and its tallest
       box choose the scale. */
    static NativeWindowDesc main_window()
    {
        NativeWindowDesc desc;
        desc.title = "Gemlift";
        desc.width = 500;
        desc.height = 280;
        // With this box, 1200 x 1200 gives scale 2: the box needs 688 rows there, and the window
        // at 3 would be over 1500 wide.
        desc.tallestBoxHeight = 344;
        return desc;
    }
    // Creates and shows a plain window; it has no picture until something is presented. The
    // position and size are in layer pixels.
    NativeId open_box(int x, int y, int w, int h)
    {
        NativeWindowDesc desc;
        desc.title = "box";
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        // Without a frame, the window manager adds no border or caption that could shift the
        // position or size the tests check.
        desc.decorated = false;
        const NativeId id = backend_->create_window(desc);
        backend_->show_window(id, true);
        return id;
    }

    // One server for all tests of the suite, so these members are static; the backend and the
    // scale below belong to a single test.
    static inline PrivateXServer *server_ = nullptr;
    static inline bool ownServer_ = false;
    std::unique_ptr<Backend> backend_;
    int scale_ = 1;
};

// SDL answers 1 when the event was queued, and 0 when a filter dropped it. The event is passed by
// value because SDL_PushEvent takes a pointer to one it may change.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

} // namespace

TEST_F(SdlLive, APrivateServerOfThatSizeGivesScaleTwo)
{
    // On a foreign display the size is unknown, so no particular scale can be expected.
    if (!ownServer_) GTEST_SKIP() << "running on someone else's display";
    // The scale is chosen when the main window comes, from the sizes it describes.
    ASSERT_NE(backend_->create_window(main_window()), 0u);
    EXPECT_EQ(backend_scale(*backend_), 2);
}

TEST_F(SdlLive, APresentedSurfaceIsShownScaledByTheWholeNumber)
{
    const NativeId id = open_box(20, 10, 40, 30);
    ASSERT_NE(id, 0u);
    Surface s(40, 30, 0xFF0000);
    // The halves differ in colour, and two single pixels are added, one of them in the last
    // corner. Exchanged axes or a cut last row or column would show.
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x) s.row(y)[x] = 0x0000FF;
    s.row(7)[5] = 0x00FF00;
    s.row(29)[39] = 0xFFFFFF;
    const RECT whole{0, 0, 40, 30};
    backend_->present(id, s, std::span<const RECT>(&whole, 1));
    run_for(100);

    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(shown_pixels(*backend_, id, shown, w, h));
    ASSERT_EQ(w, 40 * scale_);
    ASSERT_EQ(h, 30 * scale_);
    // Every screen pixel is compared with the layer pixel it belongs to, so at scale 2 each one is
    // checked four times. The mask drops the top byte, which carries no colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(shown[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF, s.at(x / scale_, y / scale_))
                << "screen pixel " << x << "," << y << " at scale " << scale_;
}

TEST_F(SdlLive, ABoxIsPlacedWhereTheLayerAsksAndReportedInLayerPixels)
{
    const NativeId id = open_box(30, 40, 50, 20);
    const RECT whole{0, 0, 50, 20};
    backend_->present(id, Surface(50, 20), std::span<const RECT>(&whole, 1));
    run_for(100);
    // The starting values are none of the expected ones, so a call that leaves them alone fails
    // the test.
    int x = -1, y = -1;
    backend_->window_position(id, x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

TEST_F(SdlLive, MouseEventsComeBackInSurfacePixels)
{
    const NativeId id = open_box(0, 0, 100, 100);
    // Lets the events caused by opening the window pass before the test sends its own.
    run_for(50);
    struct Case {
        Uint32 type;
        int sx, sy;
        EventKind kind;
        int x, y;
        int button;
        const char *what;
    };
    const int s = scale_;
    // At scale 2 the second move is at x = 21 and still belongs to layer pixel 10. The third is at
    // (-1, -3) and must round down to (-1, -2); rounding towards zero would put its x inside the
    // window.
    const Case cases[] = {
        {SDL_MOUSEMOTION, 10 * s, 20 * s, EventKind::MouseMove, 10, 20, 0, "a move"},
        {SDL_MOUSEMOTION, 10 * s + s - 1, 20 * s, EventKind::MouseMove, 10, 20, 0,
         "the last screen pixel of a layer pixel"},
        {SDL_MOUSEMOTION, -1, -s - 1, EventKind::MouseMove, -1, -2, 0,
         "a move above and left of the window stays outside"},
        {SDL_MOUSEBUTTONDOWN, 3 * s, 4 * s, EventKind::ButtonDown, 3, 4, 1, "a left press"},
        {SDL_MOUSEBUTTONUP, 3 * s, 4 * s, EventKind::ButtonUp, 3, 4, 1, "a left release"},
    };
    for (const Case &c : cases) {
        SDL_Event e{};
        e.type = c.type;
        // SDL_Event is a union, so the member that matches the type has to be filled. A move
        // carries no button, and 0 is expected for it.
        if (c.type == SDL_MOUSEMOTION) {
            e.motion.windowID = id;
            e.motion.x = c.sx;
            e.motion.y = c.sy;
        } else {
            e.button.windowID = id;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = c.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = c.sx;
            e.button.y = c.sy;
        }
        push(e);
        // Waits for the expected kind, so other events arriving in between do not disturb the
        // case.
        const auto got = next(c.kind);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got->window, id) << c.what;
        EXPECT_EQ(got->x, c.x) << c.what;
        EXPECT_EQ(got->y, c.y) << c.what;
        EXPECT_EQ(got->button, c.button) << c.what;
    }
}

TEST_F(SdlLive, KeysTextAndQuitReachTheRightWindow)
{
    NativeWindowDesc mainDesc;
    mainDesc.title = "Gemlift";
    mainDesc.x = 60;
    mainDesc.y = 30;
    mainDesc.width = 500;
    mainDesc.height = 280;
    // The main window is created first and the box after it. The quit event at the end depends on
    // this order: it must go to the main window, not to the newest one.
    const NativeId mainId = backend_->create_window(mainDesc);
    ASSERT_NE(mainId, 0u);
    const NativeId box = open_box(100, 100, 60, 40);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = box;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_F2;
    key.key.keysym.mod = KMOD_LSHIFT;
    push(key);
    auto got = next(EventKind::KeyDown);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->window, box);
    EXPECT_EQ(got->key, 0x71);
    EXPECT_EQ(got->mods, unsigned(kModShift));

    // The event is used again with just its key changed. The box still exists and the event is
    // well formed, so the missing KeyDown is due to the key alone.
    key.key.keysym.sym = SDLK_AUDIOPLAY;
    push(key);
    EXPECT_FALSE(next(EventKind::KeyDown, 100)) << "a key the program never sees is dropped";

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = box;
    // The text goes into a fixed array inside the event, and snprintf keeps it within that size
    // and terminated.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "\xC3\xA9t\xC3\xA9");
    push(text);
    got = next(EventKind::Text);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, "\xC3\xA9t\xC3\xA9");

    // A quit event names no window, so the backend itself has to choose which one is asked to
    // close.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    got = next(EventKind::Close);
    ASSERT_TRUE(got) << "the session's end asks a window to close";
    EXPECT_EQ(got->window, mainId) << "the main window, not the box opened after it";
}

TEST_F(SdlLive, TheWaitEndsAtItsDeadlineAndNotBefore)
{
    run_for(50); // let the first window-less events pass
    // Just the lower limit is checked. How late the wait returns also depends on how busy the
    // machine is, so no upper limit is set here.
    for (int ms : {1, 20, 60}) {
        const uint64_t deadline = backend_->now_us() + uint64_t(ms) * 1000;
        Event e;
        while (backend_->wait_event(deadline, e)) {}
        EXPECT_GE(backend_->now_us(), deadline) << ms << " ms";
    }
}

/* The layer invalidates what its own windows uncover, so the desktop's exposes
   that they cause are not passed on (each would be a second repaint); another
   program's window going away from over the game is. */
TEST_F(SdlLive, OnlyExposesThatTheLayersOwnWindowsDidNotCauseAreReported)
{
    const NativeId main = open_box(0, 0, 200, 150);
    present_whole(main, Surface(200, 150));
    // Counts the Expose events of the lower window that arrive within the given time. Those of
    // other windows are ignored, and all events are used up, so each count starts afresh.
    auto exposes = [&](int ms) {
        const uint64_t deadline = backend_->now_us() + uint64_t(ms) * 1000;
        Event e;
        int n = 0;
        while (backend_->wait_event(deadline, e)) n += e.kind == EventKind::Expose && e.window == main;
        return n;
    };
    EXPECT_EQ(exposes(200), 0) << "the window's own showing";
    const NativeId box = open_box(20, 20, 50, 40);
    present_whole(box, Surface(50, 40));
    EXPECT_EQ(exposes(100), 0) << "a box shown over it";
    backend_->show_window(box, false);
    EXPECT_EQ(exposes(200), 0) << "the box hidden";
    backend_->show_window(box, true);
    EXPECT_EQ(exposes(100), 0) << "the box shown again";
    backend_->destroy_window(box);
    EXPECT_EQ(exposes(700), 0) << "the box destroyed";

    // Made directly through SDL, so the backend has not created it and cannot count it as one of
    // the layer's own. Its place is given in screen pixels, hence the multiplication by the scale,
    // and it lies over the first window.
    SDL_Window *other = SDL_CreateWindow("another program", 40 * scale_, 40 * scale_, 100, 80,
                                         SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    // Gives the foreign window time to appear and drops what its coming causes, so the next count
    // is about its going.
    exposes(100);
    SDL_DestroyWindow(other);
    // The server may report an uncovered area in several parts, so one or more events are
    // accepted.
    EXPECT_GE(exposes(500), 1) << "another program's window gone from over it";
}

TEST_F(SdlLive, TheThiefBecomesTheDesktopCursorAndNoCursorHidesIt)
{
    const res::Cursor thief = four_pixel_cursor();
    backend_->set_cursor(&thief);
    SDL_Cursor *shown = SDL_GetCursor();
    EXPECT_NE(shown, SDL_GetDefaultCursor());
    // A second object with the same content: the cursor must be recognised by its picture and not
    // by its address, or SDL would be given a new one here.
    const res::Cursor copy = thief;
    backend_->set_cursor(&copy);
    EXPECT_EQ(SDL_GetCursor(), shown) << "the same picture is made once";

    // A null pointer asks for no cursor. SDL is then queried for the visibility, since hiding does
    // not have to change the cursor that is set.
    backend_->set_cursor(nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    backend_->set_system_cursor(SystemCursor::Wait);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "setting a cursor shows it again";
    EXPECT_NE(SDL_GetCursor(), shown);
}

TEST_F(SdlLive, WithoutASoundDeviceTheBeepIsSilentAndSaysNothing)
{
    ::testing::internal::CaptureStderr();
    // The suite names an audio driver that does not exist, so opening the device fails. The second
    // beep checks that a repeated attempt stays quiet too.
    backend_->beep();
    backend_->beep();
    run_for(20);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

/* --mute: the beep asks for no sound at all, so not even a device is opened;
   unmuted, the same beep brings SDL's audio up (its dummy driver plays without
   sound hardware). */
TEST_F(SdlLive, AMutedRunNeverOpensTheSoundDevice)
{
    // The backend from SetUp is let go first, so that the ones made below start with the dummy
    // driver in the environment.
    backend_.reset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The unmuted case has to come first. It proves that the dummy driver works here; without
    // that, the muted case would find no audio for the wrong reason.
    const struct {
        bool mute, heard;
    } cases[] = {{false, true}, {true, false}};
    for (const auto &c : cases) {
        SdlOptions options;
        options.mute = c.mute;
        std::string error;
        backend_ = try_create_backend(error, options);
        ASSERT_TRUE(backend_) << error;
        backend_->beep();
        bool heard = false;
        // Audio may come up some time after the beep and go away again, so it is looked for every
        // 2 ms. The muted case has to use up the full 1.5 seconds, as nothing else can show that
        // no device came.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (!heard && std::chrono::steady_clock::now() < end) {
            heard = SDL_WasInit(SDL_INIT_AUDIO) != 0;
            SDL_Delay(2);
        }
        backend_.reset();
        if (!c.mute && !heard) {
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            GTEST_SKIP() << "SDL has no dummy audio driver here";
        }
        EXPECT_EQ(heard, c.heard) << (c.mute ? "muted" : "not muted");
    }
    // The driver that does not exist is put back, so tests that follow in this program make no
    // sound.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
}

TEST_F(SdlLive, TheClocksAndTheProgramPathAreReal)
{
    const uint64_t a = backend_->now_us();
    const uint64_t b = backend_->now_us();
    EXPECT_LE(a, b);
    // A value under a minute tells a clock that counts from the start apart from one that counts
    // from a date long ago.
    EXPECT_LT(a, uint64_t(60) * 1000000) << "the clock counts from the backend's start";
    EXPECT_NEAR(double(backend_->calendar_seconds()), double(std::time(nullptr)), 2.0);
    const std::string path = backend_->module_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // This relies on the test program having test_sdl in its path.
    EXPECT_NE(path.find("test_sdl"), std::string::npos) << path;
}

/* Xlib only for the test below: its macros (Expose, None, Bool) would clash with
   the names above. */
#include <X11/Xlib.h>

/* A message sent to a window that has just been destroyed, as SDL's wake-up of
   its own wait can be, leaves the program running: Xlib's own handler would end
   it with status 1. The handler serves every connection of the program, so a
   connection of the test's own shows it. */
TEST_F(SdlLive, AMessageToAWindowThatIsGoneLeavesTheProgramRunning)
{
    // Opened from DISPLAY like the backend's own connection, but separate from it. The error
    // handler under test belongs to the whole process and was in place before, from the backend
    // made in SetUp.
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    // Requests are buffered, so this round trip makes sure the server has destroyed the window
    // before the message is sent to it.
    XSync(display, False);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = gone;
    message.xclient.format = 32;
    // The window's number is no longer valid, so the server answers with a BadWindow error, which
    // Xlib hands to the handler during the next round trip.
    XSendEvent(display, gone, False, NoEventMask, &message);
    XSync(display, False); /* the error arrives here */
    XCloseDisplay(display);
    SUCCEED() << "still running after the BadWindow error";
}

#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

/* The pixels the X server shows in a window of the backend's, read over a
   connection of the test's own: what a player sees, not the backend's copy. */
bool server_pixels(NativeId id, std::vector<uint32_t> &rgb, int &width, int &height)
{
    // The backend's window numbers are SDL's own, so SDL can find the window by the same number.
    SDL_Window *window = SDL_GetWindowFromID(id);
    SDL_SysWMinfo info;
    // SDL reads this version to know the layout of the structure, so it has to be filled in before
    // the call.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display) return false;
    XWindowAttributes a;
    // The window must be viewable before its pixels are requested: XGetImage on an unmapped window
    // is an X error, not just an empty result.
    bool ok = XGetWindowAttributes(display, info.info.x11.window, &a) && a.map_state == IsViewable;
    XImage *image =
        ok ? XGetImage(display, info.info.x11.window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)
           : nullptr;
    if (image) {
        width = a.width;
        height = a.height;
        // The outputs are written when an image was read; on failure the caller's values stay as
        // they were.
        rgb.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgb[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

} // namespace

/* A present names several changed rectangles at once (the layer joins what a
   tick changed into a few): every one of them reaches the screen, whichever it
   is, at the scale of a game window. */
TEST_F(SdlLive, EveryRectangleOfAPresentReachesTheScreen)
{
    if (ownServer_) {
        // The main window sets the scale (2 on this server); the boxes share it.
        ASSERT_NE(backend_->create_window(main_window()), 0u);
    }
    // Asked again here because the value from SetUp dates from before the main window was created.
    const int s = backend_scale(*backend_);
    const int w = 60, h = 40;
    struct Case {
        std::vector<RECT> rects;
        const char *what;
    };
    // The right and bottom edges are not part of a rectangle, so {59, 39, 60, 40} is the single
    // last pixel. The cases vary the number, the distance and the overlap, so a present that drew
    // just the first or last rectangle would fail.
    const Case cases[] = {
        {{{2, 2, 12, 8}, {30, 2, 40, 8}}, "two apart"},
        {{{0, 0, 20, 10}, {20, 0, 40, 10}, {40, 0, 60, 10}}, "three side by side across the top"},
        {{{0, 0, 1, 1}, {59, 0, 60, 1}, {0, 39, 1, 40}, {59, 39, 60, 40}}, "the four corner pixels"},
        {{{5, 5, 25, 25}, {10, 10, 30, 30}, {50, 30, 60, 40}, {0, 20, 4, 40}, {28, 36, 34, 38}},
         "five, two overlapping, the last small"},
    };
    int round = 0;
    for (const Case &c : cases) {
        const NativeId id = open_box(10, 10, w, h);
        ASSERT_NE(id, 0u);
        std::vector<uint32_t> shown;
        int sw = 0, sh = 0;
        // Mapped before the first picture: the server keeps nothing drawn before.
        for (int i = 0; i < 100 && !server_pixels(id, shown, sw, sh); ++i) run_for(20);
        // The ground colour changes with each round, so pixels left from an earlier window cannot
        // pass for the new one.
        const uint32_t before = 0x204060u + uint32_t(round++);
        Surface picture(w, h, before);
        present_whole(id, picture);
        run_for(50);
        // Each changed rectangle in a colour of its own; nothing else changes.
        for (size_t i = 0; i < c.rects.size(); ++i)
            for (int y = c.rects[i].top; y < c.rects[i].bottom; ++y)
                for (int x = c.rects[i].left; x < c.rects[i].right; ++x)
                    picture.row(y)[x] = 0xF00000u + uint32_t(i) * 0x2010u;
        // All rectangles go in one call, and the screen is read right after it with no run_for
        // between. The present must therefore have reached the server by itself.
        backend_->present(id, picture, c.rects);

        ASSERT_TRUE(server_pixels(id, shown, sw, sh)) << c.what << ": no X window to read";
        ASSERT_EQ(sw, w * s) << c.what;
        ASSERT_EQ(sh, h * s) << c.what;
        int wrong = 0, firstX = -1, firstY = -1;
        // All wrong pixels are counted but just the first one's position is kept, so a failure
        // gives one line instead of thousands.
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                if (shown[size_t(y) * size_t(sw) + size_t(x)] != picture.at(x / s, y / s) && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        EXPECT_EQ(wrong, 0) << c.what << " at scale " << s << ": first wrong screen pixel " << firstX << "," << firstY;
        // The window is removed so that the next round's window, opened at the same place, is not
        // covered by it.
        backend_->destroy_window(id);
    }
}

/*
 * DESCRIPTION: The game's rules called directly, without a window: the generator,
 * the guards' bounces and steps, the play-field test, and the guard and jewel
 * contact tests with their boundaries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/gemlift.h"

namespace {

/* The fixed window's play field, and a clean state for every case. */
class GameRules : public ::testing::Test {
protected:
    // The rules work on global variables that outlive a test, so each test starts by overwriting
    // them.
    void SetUp() override
    {
        // The expected values below are worked out from right = 500 and bottom = 228.
        field = RECT{0, 0, 500, 228};
        for (GUARD &g : guard) g = GUARD{-1, 0, 0, 0, 0, 0};
        for (JEWEL &j : jewel) j = JEWEL{0, 0, 0};
        guardCount = 0;
        level = 0;
        // Lies outside the play field, so no contact counts until a test places the thief.
        player = POINT{0, 0};
    }
    // The tests need a bitmap's size, not its picture, so no bitmap is ever created.
    static void sprite(BITMAP &b, int w, int h)
    {
        b.bmWidth = w;
        b.bmHeight = h;
    }
};

// Leaves out the speeds. If got and want read the same in a failure message, a speed has changed.
std::string show(const GUARD &g)
{
    return "x " + std::to_string(g.x) + " y " + std::to_string(g.y) + " dirX " + std::to_string(g.dirX) + " dirY " +
           std::to_string(g.dirY);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Generator and shown level                                                */
/* ------------------------------------------------------------------------ */

TEST_F(GameRules, TheGeneratorGivesTheClassicSequence)
{
    // The numbers are those of the Microsoft C runtime's rand. From seed 1 the state becomes 1 *
    // 214013 + 2531011 = 2745024, and shifted right by 16 that gives 41.
    GameSrand(1);
    const short expected[] = {41, 18467, 6334, 26500, 19169};
    for (short e : expected) EXPECT_EQ(GameRand(), e);
    /* Only the low 16 bits seed it: 0 and 65536 are the same seed. */
    GameSrand(0);
    // With seed 0 the product vanishes and 2531011 alone remains; shifted right by 16 it gives 38.
    EXPECT_EQ(GameRand(), 38);
}

TEST_F(GameRules, TheLevelAfterTheLastShowsLevelThirteen)
{
    // The last two rows are the point: 13 shows as itself and 14 is held at 13.
    const struct {
        short level, shown;
    } cases[] = {{0, 0}, {7, 7}, {13, 13}, {14, 13}};
    for (const auto &c : cases) {
        level = c.level;
        EXPECT_EQ(ShownLevel(), c.shown) << "level " << c.level;
    }
}

/* ------------------------------------------------------------------------ */
/* Guards                                                                   */
/* ------------------------------------------------------------------------ */

TEST_F(GameRules, AGuardBouncesAndStepsByTheRules)
{
    // One call of MoveGuards takes before to after. The direction is settled from the old position
    // and the step is then taken in the new direction: at x 472, 472 + 28 = 500 reaches the right
    // edge, so the guard turns and lands on 467. The left bound is the guard's own width, not 0.
    // The upper bound is h + 82 on levels 0, 2, 8 and 9, and h - 10 on the other levels tried
    // here. On level 12 a guard at the bottom restarts from 0 and still steps, so speed 9 gives y
    // 9.
    struct Case {
        const char *what;
        short level;
        int w, h;
        GUARD before;
        GUARD after;
    };
    /* Fields: x, y, speedX, speedY, dirX, dirY. */
    const Case cases[] = {
        {"x + w = right turns left (inclusive)", 1, 28, 21, {472, 120, 5, 4, 1, 1}, {467, 124, 5, 4, 0, 1}},
        {"x + w = right - 1 goes on right", 1, 28, 21, {471, 120, 5, 4, 1, 1}, {476, 124, 5, 4, 1, 1}},
        {"x = w turns right (inclusive)", 1, 28, 21, {28, 120, 5, 4, 0, 1}, {33, 124, 5, 4, 1, 1}},
        {"x = w + 1 steps beyond the bound", 1, 28, 21, {29, 120, 5, 4, 0, 1}, {24, 124, 5, 4, 0, 1}},
        {"... and turns right on the next step", 1, 28, 21, {24, 124, 5, 4, 0, 1}, {29, 128, 5, 4, 1, 1}},
        {"y + h = bottom turns up", 1, 28, 21, {200, 207, 5, 4, 1, 1}, {205, 203, 5, 4, 1, 0}},
        {"y + h = bottom - 1 goes on down", 1, 28, 21, {200, 206, 5, 4, 1, 1}, {205, 210, 5, 4, 1, 1}},
        {"top bound -10: y = h - 10 turns down", 1, 28, 21, {200, 11, 5, 4, 1, 0}, {205, 15, 5, 4, 1, 1}},
        {"top bound -10: y = h - 9 goes on up", 1, 28, 21, {200, 12, 5, 4, 1, 0}, {205, 8, 5, 4, 1, 0}},
        {"level 0: y = h + 82 turns down", 0, 28, 21, {200, 103, 5, 4, 1, 0}, {205, 107, 5, 4, 1, 1}},
        {"level 0: y = h + 83 goes on up", 0, 28, 21, {200, 104, 5, 4, 1, 0}, {205, 100, 5, 4, 1, 0}},
        {"level 2: high-placed guard is sent down", 2, 27, 20, {200, 10, 5, 6, 1, 0}, {205, 16, 5, 6, 1, 1}},
        {"level 8: high-placed guard is sent down", 8, 11, 32, {200, 10, 6, 6, 1, 0}, {206, 16, 6, 6, 1, 1}},
        {"level 9: high-placed guard is sent down", 9, 23, 30, {200, 10, 6, 6, 1, 0}, {206, 16, 6, 6, 1, 1}},
        {"level 1: a high guard is not sent down", 1, 32, 32, {200, 50, 5, 6, 1, 0}, {205, 44, 5, 6, 1, 0}},
        {"level 12: the bottom wraps to the top", 12, 11, 18, {300, 210, 8, 9, 0, 1}, {292, 9, 8, 9, 0, 1}},
        {"level 12: wrap with the horizontal bounce", 12, 11, 18, {489, 215, 8, 9, 1, 1}, {481, 9, 8, 9, 0, 1}},
        {"level 13: the bottom bounces", 13, 62, 21, {300, 210, 8, 9, 0, 1}, {292, 201, 8, 9, 0, 0}},
        {"narrow fast guard steps to a negative x", 12, 11, 18, {12, 100, 15, 9, 0, 1}, {-3, 109, 15, 9, 0, 1}},
    };
    for (const Case &c : cases) {
        level = c.level;
        // The bounds depend on the guard's size, so it has to be set before the move.
        sprite(guardBitmap, c.w, c.h);
        guardCount = 1;
        guard[0] = c.before;
        MoveGuards();
        const GUARD &g = guard[0];
        // The speeds are compared as well, since a bounce may change a direction but not a speed.
        EXPECT_TRUE(g.x == c.after.x && g.y == c.after.y && g.dirX == c.after.dirX && g.dirY == c.after.dirY &&
                    g.speedX == c.after.speedX && g.speedY == c.after.speedY)
            << c.what << ": got " << show(g) << ", want " << show(c.after);
    }
}

TEST_F(GameRules, ALowFieldGuardNeverRisesMoreThanOneStepAboveItsBound)
{
    // The levels whose upper bound is h + 82, here 21 + 82 = 103.
    for (short lvl : {0, 2, 8, 9}) {
        level = lvl;
        sprite(guardBitmap, 28, 21);
        guardCount = 1;
        // Starts above the bound and heading up. As 10 is not beyond 103, the first step turns it
        // down, to y 17.
        guard[0] = GUARD{100, 10, 7, 7, 1, 0};
        bool below = false;
        // One crossing between the bounds takes about 16 steps at speed 7, so 500 steps bring the
        // guard back to the upper bound many times.
        for (int step = 0; step < 500; ++step) {
            MoveGuards();
            if (step == 0) {
                EXPECT_EQ(guard[0].dirY, 1) << "level " << lvl << ": sent down on its first step";
            }
            // The limit holds only once the guard has come down past the bound; until then it is
            // rightly above it.
            if (guard[0].y > 21 + 82) below = true;
            if (below) {
                // The smallest y that still goes on up is 104, and one step of 7 takes it to 97,
                // which is 103 - 7 + 1. From there it turns down.
                ASSERT_GE(guard[0].y, 21 + 82 - 7 + 1) << "level " << lvl << " step " << step;
            }
        }
        // Without this the test would pass even if the guard never came down and the limit was
        // never checked.
        EXPECT_TRUE(below) << "level " << lvl;
    }
}

TEST_F(GameRules, OnlyActiveGuardsMove)
{
    level = 8;
    sprite(guardBitmap, 11, 32);
    guardCount = 7;
    // Every slot is filled, dormant ones too, with a different x each. All stand clear of the
    // bounds, so a slot that moves gains exactly 5 and one that does not keeps its x.
    for (short i = 0; i < 17; ++i) guard[i] = GUARD{short(100 + i), 150, 5, 5, 1, 1};
    MoveGuards();
    for (short i = 0; i < 17; ++i) {
        if (i < 7) EXPECT_EQ(guard[i].x, 105 + i) << "active slot " << i;
        else
            EXPECT_EQ(guard[i].x, 100 + i) << "dormant slot " << i << " is left where it stood";
    }
}

/* ------------------------------------------------------------------------ */
/* Contact tests                                                            */
/* ------------------------------------------------------------------------ */

TEST_F(GameRules, TheFieldTestAcceptsTheCornersAndRejectsOneBeyond)
{
    // The accepted range runs from 2 to 476 across and from 2 to 204 down, both ends included. The
    // upper limits are right - 24 and bottom - 24.
    const struct {
        int x, y;
        short inside;
    } cases[] = {
        {2, 2, 1},   {476, 204, 1}, {1, 2, 0},     {2, 1, 0},    {477, 2, 0}, {2, 205, 0},
        {476, 2, 1}, {2, 204, 1},   {250, 240, 0}, {-5, 100, 0}, {0, 0, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(InField(POINT{c.x, c.y}), c.inside) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(GameRules, AGuardTouchesUpToTheHitBoxEdgesInclusive)
{
    /* Thief at (100, 100): hit box 108..124 both ways. Guard 10 x 10. */
    player = POINT{100, 100};
    sprite(guardBitmap, 10, 10);
    guardCount = 1;
    // Each row but the last puts one edge at the limit or one pixel past it and keeps the other
    // axis well inside, so a single comparison decides. For the left edge, 98 + 10 = 108 touches
    // and 97 + 10 = 107 does not.
    const struct {
        const char *what;
        short x, y;
        short touches;
    } cases[] = {
        {"x = player.x + 24", 124, 110, 1},   {"x = player.x + 25", 125, 110, 0},
        {"x + w = player.x + 8", 98, 110, 1}, {"x + w = player.x + 7", 97, 110, 0},
        {"y = player.y + 24", 110, 124, 1},   {"y = player.y + 25", 110, 125, 0},
        {"y + h = player.y + 8", 110, 98, 1}, {"y + h = player.y + 7", 110, 97, 0},
        {"inside the hit box", 112, 112, 1},
    };
    for (const auto &c : cases) {
        guard[0] = GUARD{c.x, c.y, 5, 5, 1, 1};
        EXPECT_EQ(GuardTouch(), c.touches) << c.what;
    }
}

TEST_F(GameRules, NoContactCountsOutsideTheFieldOrWithDormantGuards)
{
    sprite(guardBitmap, 10, 10);
    sprite(rockBitmap, 10, 10);
    /* Before the thief has entered the field, player is (0, 0). */
    guardCount = 1;
    // By position alone this would be a contact: the hit box of a thief at (0, 0) runs from 8 to
    // 24, and a guard 10 wide reaches 10. The answer is 0 because (0, 0) is outside the field.
    guard[0] = GUARD{0, 0, 5, 5, 1, 1};
    jewel[0] = JEWEL{0, 0, 1};
    EXPECT_EQ(GuardTouch(), 0);
    // None is -1, because 0 is the index of a real jewel.
    EXPECT_EQ(JewelTouch(), -1);

    player = POINT{100, 100};
    // Slot 0 is far away and slot 1 is on the thief, so the count alone decides between the two
    // answers below.
    guard[0] = GUARD{300, 150, 5, 5, 1, 1};
    guard[1] = GUARD{110, 110, 5, 5, 1, 1};
    EXPECT_EQ(GuardTouch(), 0) << "slot 1 is dormant with guardCount 1";
    guardCount = 2;
    EXPECT_EQ(GuardTouch(), 1);
}

TEST_F(GameRules, TheFirstPresentJewelUnderTheThiefIsFound)
{
    player = POINT{100, 100};
    // Width and height differ so that mixing them up would show: 95 + 13 = 108 touches, while 94 +
    // 13 and 90 + 17 both give 107 and miss.
    sprite(rockBitmap, 13, 17);
    level = 0; /* 4 jewels */
    const struct {
        const char *what;
        // Slots a row does not name are zero, which means no jewel is present there. The last row
        // puts a present one under the thief at index 4, just past the four of level 0.
        JEWEL j[6];
        short found;
    } cases[] = {
        {"none under the thief", {{300, 150, 1}, {10, 150, 1}, {200, 200, 1}, {400, 120, 1}}, -1},
        {"two present: the lower index", {{300, 150, 1}, {110, 110, 1}, {112, 112, 1}, {400, 120, 1}}, 1},
        {"a taken one is skipped", {{110, 110, 0}, {300, 150, 1}, {112, 112, 1}, {400, 120, 1}}, 2},
        {"x = player.x + 24 touches", {{124, 110, 1}}, 0},
        {"x = player.x + 25 does not", {{125, 110, 1}}, -1},
        {"x + w = player.x + 8 touches", {{95, 110, 1}}, 0},
        {"x + w = player.x + 7 does not", {{94, 110, 1}}, -1},
        {"y + h = player.y + 7 does not", {{110, 90, 1}}, -1},
        {"beyond the level's count is never read", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {110, 110, 1}}, -1},
    };
    for (const auto &c : cases) {
        // Copies all six slots, so no jewel of the row before can be found by mistake.
        for (int i = 0; i < 6; ++i) jewel[i] = c.j[i];
        EXPECT_EQ(JewelTouch(), c.found) << c.what;
    }
}

TEST_F(GameRules, ContactsTestTheStoredPositionNotTheMouse)
{
    /* The thief last stood at (100, 100); moves outside the field never reach player. */
    player = POINT{100, 100};
    sprite(guardBitmap, 10, 10);
    guardCount = 1;
    guard[0] = GUARD{110, 110, 5, 5, 1, 1};
    // Asking about a point outside the field leaves player where it was, so the guard at (110,
    // 110) still touches.
    EXPECT_EQ(InField(POINT{250, 240}), 0);
    EXPECT_EQ(GuardTouch(), 1);
}

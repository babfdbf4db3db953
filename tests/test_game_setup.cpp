/*
 * DESCRIPTION: The game's set-up on the live window: guard counts, speeds and
 * sizes for every level and speed, which slots each level places, dormancy and
 * free slots; the jewels' placement rules and their use of the generator; the
 * self-inverse sprites; the repaint; and slots that never pile up objects.
 */
#include "test_game_harness.h"

#include <algorithm>
#include <string>

using gametest::Generator;
using gametest::RunningGame;

namespace {

// Expected values for one level, entered by hand so that the tests don't take them from the game's
// own tables.
struct LevelRow {
    short count;
    // Lowest speed a guard can draw at speed 0. The draw adds 0 to 3, so a base of 2 gives speeds
    // 2 to 5.
    short beginnerBase;
    int guardW, guardH;
    int jewelW, jewelH;
};

/* By level: guards, the Beginner speed base (Intermediate +2, Expert +4), and the
   sizes of the level's guard and jewel pictures. */
const LevelRow kLevels[MAXLEVEL] = {
    {3, 2, 28, 21, 13, 17},  {4, 2, 32, 32, 11, 17},  {4, 3, 27, 20, 13, 17}, {5, 3, 29, 27, 11, 16},
    {5, 4, 32, 28, 10, 10},  {6, 4, 32, 23, 15, 15},  {6, 5, 32, 18, 17, 17}, {17, 5, 12, 11, 15, 16},
    {7, 6, 11, 32, 17, 12},  {8, 6, 23, 30, 13, 13},  {8, 7, 32, 15, 17, 17}, {9, 7, 28, 17, 18, 18},
    {22, 8, 11, 18, 11, 18}, {10, 8, 62, 21, 19, 20},
};

// A negative x marks a slot as free, and InitGuards places only free slots below the level's
// count. guardCount itself stays as it was.
void free_all_guards()
{
    for (GUARD &g : guard) g.x = -1;
}

std::string ini_for_speed(int speed) { return "[Gemlift]\nSpeed=" + std::to_string(speed) + "\nLevelWait=0\n"; }

} // namespace

/* ------------------------------------------------------------------------ */
/* Guards                                                                   */
/* ------------------------------------------------------------------------ */

TEST(GameSetup, EveryLevelHasItsGuardCountSpeedsAndPictureAtEverySpeed)
{
    for (int speed = 0; speed <= 2; ++speed) {
        RunningGame game(ini_for_speed(speed));
        for (short lvl = 0; lvl < MAXLEVEL; ++lvl) {
            const LevelRow &row = kLevels[lvl];
            // Level 13 at speed 2 gives 8 + 4 = 12, so its guards move at 12 to 15.
            const int base = row.beginnerBase + 2 * speed;
            const std::string where = "speed " + std::to_string(speed) + " level " + std::to_string(lvl);
            // The seed depends on the level alone, so a level's guards get the same places at all
            // three speeds and only the base differs.
            const uint16_t seed = uint16_t(100 + lvl);

            // Without this, guards placed for the previous level would be kept, fewer numbers
            // would be drawn, and the comparison below would lose step.
            free_all_guards();
            GameSrand(seed);
            InitGuards(game.window(), lvl);
            // Fatal on a mismatch, because guardCount bounds the loops below.
            ASSERT_EQ(guardCount, row.count) << where;
            EXPECT_EQ(guardBitmap.bmWidth, row.guardW) << where;
            EXPECT_EQ(guardBitmap.bmHeight, row.guardH) << where;

            /* Six numbers per guard, in field order. */
            Generator r(seed);
            for (short i = 0; i < guardCount; ++i) {
                const GUARD &g = guard[i];
                const std::string who = where + " guard " + std::to_string(i);
                EXPECT_EQ(g.x, r.next() % (500 - 20) + 10) << who;
                EXPECT_EQ(g.y, r.next() % (228 - 20) + 10) << who;
                EXPECT_EQ(g.dirX, r.next() % 2) << who;
                EXPECT_EQ(g.dirY, r.next() % 2) << who;
                EXPECT_EQ(g.speedX, r.next() % 4 + base) << who;
                EXPECT_EQ(g.speedY, r.next() % 4 + base) << who;
                EXPECT_TRUE(g.speedX >= base && g.speedX <= base + 3 && g.speedY >= base && g.speedY <= base + 3)
                    << who;
            }
            // Both sequences started from the same seed, so their next numbers agree only if
            // InitGuards drew exactly six per guard.
            EXPECT_EQ(GameRand(), r.next()) << where << ": nothing more is drawn";
            for (short i = guardCount; i < MAXGUARDS; ++i) EXPECT_LT(guard[i].x, 0) << where << " slot " << i;
        }
    }
}

// Runs the levels in order without freeing slots in between, so a slot is placed only when the
// count first reaches it. Level 7 raises the highest count so far from 6 to 17 and places slots 6
// to 16; level 12 raises it to 22 and places 17 to 21.
TEST(GameSetup, AGameFromLevelZeroToThirteenPlacesEachSlotOnce)
{
    RunningGame game;
    /* The level at which each slot is placed, when no guard's x goes negative. */
    const struct {
        short level;
        short first, last;
    } placed[] = {
        {0, 0, 2}, {1, 3, 3}, {3, 4, 4}, {5, 5, 5}, {7, 6, 16}, {12, 17, 21},
    };
    free_all_guards();
    GUARD at7end[MAXGUARDS];
    for (short lvl = 0; lvl < MAXLEVEL; ++lvl) {
        GUARD before[MAXGUARDS];
        for (int i = 0; i < MAXGUARDS; ++i) before[i] = guard[i];
        InitGuards(game.window(), lvl);
        for (short i = 0; i < MAXGUARDS; ++i) {
            bool expectPlaced = false;
            // Levels missing from the table, such as 2 or 13, leave this false for all slots:
            // their count doesn't exceed the highest one before them.
            for (const auto &p : placed) expectPlaced |= p.level == lvl && i >= p.first && i <= p.last;
            // A free slot holds x = -1 and a placed one has x of at least 10, so a first placement
            // can't go unnoticed.
            const bool changed = before[i].x != guard[i].x || before[i].y != guard[i].y ||
                                 before[i].speedX != guard[i].speedX || before[i].speedY != guard[i].speedY;
            EXPECT_EQ(changed, expectPlaced) << "level " << lvl << " slot " << i;
        }
        if (lvl == 7)
            for (int i = 0; i < MAXGUARDS; ++i) at7end[i] = guard[i];
        if (lvl == 8) {
            EXPECT_EQ(guardCount, 7) << "level 8 drops to 7 guards";
            // These slots lie beyond the count but are not marked free. Level 9, with 8 guards,
            // takes up slot 7 again where it stood.
            for (int i = 7; i <= 16; ++i)
                EXPECT_EQ(guard[i].x, at7end[i].x) << "dormant slot " << i << " keeps its place";
        }
    }
}

TEST(GameSetup, AGuardThatSteppedToANegativeXIsPlacedAnewAtTheCurrentSpeed)
{
    RunningGame game(ini_for_speed(0));
    free_all_guards();
    InitGuards(game.window(), 11);
    // Level 11 has 9 guards, so slot 2 is in use with a speed of 7 to 10, and level 12 must leave
    // it alone.
    const GUARD kept = guard[2];
    guard[5].x = -3; /* a raindrop that overshot the left edge */
    // Seeded after level 11's placement, so the first number drawn goes to slot 5, the lowest free
    // slot.
    GameSrand(777);
    InitGuards(game.window(), 12);
    Generator r(777);
    /* Slots 0..8 are placed except slot 5; 9..21 were free already. */
    for (short i = 0; i < 22; ++i) {
        // Kept slots use up no numbers, so the generator here must not advance for them either.
        if (i < 9 && i != 5) continue;
        const std::string who = "slot " + std::to_string(i);
        EXPECT_EQ(guard[i].x, r.next() % 480 + 10) << who;
        EXPECT_EQ(guard[i].y, r.next() % 208 + 10) << who;
        // These two numbers are the directions. They are skipped unchecked, but must be drawn for
        // the speeds to line up.
        r.next();
        r.next();
        EXPECT_EQ(guard[i].speedX, r.next() % 4 + 8) << who << ": level 12's Beginner base";
        EXPECT_EQ(guard[i].speedY, r.next() % 4 + 8) << who;
    }
    EXPECT_TRUE(guard[2].x == kept.x && guard[2].y == kept.y && guard[2].speedX == kept.speedX);
}

/* ------------------------------------------------------------------------ */
/* Jewels                                                                   */
/* ------------------------------------------------------------------------ */

TEST(GameSetup, JewelsLieOnTheFloorAsTheGeneratorPlacesThem)
{
    RunningGame game;
    for (short lvl = 0; lvl < MAXLEVEL; ++lvl) {
        // From 4 jewels at level 0 to 30 at level 13.
        const int count = (lvl + 2) * 2;
        for (uint16_t seed = 0; seed < 40; ++seed) {
            // A filler that InitJewels can't produce, since it sets x to 0 or more, y to 100 or
            // more and present to 1. Slots it didn't write can thus be recognised below.
            for (JEWEL &j : jewel) j = JEWEL{-7, -7, 5};
            GameSrand(seed);
            InitJewels(game.window(), lvl);
            const std::string where = "level " + std::to_string(lvl) + " seed " + std::to_string(seed);
            ASSERT_EQ(jewelsLeft, count) << where;
            EXPECT_EQ(rockBitmap.bmWidth, kLevels[lvl].jewelW) << where;
            EXPECT_EQ(rockBitmap.bmHeight, kLevels[lvl].jewelH) << where;
            Generator r(seed);
            for (int i = 0; i < count; ++i) {
                const JEWEL &j = jewel[i];
                const std::string who = where + " jewel " + std::to_string(i);
                // y comes first because the range of x depends on it. It runs from 100 to 207.
                const int y = r.next() % 108 + 100;
                // Down to row 150 the floor widens by two pixels on either side per row. At y =
                // 100 there are 4 * 70 = 280 places starting at 2 * 50 = 100, so x is 100 to 379;
                // at y = 150 there are 480 starting at 0.
                const int x = y <= 150 ? r.next() % (4 * (y - 30)) + 2 * (150 - y) : r.next() % 480;
                ASSERT_EQ(j.y, y) << who;
                ASSERT_EQ(j.x, x) << who;
                EXPECT_EQ(j.present, 1) << who;
                // The same limits in closed form: 2 * (150 - y) is 300 - 2y, and adding the width
                // less one gives 179 + 2y.
                if (y <= 150) EXPECT_TRUE(x >= 300 - 2 * y && x <= 179 + 2 * y) << who << " inside the trapezoid";
                else
                    EXPECT_TRUE(x >= 0 && x <= 479) << who;
                EXPECT_LE(y, 207) << who;
            }
            EXPECT_EQ(GameRand(), r.next()) << where << ": two numbers per jewel";
            for (int i = count; i < MAXJEWELS; ++i)
                EXPECT_TRUE(jewel[i].x == -7 && jewel[i].present == 5) << where << ": slot " << i << " untouched";
        }
    }
}

TEST(GameSetup, TheFloorsEdgeRowsUseTheirOwnRule)
{
    RunningGame game;
    /* Seeds whose first jewel lies on the rows where the rules meet. */
    struct Case {
        int y;
        int lowX, highX;
    };
    // The top row, the last row of the sloping rule and the first of the full-width rule. Rows 150
    // and 151 have equal limits, so the floor has no step where the rules meet.
    const Case cases[] = {{100, 100, 379}, {150, 0, 479}, {151, 0, 479}};
    for (const Case &c : cases) {
        int found = 0;
        int minX = 1000, maxX = -1;
        // The counter is wider than the seed: a 16-bit one would wrap to 0 and never reach 65536.
        for (uint32_t seed = 0; seed < 65536 && found < 200; ++seed) {
            Generator r{uint16_t(seed)};
            // Predicts the first jewel's row from the seed alone, so InitJewels runs only for
            // seeds that land on the wanted row.
            if (r.next() % 108 + 100 != c.y) continue;
            ++found;
            GameSrand(uint16_t(seed));
            InitJewels(game.window(), 0);
            ASSERT_EQ(jewel[0].y, c.y);
            minX = std::min(minX, int(jewel[0].x));
            maxX = std::max(maxX, int(jewel[0].x));
            EXPECT_TRUE(jewel[0].x >= c.lowX && jewel[0].x <= c.highX)
                << "y " << c.y << " seed " << seed << " x " << jewel[0].x;
        }
        // With too few seeds the checks on the range's ends would say little.
        EXPECT_GT(found, 20) << "y " << c.y;
        // For y = 100 some jewel must lie left of 160, and by the next check one right of 319.
        EXPECT_LT(minX, c.lowX + 60) << "y " << c.y << ": the range is used from its low end";
        EXPECT_GT(maxX, c.highX - 60) << "y " << c.y << ": ... to its high end";
    }
}

/* ------------------------------------------------------------------------ */
/* Sprites and the repaint                                                  */
/* ------------------------------------------------------------------------ */

TEST(GameSetup, DrawingASpriteTwiceLeavesTheWindowAsItWas)
{
    RunningGame game;
    /* Guards overlapping each other and a jewel, and reaching into the status bar. */
    guard[0] = GUARD{200, 150, 5, 5, 1, 1};
    guard[1] = GUARD{210, 155, 5, 5, 1, 1};
    guard[2] = GUARD{220, 215, 5, 5, 1, 1};
    jewel[0] = JEWEL{205, 160, 1};
    // Taken after the slots are filled but before they are drawn.
    const plat::Surface before = game.pixels();
    DrawGuards(game.window());
    // Drawing that did nothing would also leave the window unchanged, so this rules it out.
    EXPECT_NE(gametest::first_difference(before, game.pixels(), RECT{0, 0, 500, 260}), "") << "guards are drawn";
    // Guards and jewel are drawn alternately, not undone in reverse order. Overlapping pixels come
    // back only if the drawing operation is independent of order, as exclusive-or is.
    DrawJewel(game.window(), 0);
    DrawGuards(game.window());
    DrawJewel(game.window(), 0);
    EXPECT_EQ(gametest::first_difference(before, game.pixels(), RECT{0, 0, 500, 260}), "");
}

TEST(GameSetup, ARepaintShowsEachGuardOnceAndOnlyTheLevelsPresentJewels)
{
    RunningGame game;
    HWND w = game.window();
    level = 1;
    InitJewels(w, 1);
    InitGuards(w, 1);
    // A collected jewel within the level's six slots, 0 to 5; the two set next are present but lie
    // beyond them.
    jewel[2].present = 0;
    jewel[6] = JEWEL{120, 160, 1}; /* left over from an earlier level or game */
    jewel[7] = JEWEL{300, 190, 1};
    // The three repaints take the same argument, so their pictures can be compared pixel by pixel.
    game.repaint(55);
    const plat::Surface shown = game.pixels();

    /* Taking the guards off must leave exactly the picture drawn without them. */
    DrawGuards(w);
    const plat::Surface withoutGuards = game.pixels();
    const short count = guardCount;
    guardCount = 0;
    // The earlier repaint ran with these two marked present. If it had painted them, the picture
    // without them would differ.
    jewel[6].present = jewel[7].present = 0;
    game.repaint(55);
    EXPECT_EQ(gametest::first_difference(withoutGuards, game.pixels(), RECT{0, 0, 500, 260}), "");
    guardCount = count;
    jewel[6].present = jewel[7].present = 1;
    game.repaint(55);
    EXPECT_EQ(gametest::first_difference(shown, game.pixels(), RECT{0, 0, 500, 260}), "");
}

TEST(GameSetup, ARepaintAfterTheLastLevelShowsLevelThirteen)
{
    RunningGame game;
    HWND w = game.window();
    level = 13;
    InitJewels(w, 13);
    InitGuards(w, 13);
    // Clears all 30 jewels of level 13, as level 14 is reached only when the last one is
    // collected.
    for (int i = 0; i < 30; ++i) jewel[i].present = 0;
    game.repaint(9);
    const plat::Surface at13 = game.pixels();
    level = 14;
    game.repaint(9);
    EXPECT_EQ(gametest::first_difference(at13, game.pixels(), RECT{0, 0, 500, 260}), "");
    // Two equally wrong pictures would pass the comparison above, so one pixel is checked against
    // a known colour.
    EXPECT_EQ(gametest::pixel(at13, 250, 200), gametest::rgb(0, 255, 255)) << "the sky-coloured floor of scene 6";
    // level is a global that outlives this test's game, so it is put back.
    level = 0;
}

TEST(GameSetup, RefilledSlotsPileNothingUpAndTheExitReleasesEverything)
{
    RunningGame game;
    HWND w = game.window();
    // The baseline is taken after start-up, so it includes what the running game holds.
    const plat::headless::ObjectCounts start = plat::headless::object_counts();
    // Two passes through the 14 levels, then levels 0 and 1 again, so the step from the last level
    // back to the first is covered too.
    for (int round = 0; round < 30; ++round) {
        const short lvl = short(round % MAXLEVEL);
        level = lvl;
        InitJewels(w, lvl);
        InitGuards(w, lvl);
        game.repaint(uint16_t(round));
    }
    level = 0;
    const plat::headless::ObjectCounts after = plat::headless::object_counts();
    EXPECT_EQ(after.dc, start.dc);
    EXPECT_EQ(after.bitmap, start.bitmap);
    EXPECT_EQ(after.brush, start.brush) << "one erase brush, whatever the number of repaints";
    EXPECT_EQ(after.pen, start.pen);
    EXPECT_EQ(after.region, start.region);

    // DestroyWindow handles the window's destruction before it returns, so the counts can be read
    // at once. They must be zero, not the baseline, because start-up's own objects have to go as
    // well.
    DestroyWindow(w);
    const plat::headless::ObjectCounts end = plat::headless::object_counts();
    EXPECT_EQ(end.dc, 0);
    EXPECT_EQ(end.bitmap, 0);
    EXPECT_EQ(end.brush, 0);
    EXPECT_EQ(end.pen, 0);
    EXPECT_EQ(end.region, 0);
}

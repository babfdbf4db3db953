/*
 * DESCRIPTION: Level advances end to end through gemlift-replay: the scene kept
 * on odd levels and painted anew on even ones, the "Get ready..." box only at a
 * new scene and for its full three seconds, guard slots going dormant from level
 * 7 to 8 and waking unchanged, and the raindrops of level 12 falling back to the
 * top.
 */
#include "test_play_driver.h"

#include <string>

using playtest::Guard;
using playtest::Picture;
using playtest::Player;
using testjson::Value;

namespace {

/* Pixels of the sky band (rows 0 to 91) that differ between two pictures, leaving
   out every place a guard of either state stands. */
int sky_pixels_changed(const Picture &a, const Value &sa, const Picture &b, const Value &sb)
{
    auto under_a_guard = [](const Value &s, int x, int y) {
        int level = std::min(s["level"].as_int(), 13);
        const playtest::Size size = playtest::kGuardSize[level];
        for (int i = 0; i < s["guardCount"].as_int(); ++i) {
            Guard g = playtest::guard_of(s, size_t(i));
            if (x >= g.x && x < g.x + size.w && y >= g.y && y < g.y + size.h) return true;
        }
        return false;
    };
    int changed = 0;
    for (int y = 0; y < 92; ++y)
        for (int x = 0; x < 500; ++x)
            if (a.at(x, y) != b.at(x, y) && !under_a_guard(sa, x, y) && !under_a_guard(sb, x, y)) ++changed;
    return changed;
}

/* The state after 12 ticks with the focus away: the guards move on, the thief
   disarmed. */
Value twelve_ticks_disarmed(Player &p)
{
    p.send("focus out");
    p.send("tick 12");
    Value s = p.state();
    p.send("focus in");
    return s;
}

/* The "Get ready..." box is on top: it stays for 3020 ms and is gone at 3021 ms
   (3000 ms on the 54.925 ms timer is 55 ticks). */
Value expect_get_ready_box(Player &p, Value s, const std::string &where)
{
    EXPECT_EQ(playtest::top_kind(s), "dialog") << where;
    EXPECT_EQ(playtest::top_title(s), "") << where;
    EXPECT_EQ(playtest::top_texts(s), std::vector<std::string>{"Get ready..."}) << where;
    EXPECT_EQ(s["playing"].as_int(), 0) << where << ": the box disarms the thief";
    int opened = s["clockMs"].as_int();
    p.send("key Enter");
    p.send("key Esc");
    p.send("wait 3020");
    s = p.state();
    EXPECT_EQ(s["clockMs"].as_int(), opened + 3020) << where;
    EXPECT_TRUE(playtest::box_open(s)) << where << ": still open after 3020 ms, whatever keys came";
    p.send("wait 1");
    s = p.state();
    EXPECT_FALSE(playtest::box_open(s)) << where << ": closed by 3021 ms";
    return s;
}

TEST(LevelAdvance, OddLevelsKeepTheSceneAndEvenOnesPaintANewOneBehindTheGetReadyBox)
{
    Player p("[Gemlift]\nLevelWait=1\n", 5555);
    Value s = p.state();
    s = expect_get_ready_box(p, s, "start-up");
    for (int level = 0; level < 13; ++level) {
        std::string where = "advance to level " + std::to_string(level + 1);
        /* Collect all but the last jewel, then look before and after the last one. */
        s = p.collect_until_left(s, 1);
        ASSERT_EQ(s["level"].as_int(), level) << where;
        Picture before = p.screenshot();
        Value sBefore = p.state();
        s = p.collect_one(sBefore);
        ASSERT_EQ(s["level"].as_int(), level + 1) << where;
        bool newScene = (level + 1) % 2 == 0;
        if (newScene) {
            ASSERT_TRUE(playtest::box_open(s)) << where << ": a new scene starts with the box";
            Picture after = p.screenshot();
            EXPECT_GT(sky_pixels_changed(before, sBefore, after, s), 1000) << where << ": a new sky";
            s = expect_get_ready_box(p, s, where);
        } else {
            EXPECT_FALSE(playtest::box_open(s)) << where << ": no box within a scene";
            EXPECT_EQ(s["playing"].as_int(), 1) << where;
            Picture after = p.screenshot();
            EXPECT_EQ(sky_pixels_changed(before, sBefore, after, s), 0) << where << ": the sky is left as it was";
        }
        EXPECT_EQ(s["cursor"].string, "rightcur") << where;
    }
}

TEST(LevelAdvance, SlotsLeftDormantAtLevelEightWakeWhereTheyStood)
{
    Player p("[Gemlift]\nLevelWait=0\n", 777);
    Value s = p.play_to_level(p.state(), 7);
    ASSERT_EQ(s["guardCount"].as_int(), 17);

    /* Let level 7's guards move, with the thief disarmed. */
    Value end7 = twelve_ticks_disarmed(p);
    for (size_t i = 7; i < 17; ++i)
        EXPECT_NE(playtest::guard_of(end7, i), playtest::guard_of(s, i)) << "slot " << i << " moves on level 7";

    s = p.clear_level(end7);
    ASSERT_EQ(s["level"].as_int(), 8);
    EXPECT_EQ(s["guardCount"].as_int(), 7);
    Value end8 = twelve_ticks_disarmed(p);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NE(playtest::guard_of(end8, i), playtest::guard_of(s, i)) << "slot " << i << " moves on level 8";
    for (size_t i = 7; i < 17; ++i)
        EXPECT_EQ(playtest::guard_of(end8, i), playtest::guard_of(end7, i))
            << "slot " << i << " keeps where level 7 left it";

    struct Wake {
        int level, guardCount;
    };
    for (Wake w : {Wake{9, 8}, Wake{11, 9}, Wake{12, 22}}) {
        s = p.play_to_level(s, w.level);
        ASSERT_EQ(s["level"].as_int(), w.level);
        EXPECT_EQ(s["guardCount"].as_int(), w.guardCount) << "level " << w.level;
        for (size_t i = 7; i < 17; ++i)
            EXPECT_EQ(playtest::guard_of(s, i), playtest::guard_of(end7, i)) << "level " << w.level << ", slot " << i;
    }
}

TEST(LevelAdvance, RaindropsReachingTheBottomFallAgainFromTheTop)
{
    Player p("[Gemlift]\nLevelWait=0\n", 31337);
    Value s = p.play_to_level(p.state(), 12);
    ASSERT_EQ(s["guardCount"].as_int(), 22);
    p.send("focus out");
    int wrapped = 0;
    for (int tick = 1; tick <= 200 && wrapped < 3; ++tick) {
        p.send("tick");
        Value next = p.state();
        for (size_t i = 0; i < 22; ++i) {
            Guard was = playtest::guard_of(s, i), now = playtest::guard_of(next, i);
            std::string where = "tick " + std::to_string(tick) + ", guard " + std::to_string(i) + " from " +
                                playtest::describe(was) + " to " + playtest::describe(now);
            EXPECT_EQ(now, playtest::step(was, 12)) << where;
            if (was.y + 18 >= 228) {
                ++wrapped;
                EXPECT_EQ(now.y, now.speedY) << where;
                EXPECT_EQ(now.dirY, 1) << where;
            }
        }
        s = next;
    }
    EXPECT_GE(wrapped, 3) << "raindrops reached the bottom within 200 ticks";
    EXPECT_EQ(s["lives"].as_int(), 9);
}

} // namespace

/*
 * DESCRIPTION: Whole games played end to end through gemlift-replay at each of
 * the three speeds: every jewel of the fourteen levels collected, the guards each
 * level places, the closing passage, the name box, the high-score table, and the
 * play-again question answered Yes (a second full game) and then No (the end).
 */
#include "test_play_driver.h"

#include <string>

using playtest::Guard;
using playtest::Player;
using testjson::Value;

namespace {

const std::string kExpertPassage = "The kingdom of heaven is like a merchant looking for fine jewels.\r\n"
                                   "When he found one of great value, he went away and sold everything\r\n"
                                   "and bought it.\r\n"
                                   "                                                 -- Matt. 13:45-46\r\n"
                                   "\r\n"
                                   "                   Congratulations!  You found the jewel of great price.";
const std::string kPlainPassage = "Congratulations!  Now try it at the 'Expert' speed.";

/* The score, in hundreds, once levels 0 to last have been cleared. */
int score_through(int last)
{
    int total = 0;
    for (int l = 0; l <= last; ++l) total += 2 * (l + 1) * (l + 2);
    return total;
}

/* The guard slots each level places in a game where no guard has left the field. */
std::vector<int> slots_placed_at(int level)
{
    switch (level) {
    case 0: return {0, 1, 2};
    case 1: return {3};
    case 3: return {4};
    case 5: return {5};
    case 7: return {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    case 12: return {17, 18, 19, 20, 21};
    default: return {};
    }
}

/* Checks the guards of a level just begun against those of the level before:
   placed slots are new with the level's speed range, the others unchanged. */
void expect_guards_of_new_level(const Value &before, const Value &now, int speed, const std::string &where)
{
    int level = now["level"].as_int();
    EXPECT_EQ(now["guardCount"].as_int(), playtest::guard_count(level)) << where;
    std::vector<int> placed = slots_placed_at(level);
    int base = playtest::speed_base(speed, level);
    for (int i = 0; i < playtest::guard_count(level); ++i) {
        Guard old = playtest::guard_of(before, size_t(i)), g = playtest::guard_of(now, size_t(i));
        bool isPlaced = std::find(placed.begin(), placed.end(), i) != placed.end();
        std::string what = where + ", slot " + std::to_string(i) + " " + playtest::describe(g);
        if (isPlaced) {
            EXPECT_LT(old.x, 0) << what << ": only a free slot is placed";
            EXPECT_GE(g.speedX, base) << what;
            EXPECT_LE(g.speedX, base + 3) << what;
            EXPECT_GE(g.speedY, base) << what;
            EXPECT_LE(g.speedY, base + 3) << what;
            EXPECT_GE(g.x, 10) << what;
            EXPECT_LE(g.x, 489) << what;
            EXPECT_GE(g.y, 10) << what;
            EXPECT_LE(g.y, 217) << what;
        } else {
            EXPECT_EQ(g, old) << what << ": a slot in use keeps its guard";
        }
    }
    for (int i = playtest::guard_count(level); i < 32; ++i)
        EXPECT_EQ(playtest::guard_of(now, size_t(i)), playtest::guard_of(before, size_t(i)))
            << where << ", slot " << i << " beyond the count is left alone";
}

/* Plays one whole game from its first state to the play-again question; returns
   the state with "Play again?" open. */
Value play_whole_game(Player &p, Value s, int speed, const std::string &name, const std::string &where)
{
    EXPECT_EQ(s["level"].as_int(), 0) << where;
    EXPECT_EQ(s["lives"].as_int(), 9) << where;
    EXPECT_EQ(s["guardCount"].as_int(), 3) << where;
    for (size_t i = 0; i < 3; ++i) {
        Guard g = playtest::guard_of(s, i);
        EXPECT_GE(g.speedX, 2 * speed + 2) << where << " first guard " << i;
        EXPECT_LE(g.speedX, 2 * speed + 5) << where << " first guard " << i;
        EXPECT_GE(g.speedY, 2 * speed + 2) << where << " first guard " << i;
        EXPECT_LE(g.speedY, 2 * speed + 5) << where << " first guard " << i;
    }
    for (size_t i = 3; i < 32; ++i) EXPECT_LT(playtest::guard_of(s, i).x, 0) << where << " slot " << i << " is free";

    for (int level = 0; level < playtest::kLevels; ++level) {
        std::string at = where + ", level " + std::to_string(level);
        EXPECT_EQ(s["level"].as_int(), level) << at;
        EXPECT_EQ(s["jewelsLeft"].as_int(), playtest::jewel_count(level)) << at;
        Value before = s;
        s = p.clear_level(s);
        EXPECT_EQ(s["score"].as_int(), score_through(level)) << at;
        EXPECT_EQ(s["lives"].as_int(), 9) << at << ": no man lost without ticks";
        EXPECT_EQ(s["beeps"].as_int(), 0) << at;
        if (level < playtest::kLevels - 1) {
            EXPECT_FALSE(playtest::box_open(s)) << at << ": no box between levels without pausing";
            EXPECT_EQ(s["cursor"].string, "rightcur") << at;
            expect_guards_of_new_level(before, s, speed, at);
        }
    }

    /* The closing passage. */
    EXPECT_EQ(s["level"].as_int(), 14) << where;
    EXPECT_FALSE(s["timer"].boolean) << where << ": the passage stops the game timer";
    EXPECT_EQ(playtest::top_kind(s), "message") << where;
    EXPECT_EQ(playtest::top_title(s), "Gemlift") << where;
    std::vector<std::string> passage = playtest::top_texts(s);
    EXPECT_EQ(passage, (std::vector<std::string>{speed >= 2 ? kExpertPassage : kPlainPassage, "OK"})) << where;
    p.send("key Enter");

    s = p.state();
    EXPECT_EQ(playtest::top_title(s), "New High Score") << where;
    std::vector<std::string> nameBox = playtest::top_texts(s);
    EXPECT_TRUE(nameBox.size() > 1 && nameBox[1] == "224000") << where << ": the name box shows the points";
    p.send("type " + name);
    p.send("key Enter");

    s = p.state();
    EXPECT_EQ(playtest::top_title(s), "High Scores") << where;
    p.send("key Enter");

    s = p.state();
    EXPECT_EQ(playtest::top_kind(s), "message") << where;
    EXPECT_EQ(playtest::top_texts(s), (std::vector<std::string>{"Play again?", "&Yes", "&No"})) << where;
    EXPECT_EQ(s["level"].as_int(), 14) << where << ": the question changes nothing";
    EXPECT_EQ(s["score"].as_int(), 2240) << where;
    return s;
}

TEST(FullGame, EveryJewelOfEveryLevelAtEachSpeedThenPlayAgainYesAndNo)
{
    ASSERT_EQ(kExpertPassage.size(), 293u);
    for (int speed : {0, 1, 2}) {
        std::string where = "Speed=" + std::to_string(speed);
        Player p("[Gemlift]\nSpeed=" + std::to_string(speed) + "\nLevelWait=0\n", 1000 + speed);
        Value s = play_whole_game(p, p.state(), speed, "Alice", where + ", first game");

        /* The cursor off the window: a jewel of the new game under it would be
           taken as the box closes. */
        p.send("leave");
        p.send("key Y");
        s = p.state();
        EXPECT_FALSE(playtest::box_open(s)) << where;
        EXPECT_TRUE(s["timer"].boolean) << where << ": Yes starts a game with the timer running";
        EXPECT_EQ(s["level"].as_int(), 0) << where;
        EXPECT_EQ(s["lives"].as_int(), 9) << where;
        EXPECT_EQ(s["score"].as_int(), 0) << where;
        EXPECT_EQ(s["bonusScore"].as_int(), 300) << where;
        EXPECT_EQ(s["inTimer"].as_int(), 0) << where;
        EXPECT_NE(p.dir().read("TOVARIN.INI").find("Scores=224000,0,0,0,0,0,0,0,0,0"), std::string::npos)
            << where << ":\n"
            << p.dir().read("TOVARIN.INI");

        /* The same points again rank below the first result. */
        play_whole_game(p, s, speed, "Bob", where + ", second game");
        p.send("key N");
        ASSERT_TRUE(p.wait_for_exit()) << where << ": No ends the program; " << p.err();
        p.finish();
        EXPECT_EQ(p.status(), 0) << where;
        EXPECT_EQ(p.exit()["exit"].as_int(), 0) << where;
        for (const char *kind : {"dc", "bitmap", "brush", "pen", "region"})
            EXPECT_EQ(p.exit()["objects"][kind].as_int(), 0) << where << ": " << kind << " left";
        std::string ini = p.dir().read("TOVARIN.INI");
        EXPECT_NE(ini.find("Scores=224000,224000,0,0,0,0,0,0,0,0"), std::string::npos) << where << ":\n" << ini;
        EXPECT_NE(ini.find("NAMES=Alice,Bob,-,-,-,-,-,-,-,-"), std::string::npos) << where << ":\n" << ini;
        EXPECT_NE(ini.find("Speed=" + std::to_string(speed)), std::string::npos) << where << ": the speed is kept";
    }
}

} // namespace

/*
 * DESCRIPTION: The play turn end to end through gemlift-replay: men lost by
 * leaving the field and the question that follows the last one, the bonus man
 * deferred at nine men, guard contacts armed and disarmed, and the ticks dropped
 * while a tick's play-again question is open.
 */
#include "test_play_driver.h"

#include <string>

using playtest::Guard;
using playtest::Player;
using testjson::Value;

namespace {

/* Places where the thief stands outside the field, one past each edge and in the
   status bar. */
struct Spot {
    int x, y;
    const char *what;
};
const Spot kOutside[] = {
    {1, 50, "left of the field"},  {477, 50, "right of the field"}, {100, 1, "above the field"},
    {100, 205, "below the field"}, {250, 245, "in the status bar"},
};
const Spot kFurtherOut[] = {
    {0, 100, "the left edge"},          {490, 200, "the right edge"},        {300, 0, "the top edge"},
    {100, 227, "the field's last row"}, {450, 259, "the window's last row"},
};
/* Inside the field and above every jewel, so a move there collects nothing. */
const Spot kInside[] = {{2, 2, "top left corner"}, {476, 60, "right edge"}, {200, 30, "sky"}};

/* Moves the thief onto the place guard i steps to at the next tick; returns the
   thief's position. */
std::pair<int, int> stand_in_the_way(Player &p, const Value &s, size_t i)
{
    int level = s["level"].as_int();
    Guard next = playtest::step(playtest::guard_of(s, i), level);
    int x = std::max(playtest::kMinX, std::min(playtest::kMaxX, next.x + playtest::kGuardSize[level].w / 2 - 16));
    int y = std::max(playtest::kMinY, std::min(playtest::kMaxY, next.y + playtest::kGuardSize[level].h / 2 - 16));
    if (x == s["player"][0].as_int() && y == s["player"][1].as_int()) ++x;
    p.move(x, y);
    return {x, y};
}

/* Loses all nine men by leaving the field; the thief ends disarmed. */
Value lose_every_man(Player &p)
{
    Value s = p.state();
    for (int lost = 1; lost <= 9; ++lost) {
        const Spot &in = kInside[lost % 3];
        p.move(in.x, in.y + lost);
        const Spot &out = kOutside[lost % 5];
        p.move(out.x, out.y);
        s = p.state();
    }
    return s;
}

TEST(LeavingTheField, EachWayOutCostsOneManOnceUntilTheThiefComesBack)
{
    Player p;
    Value s = p.state();
    for (int lost = 1; lost <= 9; ++lost) {
        const Spot &in = kInside[lost % 3];
        const Spot &out = kOutside[lost % 5];
        std::string where = std::string("man ") + std::to_string(lost) + ", in at the " + in.what + ", out " + out.what;
        p.move(in.x, in.y + (lost > 3 ? lost : 0));
        s = p.state();
        EXPECT_EQ(s["playing"].as_int(), 1) << where << ": a move inside arms the thief";
        EXPECT_EQ(s["lives"].as_int(), 10 - lost) << where;

        p.move(out.x, out.y);
        s = p.state();
        EXPECT_EQ(s["lives"].as_int(), 9 - lost) << where;
        EXPECT_EQ(s["beeps"].as_int(), lost) << where;
        EXPECT_EQ(s["playing"].as_int(), 0) << where;

        /* Wandering about outside costs nothing more (with men left to lose). */
        if (lost == 9) break;
        for (const Spot &o : kFurtherOut) p.move(o.x, o.y);
        s = p.state();
        EXPECT_EQ(s["lives"].as_int(), 9 - lost) << where << ", then further out";
        EXPECT_EQ(s["beeps"].as_int(), lost) << where << ", then further out";
        EXPECT_FALSE(playtest::box_open(s)) << where;
    }

    /* With no man left the next move outside ends the game, armed or not. */
    EXPECT_EQ(s["playing"].as_int(), 0);
    p.move(300, 240);
    s = p.state();
    EXPECT_EQ(playtest::top_title(s), "High Scores") << "no points: straight to the table";
    EXPECT_EQ(s["lives"].as_int(), 0);
    p.send("key Enter");
    s = p.state();
    EXPECT_EQ(playtest::top_texts(s), (std::vector<std::string>{"Play again?", "&Yes", "&No"}));
    EXPECT_EQ(s["inTimer"].as_int(), 0) << "asked from a mouse move";
    p.send("key N");
    ASSERT_TRUE(p.wait_for_exit()) << p.err();
    EXPECT_EQ(p.exit()["exit"].as_int(), 0);
}

TEST(BonusMan, DueAtNineMenItWaitsForTheFirstJewelAfterALoss)
{
    Player p("[Gemlift]\nLevelWait=0\n", 4321);
    Value s = p.collect_until_score(p.state(), 300);
    ASSERT_FALSE(playtest::box_open(s));
    EXPECT_GE(s["score"].as_int(), 300);
    EXPECT_EQ(s["lives"].as_int(), 9);
    EXPECT_EQ(s["bonusScore"].as_int(), 300) << "the bonus stays due at nine men";

    p.move(250, 245);
    s = p.state();
    ASSERT_EQ(s["lives"].as_int(), 8);
    EXPECT_EQ(s["bonusScore"].as_int(), 300);

    s = p.collect_one(s);
    EXPECT_EQ(s["lives"].as_int(), 9) << "the first jewel after the loss gives the man back";
    EXPECT_EQ(s["bonusScore"].as_int(), 600);

    /* Past the next threshold at nine men, then two men lost: one jewel gives one
       man, and the next jewel (below 900) none. */
    s = p.collect_until_score(s, 600);
    ASSERT_FALSE(playtest::box_open(s));
    EXPECT_EQ(s["bonusScore"].as_int(), 600);
    for (int i = 0; i < 2; ++i) {
        p.move(200, 30 + i);
        p.move(250, 245);
    }
    s = p.state();
    ASSERT_EQ(s["lives"].as_int(), 7);
    s = p.collect_one(s);
    EXPECT_EQ(s["lives"].as_int(), 8);
    EXPECT_EQ(s["bonusScore"].as_int(), 900);
    ASSERT_LT(s["score"].as_int(), 900);
    s = p.collect_one(s);
    EXPECT_EQ(s["lives"].as_int(), 8) << "one man per threshold passed";
    EXPECT_EQ(s["bonusScore"].as_int(), 900);
}

TEST(GuardContact, CostsNothingWhileDisarmedAndOneManWhileArmed)
{
    for (long clock : {7L, 1234L, 40000L}) {
        std::string where = "clock " + std::to_string(clock);
        Player p("[Gemlift]\nLevelWait=0\n", clock);
        Value s = p.state();
        const size_t g = size_t(clock % 3);

        /* Disarmed by the desktop taking the focus: the guard passes over the thief. */
        auto [x, y] = stand_in_the_way(p, s, g);
        p.send("focus out");
        s = p.state();
        EXPECT_EQ(s["playing"].as_int(), 0) << where;
        p.send("tick");
        s = p.state();
        ASSERT_TRUE(playtest::touches(playtest::guard_of(s, g), 0, x, y))
            << where << ": the guard " << playtest::describe(playtest::guard_of(s, g)) << " is on the thief at " << x
            << ", " << y;
        EXPECT_EQ(s["lives"].as_int(), 9) << where;
        EXPECT_EQ(s["beeps"].as_int(), 0) << where;

        /* Armed again: the next contact costs one man and disarms. */
        p.send("focus in");
        std::tie(x, y) = stand_in_the_way(p, s, g);
        p.send("tick");
        s = p.state();
        ASSERT_TRUE(playtest::touches(playtest::guard_of(s, g), 0, x, y)) << where;
        EXPECT_EQ(s["lives"].as_int(), 8) << where;
        EXPECT_EQ(s["beeps"].as_int(), 1) << where;
        EXPECT_EQ(s["playing"].as_int(), 0) << where;

        /* Still disarmed: more ticks cost nothing whatever touches. */
        p.send("tick 3");
        s = p.state();
        EXPECT_EQ(s["lives"].as_int(), 8) << where;
        EXPECT_EQ(s["beeps"].as_int(), 1) << where;
    }
}

TEST(PlayAgainFromATick, TicksWhileTheQuestionIsOpenAreDropped)
{
    Player p("[Gemlift]\nLevelWait=0\n", 2024);
    Value s = lose_every_man(p);
    ASSERT_EQ(s["lives"].as_int(), 0);
    stand_in_the_way(p, s, 0);
    p.send("tick");
    s = p.state();
    ASSERT_TRUE(playtest::box_open(s)) << "the contact with no man left ends the game";
    EXPECT_EQ(s["inTimer"].as_int(), 1);
    EXPECT_EQ(s["lives"].as_int(), 0);

    /* Through every box of the question: the table (after the name box when the
       thief picked up points on the way), then "Play again?". */
    std::vector<std::string> seen;
    for (int boxes = 0; boxes < 4 && playtest::box_open(s); ++boxes) {
        std::string title = playtest::top_title(s);
        seen.push_back(title);
        std::vector<Guard> guards;
        for (size_t i = 0; i < 3; ++i) guards.push_back(playtest::guard_of(s, i));
        int clockBefore = s["clockMs"].as_int();
        p.send("tick 5");
        s = p.state();
        EXPECT_GE(s["clockMs"].as_int(), clockBefore + 5 * 54) << title << ": the timer fell due five times";
        EXPECT_EQ(s["inTimer"].as_int(), 1) << title;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(playtest::guard_of(s, i), guards[i]) << title << ": guard " << i << " stands still";
        if (playtest::top_text(s) == "Play again?") break;
        p.send("key Enter");
        s = p.state();
    }
    ASSERT_EQ(playtest::top_text(s), "Play again?") << "boxes seen: " << seen.size();
    p.send("key N");
    ASSERT_TRUE(p.wait_for_exit()) << p.err();
    EXPECT_EQ(p.exit()["exit"].as_int(), 0);
}

TEST(PauseBox, GuardsMoveOverTheThiefFreelyAndClosingArmsItWherever)
{
    struct Case {
        const char *close;
    };
    for (const Case c : {Case{"key Esc"}, Case{"key Enter"}, Case{"key Alt+P"}}) {
        Player p("[Gemlift]\nLevelWait=0\n", 606);
        Value s = p.state();
        auto [x, y] = stand_in_the_way(p, s, 1);
        p.send("key F3");
        s = p.state();
        ASSERT_EQ(playtest::top_texts(s), (std::vector<std::string>{"Paused...", "&Play"})) << c.close;
        EXPECT_EQ(s["playing"].as_int(), 0) << c.close;
        Guard before = playtest::guard_of(s, 1);
        p.send("tick");
        s = p.state();
        EXPECT_NE(playtest::guard_of(s, 1), before) << c.close << ": the guards move behind the box";
        EXPECT_TRUE(playtest::touches(playtest::guard_of(s, 1), 0, x, y)) << c.close;
        EXPECT_EQ(s["lives"].as_int(), 9) << c.close;

        /* Keys for the main window do nothing while the box is open. */
        p.send("key F2");
        p.send("key F3");
        s = p.state();
        EXPECT_EQ(s["windows"].size(), 2u) << c.close << ": no second box";
        EXPECT_EQ(playtest::top_text(s), "Paused...") << c.close;

        p.send(c.close);
        s = p.state();
        EXPECT_FALSE(playtest::box_open(s)) << c.close;
        EXPECT_EQ(s["playing"].as_int(), 1) << c.close << ": armed again at once";
        p.move(250, 245);
        s = p.state();
        EXPECT_EQ(s["lives"].as_int(), 8) << c.close << ": so the first move outside costs a man";
    }
}

TEST(GuardContact, WithNoManLeftADisarmedContactDoesNotEndTheGame)
{
    Player p("[Gemlift]\nLevelWait=0\n", 2024);
    Value s = lose_every_man(p);
    ASSERT_EQ(s["lives"].as_int(), 0);
    auto [x, y] = stand_in_the_way(p, s, 0);
    p.send("focus out");
    p.send("tick");
    s = p.state();
    ASSERT_TRUE(playtest::touches(playtest::guard_of(s, 0), 0, x, y));
    EXPECT_EQ(s["windows"].size(), 1u) << "no question while disarmed";
    EXPECT_EQ(s["inTimer"].as_int(), 0);
}

} // namespace

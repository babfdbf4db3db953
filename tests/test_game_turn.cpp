/*
 * DESCRIPTION: The play turn on the live window, message by message: men lost by
 * leaving the field and by guard contact, arming and disarming, the thief's
 * facing, collecting jewels, the deferred bonus man, the level advance with and
 * without a new scene, the closing passage, and the play-again question with the
 * ticks it drops. Boxes the game opens are answered by a scripted user.
 */
#include "test_game_harness.h"

#include <memory>
#include <string>
#include <vector>

using gametest::RunningGame;

namespace {

/* The user at the keyboard while the game waits inside a box: notes what each box
   says and answers it. "Play again?" gets playAgainKey; the "Get ready..." box is
   waited out; every other box is closed with Enter. */
struct User {
    std::vector<std::string> seen; /* each box's texts, joined, the first time it waits */
    int playAgainKey = 'N';
    int otherKey = VK_RETURN; /* every other box */
    bool sawWaitCursor = false;
    int ticksTriedDuringQuestion = 0;
    GUARD guardsWhenAsked[MAXGUARDS];
    bool guardsMovedDuringQuestion = false;

    /* Far more waits on one box than its answer or its 3 s take: a box that
       never goes away fails the test with its texts rather than hanging it. */
    static constexpr int kMaxIdles = 2000;
    int idles = 0; /* on the box now on top */

    bool idle(uint64_t deadline)
    {
        if (plat::headless::cursor_name() == "wait") sawWaitCursor = true;
        const std::vector<plat::headless::WindowInfo> open = plat::headless::windows();
        if (open.empty() || open.front().kind == "main") return false;
        std::string texts;
        for (const std::string &t : open.front().texts) texts += t + "|";
        if (seen.empty() || seen.back() != texts) {
            seen.push_back(texts);
            idles = 0;
        }
        if (++idles > kMaxIdles) {
            ADD_FAILURE() << "still waiting after " << kMaxIdles << " answers and ticks; on top: " << texts;
            return false;
        }

        if (texts.find("Get ready...") != std::string::npos) {
            if (deadline == UINT64_MAX) return false;
            plat::headless::set_now_us(deadline);
            return true;
        }
        if (texts.find("Play again?") != std::string::npos) {
            /* Let the game timer fall due twice while the question is open. */
            if (ticksTriedDuringQuestion == 0)
                for (int i = 0; i < MAXGUARDS; ++i) guardsWhenAsked[i] = guard[i];
            if (ticksTriedDuringQuestion < 2 && deadline != UINT64_MAX) {
                ++ticksTriedDuringQuestion;
                plat::headless::set_now_us(deadline);
                return true;
            }
            for (int i = 0; i < guardCount; ++i)
                guardsMovedDuringQuestion |= guard[i].x != guardsWhenAsked[i].x || guard[i].y != guardsWhenAsked[i].y;
            plat::headless::key(playAgainKey, 0);
            return true;
        }
        plat::headless::key(otherKey, 0);
        return true;
    }
    bool saw(const std::string &text) const
    {
        for (const std::string &s : seen)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
};

class GameTurn : public ::testing::Test {
protected:
    void start(const std::string &ini = "[Gemlift]\nLevelWait=0\n")
    {
        auto hook = [this](uint64_t deadline) { return user_.idle(deadline); };
        game_ = std::make_unique<RunningGame>(ini, 1234, hook);
        plat::headless::set_idle_hook(hook);
        w_ = game_->window();
    }
    void move(int x, int y) { SendMessage(w_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    void tick() { SendMessage(w_, WM_TIMER, 0, 0); }
    /* One guard standing still on the thief's hit box at (100, 120). */
    void guard_on_thief()
    {
        guardCount = 1;
        guard[0] = GUARD{110, 130, 0, 0, 1, 1};
    }
    void only_jewels(std::initializer_list<JEWEL> js)
    {
        const int count = (level + 2) * 2;
        for (int i = 0; i < count; ++i) jewel[i].present = 0;
        int i = 0;
        for (const JEWEL &j : js) jewel[i++] = j;
        jewelsLeft = short(js.size());
    }

    /* Whether two frames differ anywhere but where an active guard may be drawn. */
    static bool differs_outside_guards(const plat::Surface &a, const plat::Surface &b, RECT r)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                bool underGuard = false;
                for (int i = 0; i < guardCount; ++i)
                    underGuard |= x >= guard[i].x && x < guard[i].x + 32 && y >= guard[i].y && y < guard[i].y + 32;
                if (!underGuard && a.at(x, y) != b.at(x, y)) return true;
            }
        return false;
    }

    std::unique_ptr<RunningGame> game_;
    User user_;
    HWND w_ = nullptr;
};

} // namespace

/* ------------------------------------------------------------------------ */
/* Men and arming                                                           */
/* ------------------------------------------------------------------------ */

TEST_F(GameTurn, LeavingTheFieldCostsOneManOnceUntilTheThiefComesBack)
{
    start();
    move(100, 120);
    EXPECT_EQ(playing, 1);
    const int beeps = plat::headless::beep_count();
    move(100, 240); /* into the status bar */
    EXPECT_EQ(lives, 8);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(plat::headless::beep_count(), beeps + 1);
    move(300, 250);
    move(490, 100);
    EXPECT_EQ(lives, 8) << "further moves outside cost nothing";
    move(100, 120);
    EXPECT_EQ(playing, 1) << "moving back inside arms the thief";
    move(1, 120);
    EXPECT_EQ(lives, 7);
    EXPECT_TRUE(user_.seen.empty());
}

TEST_F(GameTurn, WithNoManLeftAnyMoveOutsideAsksPlayAgainWithoutChangingTheState)
{
    start();
    lives = 0;
    playing = 0;
    score = 12;
    move(100, 240);
    EXPECT_TRUE(user_.saw("Play again?"));
    EXPECT_EQ(lives, 0);
    EXPECT_EQ(score, 12);
    EXPECT_EQ(level, 0);
}

TEST_F(GameTurn, AGuardContactCostsAManOnlyWhileArmed)
{
    start();
    move(100, 120);
    guard_on_thief();
    struct Case {
        const char *what;
        short playing, lives;
        short livesAfter, playingAfter;
        bool asks;
    };
    const Case cases[] = {
        {"armed with men", 1, 5, 4, 0, false},
        {"disarmed with men", 0, 5, 5, 0, false},
        {"disarmed with no man", 0, 0, 0, 0, false},
        {"armed with no man", 1, 0, 0, 1, true},
    };
    for (const Case &c : cases) {
        user_.seen.clear();
        playing = c.playing;
        lives = c.lives;
        tick();
        EXPECT_EQ(lives, c.livesAfter) << c.what;
        EXPECT_EQ(playing, c.playingAfter) << c.what;
        EXPECT_EQ(user_.saw("Play again?"), c.asks) << c.what;
        EXPECT_EQ(inTimer, 0) << c.what;
    }
}

TEST_F(GameTurn, TicksWhileTheQuestionOfATickIsOpenAreDropped)
{
    start();
    move(100, 120);
    guardCount = 2;
    guard[0] = GUARD{110, 130, 0, 0, 1, 1};
    guard[1] = GUARD{300, 60, 6, 6, 1, 1}; /* a moving one */
    lives = 0;
    playing = 1;
    tick();
    ASSERT_TRUE(user_.saw("Play again?"));
    EXPECT_EQ(user_.ticksTriedDuringQuestion, 2);
    EXPECT_FALSE(user_.guardsMovedDuringQuestion);
    EXPECT_EQ(inTimer, 0);
}

TEST_F(GameTurn, TheThiefFacesLeftOnlyWhenItMovesLeft)
{
    start();
    const struct {
        int x, y;
        const char *cursor;
    } moves[] = {
        {200, 120, "rightcur"}, {200, 150, "rightcur"}, {150, 150, "leftcur"},
        {150, 100, "rightcur"}, {160, 100, "rightcur"}, {159, 100, "leftcur"},
    };
    for (const auto &m : moves) {
        move(m.x, m.y);
        EXPECT_EQ(plat::headless::cursor_name(), m.cursor) << "move to (" << m.x << ", " << m.y << ")";
        EXPECT_TRUE(player.x == m.x && player.y == m.y);
    }
}

/* ------------------------------------------------------------------------ */
/* Jewels, score, bonus                                                     */
/* ------------------------------------------------------------------------ */

TEST_F(GameTurn, AMoveCollectsOnlyTheLowerOfTwoTouchedJewels)
{
    start();
    only_jewels({{300, 180, 1}, {110, 130, 1}, {112, 132, 1}});
    move(100, 120);
    EXPECT_EQ(jewel[1].present, 0);
    EXPECT_EQ(jewel[2].present, 1);
    EXPECT_EQ(jewelsLeft, 2);
    EXPECT_EQ(score, 1);
    move(101, 120);
    EXPECT_EQ(jewel[2].present, 0);
    EXPECT_EQ(score, 2);
    EXPECT_EQ(level, 0);
}

TEST_F(GameTurn, ABonusDueAtNineMenWaitsForTheNextJewelAfterALoss)
{
    start();
    level = 4; /* 5 points a jewel */
    only_jewels({{110, 130, 1}, {210, 130, 1}, {310, 130, 1}, {410, 180, 1}});
    score = 298;
    move(100, 120);
    EXPECT_EQ(score, 303);
    EXPECT_EQ(lives, 9);
    EXPECT_EQ(bonusScore, 300) << "no man, threshold unchanged";
    move(200, 240); /* lose a man */
    ASSERT_EQ(lives, 8);
    move(200, 120);
    EXPECT_EQ(lives, 9) << "the deferred man";
    EXPECT_EQ(bonusScore, 600);
    move(300, 120);
    EXPECT_EQ(lives, 9);
    EXPECT_EQ(bonusScore, 600);
    level = 0;
}

/* The bonus man on its threshold: a jewel that brings the score exactly to a
   multiple of 30000 points gives the man, one that stops a hundred short does
   not, and with nine men none comes and the threshold waits; for every
   multiple a game can reach (every jewel of every level: 224000 points). */
TEST_F(GameTurn, TheBonusManComesExactlyAtEachMultipleOfThirtyThousandPoints)
{
    start();
    int wholeGame = 0; /* hundreds */
    for (int lvl = 0; lvl < 14; ++lvl) wholeGame += (lvl + 2) * 2 * (lvl + 1);
    ASSERT_EQ(wholeGame, 2240);
    struct Case {
        const char *what;
        int scoreBefore, livesBefore;
        int livesAfter, bonusAfter; /* bonusAfter relative to the threshold */
    };
    std::string failures;
    for (int threshold = 300; threshold <= wholeGame; threshold += 300) {
        const Case cases[] = {
            {"the jewel lands on the threshold", threshold - 1, 8, 9, 300},
            {"the jewel stops a hundred points short", threshold - 2, 8, 8, 0},
            {"nine men on the threshold", threshold - 1, 9, 9, 0},
        };
        for (const Case &c : cases) {
            level = 0; /* a jewel is worth 100 points */
            only_jewels({{110, 130, 1}, {300, 180, 1}});
            score = short(c.scoreBefore);
            lives = short(c.livesBefore);
            bonusScore = short(threshold);
            playing = 1;
            move(100 + (threshold / 300) % 2, 120);
            const std::string where = std::string(c.what) + " at " + std::to_string(threshold * 100) + " points";
            EXPECT_EQ(score, c.scoreBefore + 1) << where << ": the jewel was not collected";
            if (lives != c.livesAfter || bonusScore != threshold + c.bonusAfter)
                failures += "\n  " + where + ": " + std::to_string(lives) + " men, next bonus at " +
                            std::to_string(bonusScore * 100) + " (expected " + std::to_string(c.livesAfter) +
                            " men, next at " + std::to_string((threshold + c.bonusAfter) * 100) + ")";
        }
    }
    EXPECT_EQ(failures, "");
    level = 0;
}

/* ------------------------------------------------------------------------ */
/* Level advance and closing passage                                        */
/* ------------------------------------------------------------------------ */

TEST_F(GameTurn, AnOddLevelKeepsTheSceneAndAnEvenOneStartsANewSceneWithItsBox)
{
    start("[Gemlift]\nLevelWait=1\n");
    ASSERT_TRUE(user_.saw("Get ready...")) << "at start-up";
    user_.seen.clear();
    user_.sawWaitCursor = false;
    score = 299;
    lives = 8;
    only_jewels({{110, 130, 1}});
    const plat::Surface sky0 = game_->pixels();
    move(100, 120);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(score, 300);
    EXPECT_EQ(lives, 9) << "the last jewel checks the bonus before the advance";
    EXPECT_EQ(jewelsLeft, 6);
    EXPECT_EQ(guardCount, 4);
    EXPECT_FALSE(differs_outside_guards(sky0, game_->pixels(), RECT{0, 0, 500, 90}))
        << "level 1 keeps the painted scene: the stars did not move";
    EXPECT_FALSE(user_.saw("Get ready..."));
    EXPECT_EQ(plat::headless::cursor_name(), "rightcur");

    only_jewels({{110, 130, 1}});
    move(100, 120);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(gametest::pixel(game_->pixels(), 200, 3), gametest::rgb(0, 255, 255)) << "scene 1's sky";
    EXPECT_TRUE(user_.saw("Get ready..."));
    EXPECT_TRUE(user_.sawWaitCursor) << "the level is set up under the wait cursor";
    EXPECT_EQ(playing, 1) << "the closed box armed the thief again";
    EXPECT_EQ(plat::headless::cursor_name(), "rightcur");
}

TEST_F(GameTurn, TheLastJewelOfTheLastLevelGoesStraightToTheClosingPassage)
{
    start("[Gemlift]\nLevelWait=1\nSpeed=1\n");
    user_.seen.clear(); /* the start-up's own "Get ready..." */
    user_.sawWaitCursor = false;
    level = 13;
    InitJewels(w_, 13);
    InitGuards(w_, 13);
    only_jewels({{110, 130, 1}});
    score = 2226;
    user_.playAgainKey = 'Y';
    move(100, 120);
    EXPECT_EQ(level, 14);
    EXPECT_EQ(score, 2240);
    EXPECT_FALSE(user_.sawWaitCursor);
    EXPECT_FALSE(user_.saw("Get ready..."));
    ASSERT_FALSE(user_.seen.empty());
    EXPECT_NE(user_.seen.front().find("Congratulations!  Now try it at the 'Expert' speed."), std::string::npos)
        << user_.seen.front();
    EXPECT_TRUE(user_.saw("Play again?"));
    EXPECT_FALSE(plat::headless::timer_due_us(w_, 0).has_value()) << "the guards stand still";
}

/* Fourteen levels: the last jewel of the thirteenth (level 12) goes on to the
   fourteenth, and only the last jewel of the fourteenth ends with the passage. */
TEST_F(GameTurn, TheFourteenthLevelIsTheLast)
{
    const struct Case {
        int from, to;
        bool passage;
    } cases[] = {{11, 12, false}, {12, 13, false}, {13, 14, true}};
    for (const Case &c : cases) {
        start();
        user_.seen.clear();
        level = short(c.from);
        InitJewels(w_, c.from);
        only_jewels({{110, 130, 1}});
        move(100, 120);
        const std::string where = "the last jewel of level " + std::to_string(c.from);
        EXPECT_EQ(level, c.to) << where;
        EXPECT_EQ(user_.saw("Congratulations!"), c.passage) << where;
        EXPECT_EQ(plat::headless::timer_due_us(w_, 0).has_value(), !c.passage) << where << ": the guards' timer";
        level = 0;
    }
}

TEST_F(GameTurn, AtExpertTheClosingPassageQuotesTheParable)
{
    start("[Gemlift]\nSpeed=2\n");
    level = 13;
    InitJewels(w_, 13);
    only_jewels({{110, 130, 1}});
    move(100, 120);
    ASSERT_FALSE(user_.seen.empty());
    const std::string expected = "The kingdom of heaven is like a merchant looking for fine jewels.\r\n"
                                 "When he found one of great value, he went away and sold everything\r\n"
                                 "and bought it.\r\n"
                                 "                                                 -- Matt. 13:45-46\r\n"
                                 "\r\n"
                                 "                   Congratulations!  You found the jewel of great price.|OK|";
    EXPECT_EQ(user_.seen.front(), expected);
}

/* ------------------------------------------------------------------------ */
/* Commands                                                                 */
/* ------------------------------------------------------------------------ */

TEST_F(GameTurn, NewGameStartsOverOnlyOnYesAndPlayAgainWithoutAsking)
{
    start();
    level = 3;
    score = 50;
    lives = 2;
    InitGuards(w_, 3);
    GUARD before[MAXGUARDS];
    for (int i = 0; i < MAXGUARDS; ++i) before[i] = guard[i];
    user_.otherKey = 'N';
    SendMessage(w_, WM_COMMAND, IDM_NEW, 0);
    EXPECT_TRUE(user_.saw("Trade in all your jewels for nine lives?"));
    EXPECT_TRUE(level == 3 && score == 50 && lives == 2 && guardCount == 5) << "No changes nothing";
    for (int i = 0; i < MAXGUARDS; ++i) EXPECT_EQ(guard[i].x, before[i].x) << "slot " << i;

    user_.otherKey = VK_RETURN; /* Yes, the default button */
    user_.seen.clear();
    SendMessage(w_, WM_COMMAND, IDM_NEW, 0);
    EXPECT_TRUE(user_.saw("Trade in all your jewels for nine lives?"));
    EXPECT_TRUE(level == 0 && score == 0 && lives == 9 && bonusScore == 300 && jewelsLeft == 4 && guardCount == 3);
    for (int i = 3; i < MAXGUARDS; ++i) EXPECT_LT(guard[i].x, 0) << "slot " << i;

    level = 5;
    score = 77;
    user_.seen.clear();
    SendMessage(w_, WM_COMMAND, IDM_PLAYAGAIN, 0);
    EXPECT_TRUE(user_.seen.empty()) << "no question";
    EXPECT_TRUE(level == 0 && score == 0 && lives == 9);
    EXPECT_TRUE(plat::headless::timer_due_us(w_, 0).has_value());
    EXPECT_EQ(inTimer, 0);
}

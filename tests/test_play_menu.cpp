/*
 * DESCRIPTION: The menu's game commands end to end through gemlift-replay: F2's
 * question answered No (key or mouse) and Yes, the options box confirmed from the
 * keyboard or cancelled, and the high-score table from a fresh install to a game
 * ended with its name entered.
 */
#include "test_play_driver.h"

#include <string>

using playtest::Guard;
using playtest::Player;
using testjson::Value;

namespace {

/* Everything a new game resets, compared between two states. */
void expect_same_game(const Value &a, const Value &b, const std::string &where)
{
    // Lives, level, score and the rest are compared key by key, so a failure names the one that
    // changed. The clock, the beeps and the thief's own place are left out.
    for (const char *key : {"lives", "level", "score", "bonusScore", "jewelsLeft", "guardCount"})
        EXPECT_EQ(a[key].as_int(), b[key].as_int()) << where << ": " << key;
    // Runs over all 32 guard slots and not just the first guardCount, so a change to a slot not in
    // use is caught too.
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(playtest::guard_of(a, i), playtest::guard_of(b, i)) << where << ": guard " << i;
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(a["jewels"][i][k].as_int(), b["jewels"][i][k].as_int()) << where << ": jewel " << i;
    }
}

/* A new game at level 0 whose guards were placed at a speed. */
void expect_new_game(const Value &s, int speed, const std::string &where)
{
    // Called on a game where two jewels and a man were already gone, so 9 lives, score 0 and 4
    // jewels left can only come from a real reset.
    EXPECT_FALSE(playtest::box_open(s)) << where;
    EXPECT_EQ(s["lives"].as_int(), 9) << where;
    EXPECT_EQ(s["level"].as_int(), 0) << where;
    EXPECT_EQ(s["score"].as_int(), 0) << where;
    // The score at which the next bonus man falls due, back at its first step.
    EXPECT_EQ(s["bonusScore"].as_int(), 300) << where;
    EXPECT_EQ(s["jewelsLeft"].as_int(), 4) << where;
    EXPECT_EQ(s["guardCount"].as_int(), 3) << where;
    EXPECT_TRUE(s["timer"].boolean) << where;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s["jewels"][i][2].as_int(), 1) << where << ": jewel " << i;
    for (size_t i = 0; i < 3; ++i) {
        Guard g = playtest::guard_of(s, i);
        // Both speeds of a guard must lie in 2 * speed + 2 to 2 * speed + 5: 4 to 7 at speed 1, 6
        // to 9 at speed 2. The smaller is held against the lower bound and the larger against the
        // upper.
        EXPECT_GE(std::min(g.speedX, g.speedY), 2 * speed + 2)
            << where << ": guard " << i << " " << playtest::describe(g);
        EXPECT_LE(std::max(g.speedX, g.speedY), 2 * speed + 5)
            << where << ": guard " << i << " " << playtest::describe(g);
    }
    // A negative x marks a slot that holds no guard.
    for (size_t i = 3; i < 32; ++i) EXPECT_LT(playtest::guard_of(s, i).x, 0) << where << ": slot " << i << " free";
}

/* A game under way: two jewels taken, a man lost, the guards moved on. */
Value game_under_way(Player &p)
{
    // Each jewel of level 0 adds 1 to the score, hence the 2 expected below.
    Value s = p.collect_one(p.state());
    s = p.collect_one(s);
    p.move(250, 245);
    // With the focus gone the thief is disarmed, so the guards can move for four ticks without a
    // contact costing a second man.
    p.send("focus out");
    p.send("tick 4");
    p.send("focus in");
    /* Back where the thief stood: a box closing with the cursor over the status
       bar would cost a man of its own. */
    p.move(s["player"][0].as_int(), s["player"][1].as_int());
    // Up to here s was the state from before the thief left the field, which is where the place to
    // return to came from. It is read again now to take in the lost man and the moved guards.
    s = p.state();
    EXPECT_EQ(s["score"].as_int(), 2);
    EXPECT_EQ(s["lives"].as_int(), 8);
    return s;
}

// In the order top_texts gives them: the question, then the buttons, with & before the letter that
// answers by key.
const std::vector<std::string> kNewGameQuestion = {"Trade in all your jewels for nine lives?", "&Yes", "&No"};

TEST(NewGameCommand, NoByKeyOrMouseChangesNothingAndYesStartsOver)
{
    enum class Answer { KeyN, ClickNo, KeyY };
    struct Case {
        const char *name;
        Answer answer;
    };
    for (const Case &c :
         {Case{"key N", Answer::KeyN}, Case{"a click on No", Answer::ClickNo}, Case{"key Y", Answer::KeyY}}) {
        Player p("[Gemlift]\nLevelWait=0\n", 99);
        Value before = game_under_way(p);
        p.send("key F2");
        Value asked = p.state();
        ASSERT_EQ(playtest::top_kind(asked), "message") << c.name;
        EXPECT_EQ(playtest::top_title(asked), "Gemlift") << c.name;
        EXPECT_EQ(playtest::top_texts(asked), kNewGameQuestion) << c.name;
        if (c.answer == Answer::KeyN) {
            p.send("key N");
        } else if (c.answer == Answer::KeyY) {
            p.send("key Y");
        } else {
            /* The box's buttons (72 x 28) stand centred 16 apart, 12 above its bottom. */
            playtest::Picture box = p.screenshot(false);
            ASSERT_GT(box.width, 0) << c.name;
            // The two buttons and their gap take 2 * 72 + 16 = 160, so in a box 300 wide the first
            // button starts at (300 - 160) / 2 = 70.
            int left = (box.width - (2 * 72 + 16)) / 2;
            // Aims at the middle of No, the second button: past Yes (72), the gap (16) and half of
            // No (36), and up by the margin (12) and half the height (14). In a box 300 wide that
            // is x = 70 + 124 = 194.
            p.send("click " + std::to_string(left + 72 + 16 + 36) + " " + std::to_string(box.height - 12 - 14));
        }
        Value after = p.state();
        if (c.answer == Answer::KeyY) {
            // The settings name no Speed, so the new game is expected at speed 1.
            expect_new_game(after, 1, c.name);
        } else {
            EXPECT_FALSE(playtest::box_open(after)) << c.name << ": the question is answered";
            // No tick is sent between the two states, so even the guards must stand exactly where
            // they stood.
            expect_same_game(before, after, c.name);
        }
    }
}

TEST(OptionsBox, OkStartsAGameAtTheChosenSpeedAndCancelChangesNothing)
{
    struct Case {
        const char *name;
        std::vector<std::string> keys;
        bool confirmed;
    };
    // Every list of keys picks speed 2, or starts to, before it confirms or cancels. The two Downs
    // must reach it both with Speed=0 in the file and with no file.
    const Case cases[] = {
        {"Alt+E, Enter", {"key Alt+E", "key Enter"}, true},
        {"arrows from Beginner, Enter", {"key Down", "key Down", "key Enter"}, true},
        {"Alt+E, Esc", {"key Alt+E", "key Esc"}, false},
        {"Alt+E, Alt+C", {"key Alt+E", "key Alt+C"}, false},
    };
    for (const Case &c : cases) {
        for (bool withFile : {false, true}) {
            std::string where = std::string(c.name) + (withFile ? ", with a settings file" : ", no settings file");
            // Speed=0 differs from the speed chosen, so a write shows, and the Scores line is
            // there to prove that saving the options keeps the other keys.
            const std::string ini = "[Gemlift]\nScores=500,0,0,0,0,0,0,0,0,0\nSpeed=0\n";
            Player p(withFile ? ini : "", 4242);
            Value before = game_under_way(p);
            p.send("command 130");
            Value open = p.state();
            // Stops here if another box is on top, since the keys that follow would go to it.
            ASSERT_EQ(playtest::top_title(open), "Gemlift Options") << where;
            for (const std::string &k : c.keys) p.send(k);
            Value after = p.state();
            if (c.confirmed) {
                expect_new_game(after, 2, where);
                std::string file = p.dir().read("TOVARIN.INI");
                EXPECT_NE(file.find("Speed=2"), std::string::npos) << where << ":\n" << file;
                // Neither run starts with a LevelWait key, so OK must have written it along with
                // Speed.
                EXPECT_NE(file.find("LevelWait=0"), std::string::npos) << where << ":\n" << file;
                if (withFile) {
                    EXPECT_NE(file.find("Scores=500,0,0,0,0,0,0,0,0,0"), std::string::npos) << where << ":\n" << file;
                }
            } else {
                EXPECT_FALSE(playtest::box_open(after)) << where;
                expect_same_game(before, after, where);
                if (withFile) {
                    // The whole text is compared, so a cancelled box may not even rewrite the file
                    // in another form.
                    EXPECT_EQ(p.dir().read("TOVARIN.INI"), ini) << where << ": nothing written";
                } else {
                    EXPECT_FALSE(p.dir().exists("TOVARIN.INI")) << where << ": no file made";
                }
            }
        }
    }
}

// Builds the table's rows as the box shows them, with its button last: "1.    070000
// Alice" for the first place. The tenth row has two spaces fewer after its number.
std::vector<std::string> table_lines(const std::vector<std::string> &scores, const std::vector<std::string> &names)
{
    std::vector<std::string> lines;
    for (size_t k = 0; k < 10; ++k)
        lines.push_back(std::to_string(k + 1) + (k < 9 ? ".    " : ".  ") + scores[k] + "          " + names[k]);
    lines.push_back("&OK");
    return lines;
}

TEST(HighScores, FromAFreshInstallToAGameEndedWithItsNameEntered)
{
    Player p("", 8080);
    p.send("command 140");
    Value s = p.state();
    ASSERT_EQ(playtest::top_title(s), "High Scores");
    std::vector<std::string> zeros(10, "000000"), dashes(10, "-");
    EXPECT_EQ(playtest::top_texts(s), table_lines(zeros, dashes));
    p.send("key Enter");

    /* 70000 points: levels 0 to 8 give 660 hundreds, four jewels of level 9 the rest. */
    s = p.collect_until_score(p.state(), 700);
    // The score counts hundreds. Level 9 has to add 700 - 660 = 40, which is 10 for each of its
    // four jewels, so 700 is met exactly.
    ASSERT_EQ(s["score"].as_int(), 700);
    // Each round arms the thief by a move inside the field, then loses one man in the status bar.
    // At y = 30 he is above every jewel, so the score stays at 700 and no jewel brings the bonus
    // man that is due.
    for (int lost = 0; lost < 9; ++lost) {
        p.move(200 + lost, 30);
        p.move(250, 245);
    }
    s = p.state();
    ASSERT_EQ(s["lives"].as_int(), 0);
    // Losing the last man does not end the game yet; the next move outside does.
    ASSERT_FALSE(playtest::box_open(s));
    p.move(260, 250);
    s = p.state();
    ASSERT_EQ(playtest::top_title(s), "New High Score");
    // The points are shown in full: a score of 700 reads 70000.
    EXPECT_EQ(playtest::top_texts(s).at(1), "70000");
    p.send("type Alice");
    p.send("key Enter");
    s = p.state();
    ASSERT_EQ(playtest::top_title(s), "High Scores");
    std::vector<std::string> scores = zeros, names = dashes;
    scores[0] = "070000";
    names[0] = "Alice";
    EXPECT_EQ(playtest::top_texts(s), table_lines(scores, names));
    p.send("key Enter");
    s = p.state();
    EXPECT_EQ(playtest::top_text(s), "Play again?");
    p.send("key N");
    // The file is read only once the program has ended, when nothing more can be written to it.
    ASSERT_TRUE(p.wait_for_exit()) << p.err();

    std::string file = p.dir().read("TOVARIN.INI");
    // The file keeps the points without the leading zeros of the table. The line end in the text
    // sought makes sure that nothing follows the tenth entry.
    EXPECT_NE(file.find("Scores=70000,0,0,0,0,0,0,0,0,0\n"), std::string::npos) << file;
    EXPECT_NE(file.find("NAMES=Alice,-,-,-,-,-,-,-,-,-\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("Speed"), std::string::npos) << "the table writes no other key:\n" << file;
}

TEST(Boxes, TheGameLooksTheSameAfterEachBoxHasClosed)
{
    struct Case {
        const char *name;
        std::vector<std::string> lines;
    };
    // The first line of each case opens a box and the second closes it. All cases run in one game
    // against one picture, so whatever a box leaves behind also fails the cases after it.
    const Case cases[] = {
        {"story", {"command 210", "key Enter"}},           {"instructions", {"command 220", "key Esc"}},
        {"hints", {"command 230", "key Enter"}},           {"pause", {"key F3", "key Enter"}},
        {"options cancelled", {"command 130", "key Esc"}}, {"high scores", {"command 140", "key Enter"}},
        {"about", {"command 240", "key Enter"}},           {"new game refused", {"key F2", "key N"}},
    };
    /* Scene 1 paints no random stars, so the same state gives the same picture. */
    Player p("[Gemlift]\nLevelWait=0\n", 5150, true);
    Value s = p.play_to_level(p.state(), 2);
    // With some jewels already taken, a repaint that brought them back would show as changed
    // pixels.
    for (int i = 0; i < 3; ++i) s = p.collect_one(s);
    playtest::Picture before = p.screenshot();
    for (const Case &c : cases) {
        for (const std::string &line : c.lines) p.send(line);
        s = p.state();
        ASSERT_FALSE(playtest::box_open(s)) << c.name;
        playtest::Picture after = p.screenshot();
        // The loop below indexes both pictures by the size of the first, so unequal sizes must
        // stop the test here.
        ASSERT_EQ(after.pixels.size(), before.pixels.size()) << c.name;
        int differ = 0;
        for (size_t k = 0; k < before.pixels.size(); ++k) differ += before.pixels[k] != after.pixels[k];
        EXPECT_EQ(differ, 0) << c.name << ": pixels changed";
    }
}

} // namespace

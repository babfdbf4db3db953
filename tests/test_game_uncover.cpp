/*
 * DESCRIPTION: Boxes that close make the game repaint what they covered: one
 * repaint of the main window after each information, pause, "Get ready...",
 * options, high-score, name and About box and each question, counted by the
 * twenty random numbers the first scene's stars draw at every repaint; and the
 * placements that follow draw from the stream those repaints have moved on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/gemlift.h"
#include "platform/testing/headless.h"
#include "support/replay_run.h"
#include "test_game_harness.h"

namespace {

/* A repaint of the first scene draws two numbers for each of its ten stars. */
constexpr int kDrawsPerRepaint = 20;
/* A new game places 4 jewels (two numbers each) and 3 guards (six each). */
constexpr int kDrawsPerNewGame = 8 + 18;

/* How many repaints of the first scene account for the generator's next number,
   after otherDraws numbers taken by placements since it was seeded; -1 if none
   from 0 to 5 does. Reading the number takes it. */
int repaints_since(uint16_t seed, int otherDraws)
{
    int next = GameRand();
    for (int repaints = 0; repaints <= 5; ++repaints) {
        gametest::Generator g(seed);
        for (int i = 0; i < otherDraws + repaints * kDrawsPerRepaint; ++i) g.next();
        if (g.next() == next) return repaints;
    }
    return -1;
}

/* One thing to do when a given window is on top and the program waits: first,
   when asked, count the repaints since the last step; then seed the generator
   afresh and act. */
struct Step {
    std::string top; /* "main", a box's caption, or the first text of a box without one */
    std::function<void()> act;
    int repaints = -1; /* expected since the last step; -1: not counted here */
    int otherDraws = 0;
};

std::string name_of(const plat::headless::WindowInfo &w)
{
    if (w.kind == "main") return "main";
    if (!w.title.empty()) return w.title;
    return w.texts.empty() ? "" : w.texts.front();
}

void press(int vk) { plat::headless::key(vk, 0); }
void post(UINT command) { PostMessage(hWnd, WM_COMMAND, command, 0); }

struct Case {
    const char *name;
    std::string ini;
    std::vector<Step> steps;
};

/* Plays the steps inside the program's own message loop, letting time pass
   (ticks, the "Get ready..." box's three seconds) while no step is due. */
void play(const Case &c)
{
    size_t next = 0;
    uint16_t seed = 1000;
    int idles = 0;
    auto hook = [&](uint64_t deadline) {
        if (next == c.steps.size()) return false;
        if (++idles > 20000) {
            ADD_FAILURE() << c.name << ": step " << next << " (" << c.steps[next].top << ") never came";
            return false;
        }
        auto windows = plat::headless::windows();
        if (!windows.empty() && name_of(windows.front()) == c.steps[next].top) {
            const Step &s = c.steps[next++];
            if (s.repaints >= 0) {
                EXPECT_EQ(repaints_since(seed, s.otherDraws), s.repaints)
                    << c.name << ": repaints before " << s.top << " was on top";
            }
            GameSrand(++seed);
            if (s.act) s.act();
            return true;
        }
        if (deadline == UINT64_MAX) return false;
        plat::headless::set_now_us(deadline);
        return true;
    };
    gametest::RunningGame game(c.ini, 1234, hook);
    EXPECT_EQ(next, c.steps.size()) << c.name << ": steps taken";
}

TEST(BoxesClosing, EachBoxThatClosesOverTheGameIsFollowedByOneRepaint)
{
    const std::string noPause = "[Gemlift]\nLevelWait=0\n";
    auto opened_by = [](UINT command) { return [command] { post(command); }; };
    auto key = [](int vk) { return [vk] { press(vk); }; };
    const Case cases[] = {
        {"the story box",
         noPause,
         {{"main", opened_by(IDM_STORY)}, {"Gemlift - Our Story", key(VK_RETURN)}, {"main", {}, 1}}},
        {"the instructions box",
         noPause,
         {{"main", opened_by(IDM_INSTRUCTIONS)}, {"Gemlift Instructions", key(VK_ESCAPE)}, {"main", {}, 1}}},
        {"the hints box",
         noPause,
         {{"main", opened_by(IDM_HINTS)}, {"Gemlift Hints", key(VK_RETURN)}, {"main", {}, 1}}},
        {"the pause box", noPause, {{"main", key(VK_F3)}, {"Paused...", key(VK_RETURN)}, {"main", {}, 1}}},
        {"the Get ready box at start-up", "[Gemlift]\nLevelWait=1\n", {{"Get ready...", {}}, {"main", {}, 1}}},
        {"the options box cancelled",
         noPause,
         {{"main", opened_by(IDM_OPTIONS)}, {"Gemlift Options", key(VK_ESCAPE)}, {"main", {}, 1}}},
        {"the options box confirmed: a new game, whose own repaint is the one",
         noPause,
         {{"main", opened_by(IDM_OPTIONS)}, {"Gemlift Options", key(VK_RETURN)}, {"main", {}, 1, kDrawsPerNewGame}}},
        {"the high-score table",
         noPause,
         {{"main", opened_by(IDM_HIGHSCORES)}, {"High Scores", key(VK_RETURN)}, {"main", {}, 1}}},
        {"the About box",
         noPause,
         {{"main", opened_by(IDM_ABOUT)}, {"About Gemlift", key(VK_RETURN)}, {"main", {}, 1}}},
        {"the new-game question answered No", noPause, {{"main", key(VK_F2)}, {"Gemlift", key('N')}, {"main", {}, 1}}},
        {"the end of a game: name box, table, and Yes to play again",
         noPause,
         {{"main",
           [] {
               lives = 0;
               score = 5;
               plat::headless::mouse_move(hWnd, 250, 240); /* into the status bar: the last loss */
           }},
          {"New High Score",
           [] {
               plat::headless::type_text("Ann");
               press(VK_RETURN);
           }},
          {"High Scores", key(VK_RETURN), 1},
          {"Gemlift", key('Y'), 1},
          {"main", {}, 1, kDrawsPerNewGame}}},
    };
    for (const Case &c : cases) play(c);
}

/* Pausing and going on repaints the first scene once, and its stars take twenty
   numbers: the next level's jewels land elsewhere than without the pause. */
TEST(BoxesClosing, TheRepaintAfterThePauseMovesTheNextLevelsJewels)
{
    testreplay::Run r = testreplay::run("key F3\nkey Esc\nmove 209 168\nmove 120 113\nmove 33 148\nmove 384 142\n"
                                        "state\ncommand 190\n",
                                        1234);
    ASSERT_EQ(r.states.size(), 1u) << r.err;
    const testjson::Value &s = r.states[0];
    ASSERT_EQ(s["level"].as_int(), 1) << "the four jewels of level 0 were taken";
    const int expected[2][2] = {{388, 185}, {36, 177}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s["jewels"][i][0].as_int(), expected[i][0]) << "jewel " << i;
        EXPECT_EQ(s["jewels"][i][1].as_int(), expected[i][1]) << "jewel " << i;
    }
}

} // namespace

/*
 * DESCRIPTION: The thief and the cursor around the boxes, end to end through
 * gemlift-replay: when a box closes the game hears where the cursor is now, so
 * the thief stands there (or, over the status bar, a man is lost as for any move
 * there); a cursor that has left the window tells the game nothing.
 */
#include "test_play_driver.h"

#include <string>

using playtest::Player;
using testjson::Value;

TEST(PointerAfterABox, TheThiefIsWhereTheCursorIsWhenABoxCloses)
{
    struct Case {
        const char *name;
        const char *open;  /* script line opening the box */
        const char *close; /* and closing it */
        int x, y;          /* where the cursor goes while the box is open (-1: it leaves the window) */
        bool thiefThere;
        int menLost;
    };
    const Case cases[] = {
        {"the story, closed by Enter, cursor moved in the field", "command 210", "key Enter", 300, 120, true, 0},
        {"the hints, closed by Esc, cursor moved in the field", "command 230", "key Esc", 40, 190, true, 0},
        {"the pause box, cursor moved in the field", "key F3", "key Enter", 450, 30, true, 0},
        {"the story, cursor moved over the status bar", "command 210", "key Enter", 250, 245, false, 1},
        {"the story, cursor gone from the window", "command 210", "key Enter", -1, -1, false, 0},
    };
    for (const Case &c : cases) {
        Player p("[Gemlift]\nLevelWait=0\n", 77);
        p.move(200, 150);
        Value before = p.state();
        ASSERT_EQ(before["player"][0].as_int(), 200) << c.name;
        p.send(c.open);
        Value open = p.state();
        ASSERT_TRUE(playtest::box_open(open)) << c.name;
        if (c.x >= 0) p.move(c.x, c.y);
        else
            p.send("leave");
        Value still = p.state();
        EXPECT_EQ(still["player"][0].as_int(), 200)
            << c.name << ": the open box keeps the game from hearing the cursor";
        p.send(c.close);
        Value after = p.state();
        ASSERT_FALSE(playtest::box_open(after)) << c.name;
        const int wantX = c.thiefThere ? c.x : 200, wantY = c.thiefThere ? c.y : 150;
        EXPECT_EQ(after["player"][0].as_int(), wantX) << c.name;
        EXPECT_EQ(after["player"][1].as_int(), wantY) << c.name;
        EXPECT_EQ(before["lives"].as_int() - after["lives"].as_int(), c.menLost) << c.name;
        /* A loss disarms contacts until the thief is back in the field. */
        EXPECT_EQ(after["playing"].as_int(), c.menLost == 0 ? 1 : 0) << c.name;
    }
}

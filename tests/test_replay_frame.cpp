/*
 * DESCRIPTION: The program's frame seen from outside, through the replay driver:
 * the set-up after start, the placement the seed gives, the guards' movement
 * over many ticks, commands without an entry, and a clean exit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/wait.h>

#include "platform/internal/codepage.h"
#include "support/generator.h"
#include "support/replay_run.h"

using testjson::Value;
using testreplay::run;

namespace {

using testgen::Generator;

// Expected state of one guard. The members stand in the order of the six numbers in a guard's
// entry of the state line, which expect_guard compares one by one. A direction of 1 means the
// coordinate grows and 0 means it shrinks.
struct Placed {
    int x, y, speedX, speedY, dirX, dirY;
};

// Shared by the placement and the bounce, so both helpers work with the same right and bottom
// edges.
constexpr int kFieldRight = 500, kFieldBottom = 228;

/* Level 0 at the default speed (Intermediate): speed base 4. */
void expected_level0(uint16_t seed, int jx[4], int jy[4], Placed g[3])
{
    // Each call of next() moves the generator on, so the draws must stay in exactly this order:
    // four jewels first, then three guards. One draw more or less shifts all values after it.
    Generator r(seed);
    for (int i = 0; i < 4; ++i) {
        // With these bounds the range is 108 values from 100, so y lies between 100 and 207.
        int y = r.next() % (kFieldBottom - 120) + 100;
        // From y 150 upwards the field narrows. At y = 100 the x range is 280 wide and starts at
        // 100, giving 100 to 379; at y = 150 it is 480 wide from 0, the same range as the lower
        // rows use. Either branch takes one draw, so the stream stays in step.
        int x = y <= 150 ? r.next() % (4 * (y - 30)) + 2 * (150 - y) : r.next() % (kFieldRight - 20);
        jx[i] = x;
        jy[i] = y;
    }
    for (int i = 0; i < 3; ++i) {
        // Guards start at x 10 to 489 and y 10 to 217. A start above the top bound is possible;
        // the first step then sends the guard downwards.
        g[i].x = r.next() % (kFieldRight - 20) + 10;
        g[i].y = r.next() % (kFieldBottom - 20) + 10;
        // The directions are drawn before the speeds although the struct lists the speeds first.
        // Both speeds come out between 4 and 7, the base of 4 plus a remainder of 0 to 3.
        g[i].dirX = r.next() % 2;
        g[i].dirY = r.next() % 2;
        g[i].speedX = r.next() % 4 + 4;
        g[i].speedY = r.next() % 4 + 4;
    }
}

/* One bounce-and-step of an ogre (28 x 21) on level 0, whose top bound is 82. */
void step_level0(Placed &g)
{
    const int w = 28, h = 21, top = 82;
    // The direction is settled from the old position, before the move. At x = 472, 472 + 28
    // reaches 500 and the guard goes left; at x = 28 or less it goes right. Vertically the turns
    // come at y = 207 or more and at y = 103 or less. Between those bounds the direction is kept.
    if (g.x + w >= kFieldRight) g.dirX = 0;
    else if (g.x - w <= 0)
        g.dirX = 1;
    if (g.y + h >= kFieldBottom) g.dirY = 0;
    else if (g.y - h <= top)
        g.dirY = 1;
    // The coordinates are narrowed to 16 bits after each step. Both axes move in the same step,
    // each with its own speed and direction.
    g.x = int16_t(g.dirX > 0 ? g.x + g.speedX : g.x - g.speedX);
    g.y = int16_t(g.dirY > 0 ? g.y + g.speedY : g.y - g.speedY);
}

// Compares one guard's entry with the prediction; the text in where tells which run and which
// guard differ.
void expect_guard(const Value &actual, const Placed &p, const std::string &where)
{
    // The length is checked before the entries are indexed. A failure here leaves this helper, not
    // the calling test, which goes on with the next guard.
    ASSERT_EQ(actual.size(), 6u) << where;
    EXPECT_EQ(actual[0].as_int(), p.x) << where;
    EXPECT_EQ(actual[1].as_int(), p.y) << where;
    EXPECT_EQ(actual[2].as_int(), p.speedX) << where;
    EXPECT_EQ(actual[3].as_int(), p.speedY) << where;
    EXPECT_EQ(actual[4].as_int(), p.dirX) << where;
    EXPECT_EQ(actual[5].as_int(), p.dirY) << where;
}

} // namespace

TEST(ReplayFrame, StartUpGivesTheSetUpOfANewGame)
{
    testreplay::Run r = run("state\n", 1234);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 1u) << r.out;
    const Value &s = r.states[0];
    EXPECT_EQ(s["lives"].as_int(), 9);
    EXPECT_EQ(s["level"].as_int(), 0);
    EXPECT_EQ(s["score"].as_int(), 0);
    EXPECT_EQ(s["bonusScore"].as_int(), 300);
    EXPECT_EQ(s["jewelsLeft"].as_int(), 4);
    EXPECT_EQ(s["guardCount"].as_int(), 3);
    EXPECT_TRUE(s["timer"].boolean);
    EXPECT_EQ(s["inTimer"].as_int(), 0);
    // Either cursor name is accepted at the start; the name found is printed when it is neither.
    EXPECT_EQ(s["cursor"].string == "rightcur" || s["cursor"].string == "arrow", true) << s["cursor"].string;

    int free = 0;
    // A slot whose first number is negative counts as free. With 32 slots and three guards placed,
    // 29 must remain.
    for (size_t i = 0; i < 32; ++i) free += s["guards"][i][0].as_int() < 0;
    EXPECT_EQ(free, 29);
    int present = 0;
    // Adds up the third number of each jewel, a flag for being present, so four present jewels
    // give 4.
    for (size_t i = 0; i < 4; ++i) present += s["jewels"][i][2].as_int();
    EXPECT_EQ(present, 4);

    // The count is asserted first because the next checks index the first window.
    ASSERT_EQ(s["windows"].size(), 1u);
    EXPECT_EQ(s["windows"][0]["title"].string, "Gemlift");
    EXPECT_EQ(s["windows"][0]["kind"].string, "main");
}

TEST(ReplayFrame, ThePlacementIsTheOneTheSeedGives)
{
    // The clocks cover zero, the largest 16-bit value and values beyond it. 65536 + 77 must place
    // things as seed 77 does, and 1700000000 leaves 61696 in its low 16 bits.
    for (long clock : {0L, 1234L, 65535L, 65536L + 77, 1700000000L}) {
        testreplay::Run r = run("state\n", clock);
        ASSERT_EQ(r.states.size(), 1u) << "clock " << clock << ": " << r.err;
        int jx[4], jy[4];
        Placed g[3];
        // The expected seed is the clock's low 16 bits, the higher ones being dropped by the mask.
        expected_level0(uint16_t(clock & 0xFFFF), jx, jy, g);
        const Value &s = r.states[0];
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(s["jewels"][i][0].as_int(), jx[i]) << "clock " << clock << " jewel " << i;
            EXPECT_EQ(s["jewels"][i][1].as_int(), jy[i]) << "clock " << clock << " jewel " << i;
        }
        for (size_t i = 0; i < 3; ++i)
            expect_guard(s["guards"][i], g[i], "clock " + std::to_string(clock) + " guard " + std::to_string(i));
    }
}

TEST(ReplayFrame, TheSameClockGivesTheSameState)
{
    testreplay::Run a = run("state\n", 4321), b = run("state\n", 4321);
    // Without this check two runs that both printed nothing would compare as equal.
    ASSERT_EQ(a.states.size(), 1u);
    EXPECT_EQ(a.out, b.out);
}

TEST(ReplayFrame, GuardsBounceByTheRulesOverAThousandTicks)
{
    std::string script;
    // Ten stretches of 100 ticks with a state after each, so a difference shows up within 100
    // ticks of where it began.
    for (int i = 0; i < 10; ++i) script += "tick 100\nstate\n";
    testreplay::Run r = run(script, 99);
    ASSERT_EQ(r.states.size(), 10u) << r.err;
    int jx[4], jy[4];
    Placed g[3];
    // The guards in g are placed once and then stepped in place through all the rounds. They are
    // never reset from the program's answers, so even a single wrong bounce stays visible in later
    // rounds.
    expected_level0(99, jx, jy, g);
    for (int round = 0; round < 10; ++round) {
        for (int t = 0; t < 100; ++t)
            for (Placed &p : g) step_level0(p);
        for (size_t i = 0; i < 3; ++i)
            expect_guard(r.states[size_t(round)]["guards"][i], g[i],
                         "after " + std::to_string((round + 1) * 100) + " ticks, guard " + std::to_string(i));
        EXPECT_EQ(r.states[size_t(round)]["lives"].as_int(), 9) << "no thief in the field: nobody is caught";
    }
}

TEST(ReplayFrame, TicksComeAtThePlatformTimerPace)
{
    testreplay::Run r = run("tick\nstate\ntick 17\nstate\n", 5);
    ASSERT_EQ(r.states.size(), 2u) << r.err;
    /* 5 ms rounds up to one tick of 54.925 ms. */
    EXPECT_EQ(r.states[0]["clockMs"].as_int(), 54);
    // The time is cut to milliseconds from the total, not added up from cut ticks: 18 ticks are
    // 988650 microseconds and give 988, whereas 18 times 54 would be 972.
    EXPECT_EQ(r.states[1]["clockMs"].as_int(), 18 * 54925 / 1000);
}

TEST(ReplayFrame, CommandsWithoutAnEntryChangeNothing)
{
    // The two state lines enclose the six commands, so a change made by any of them to the
    // compared fields shows as a difference between the states.
    testreplay::Run r =
        run("state\ncommand 105\ncommand 125\ncommand 150\ncommand 245\ncommand 0\ncommand 65535\nstate\n", 7);
    ASSERT_EQ(r.states.size(), 2u) << r.err;
    EXPECT_EQ(r.states[0]["guards"].array.size(), 32u);
    for (const char *key : {"lives", "level", "score", "jewelsLeft", "guardCount"})
        EXPECT_EQ(r.states[0][key].as_int(), r.states[1][key].as_int()) << key;
    // Reaching the end of the script is not the same as the program exiting, which needs a command
    // that ends it.
    EXPECT_FALSE(r.exited);
}

TEST(ReplayFrame, ExitEndsTheProgramWithEveryObjectReleased)
{
    // Command 190 ends the program here, so the state line behind it has nothing left to answer
    // it. That line must be mentioned on the error stream but does not turn the status into a
    // failure.
    testreplay::Run r = run("tick 3\nmove 100 150\ncommand 190\nstate\n", 1234);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(r.exit["exit"].as_int(), 0);
    for (const char *kind : {"dc", "bitmap", "brush", "pen", "region"})
        EXPECT_EQ(r.exit["objects"][kind].as_int(), 0) << kind;
    EXPECT_NE(r.err.find("left over"), std::string::npos) << "the state line after the end is noted: " << r.err;
}

/* Whether every byte of a message is printable ASCII, its line ends aside. */
bool printable(const std::string &s)
{
    // Bytes from 0x80 up are refused along with 0x7F and the control characters. An empty string
    // passes.
    for (unsigned char c : s)
        if (c != '\n' && (c < 0x20 || c >= 0x7f)) return false;
    return true;
}

TEST(ReplayFrame, AnUnreadableLineStopsTheDriverWithStatusTwoNamingTheLine)
{
    struct Case {
        const char *name;
        std::string script;
        const char *says; /* the line's number and why */
    };
    // Comments and blank lines count when lines are numbered, as the second case shows. Several
    // numbers are chosen so that cutting them to 16 bits would make them look valid: 65536 and
    // 1099511627776 both have zero in their low 16 bits.
    const Case cases[] = {
        {"an unknown command", "state\nfly 1 2\n", "line 2: unknown command"},
        {"a missing argument, after a comment and a blank line", "# comment\n\nmove 1\n", "line 3: missing Y"},
        {"an unknown key", "key NoSuchKey\n", "line 1: unknown key name"},
        {"a function key with text after its number", "key F1x\n", "line 1: unknown key name"},
        {"F13", "key F13\n", "line 1: unknown key name"},
        {"a negative tick count", "tick -3\n", "line 1: N is not a count"},
        {"a tick count with text after it", "tick 3x\n", "line 1: N is not a count"},
        {"a position past the 16-bit range", "move 2147483647 100\n", "line 1: X is not a whole number"},
        {"a position past any integer", "move 99999999999999999999 5\n", "line 1: X is not a whole number"},
        {"a position below the range", "click 10 -32769\n", "line 1: Y is not a whole number"},
        {"a number with a fraction", "move 1.5 2\n", "line 1: X is not a whole number"},
        {"a command past 16 bits", "command 1099511627776\n", "line 1: ID is not a whole number from 0 to 65535"},
        {"a command of 65536", "command 65536\n", "line 1: ID is not a whole number"},
        {"a negative wait", "wait -1\n", "line 1: MS is not a whole number"},
        {"a wait past its range", "wait 2147483648\n", "line 1: MS is not a whole number"},
        {"text after the arguments", "move 1 2 3\n", "line 1: text after the line's arguments"},
        {"text after focus in", "focus in now\n", "line 1: text after the line's arguments"},
        {"text after state", "state\nstate now\n", "line 2: text after the line's arguments"},
        {"a screenshot of something else", "screenshot /dev/null box\n", "line 1: screenshot takes FILE"},
        {"a line longer than 4096 bytes", "state\n" + std::string(5000, 'x') + "\n", "line 2: longer than 4096 bytes"},
        {"a byte-order mark after the first line", "state\n\xEF\xBB\xBFstate\n", "line 2: unknown command"},
    };
    for (const Case &c : cases) {
        testreplay::Run r = run(c.script, 1);
        EXPECT_EQ(r.status, 2) << c.name;
        // The text is searched for, not compared whole, so the message may carry more, such as the
        // offending line itself.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << " -> " << r.err;
    }
}

TEST(ReplayFrame, TheEdgesOfEachRangeAndAByteOrderMarkAtTheStartAreAccepted)
{
    // The first state follows the byte-order mark directly, so it is answered only if the mark is
    // dropped without losing the command. The second state shows that the run got past all the
    // edge values.
    testreplay::Run r = run("\xEF\xBB\xBFstate\nmove -32768 32767\nclick 32767 -32768\ntick 0\nwait 0\n"
                            "key F12\nkey Alt+Shift+F1\ncommand 0\ncommand 65535\nmove +5 6\nstate\n",
                            1);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.states.size(), 2u) << r.err;
}

TEST(ReplayFrame, ABadLineIsShownOnceCutShortAndEscaped)
{
    /* Ten megabytes of every byte value but the line end, then a good line. */
    std::string line;
    // Builds 10485760 bytes. The remainder runs from 0 to 254 and the value 10 becomes 0, so no
    // line end splits the text and the driver meets it as one line.
    for (size_t i = 0; line.size() < 10u << 20; ++i) line += char(i % 255 == '\n' ? 0 : i % 255);
    testreplay::Run r = run(line + "\nstate\n", 1);
    EXPECT_EQ(r.status, 2);
    // The first bytes, 0 and 1, appear in the message as escapes. When a check fails, only the
    // first 300 bytes of the message are printed.
    EXPECT_NE(r.err.find("line 1: longer than 4096 bytes: \\x00\\x01"), std::string::npos) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 400u) << "the line is cut short";
    EXPECT_TRUE(printable(r.err)) << r.err.substr(0, 300);
    EXPECT_TRUE(r.states.empty());

    /* A short bad line with control bytes: the line once, escaped. */
    r = run("fly \x01\x1b[2J\\ away\n", 1);
    EXPECT_EQ(r.status, 2);
    // The whole error text is compared, so a line reported twice would fail. The backslash comes
    // back doubled, which keeps it apart from the backslashes that begin an escape.
    EXPECT_EQ(r.err, "gemlift-replay: line 1: unknown command: fly \\x01\\x1b[2J\\\\ away\n");
}

TEST(ReplayFrame, AScriptThatIsNoFileOfLinesEndsWithStatusTwo)
{
    struct Case {
        const char *name;
        std::string path;
        const char *says;
    };
    // The folder serves twice: its own path is the directory case, and a name that was never
    // written into it is the missing file.
    testreplay::ProgramDir folder;
    const Case cases[] = {
        {"a directory", folder.path(), "is a directory"},
        {"a missing file", folder.path() + "/none.txt", "cannot open"},
        {"an endless line of zero bytes", "/dev/zero", "line 1: longer than 4096 bytes: \\x00\\x00"},
    };
    for (const Case &c : cases) {
        // These cases hand over a path instead of script text. Reading /dev/zero never meets a
        // line end or the end of the file, so the driver has to give up at the length limit for
        // this test to finish.
        testreplay::Run r = testreplay::run_file(c.path, 1);
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << " -> " << r.err;
        EXPECT_LT(r.err.size(), 400u) << c.name;
    }
}

TEST(ReplayFrame, ALineThatCannotBeCarriedOutOrAFolderThatIsNotThereEndsTheRunWithItsStatus)
{
    struct Case {
        const char *name;
        std::string script;
        bool dirIsFile, dirMissing;
        int status;
        std::string says;
        size_t states; /* state lines answered before the run ended */
    };
    // One folder serves all the cases. The script is written anew for each, and the shell empties
    // out.txt and err.txt as it opens them.
    testreplay::ProgramDir scratch;
    const std::string unwritable = scratch.path() + "/no/such/folder/shot.png";
    const Case cases[] = {
        {"a screenshot into a folder that is not there", "screenshot " + unwritable + "\nstate\n", false, false, 1,
         "line 1: cannot write " + unwritable, 0},
        {"a screen shot into a folder that is not there", "state\nscreenshot " + unwritable + " screen\nstate\n", false,
         false, 1, "line 2: cannot write " + unwritable, 1},
        {"a --dir that is not there", "state\n", false, true, 2, "No such file or directory", 0},
        {"a --dir that is a file", "state\n", true, false, 2, "is not a folder", 0},
    };
    for (const Case &c : cases) {
        std::string dir = scratch.path();
        if (c.dirMissing) dir += "/missing";
        if (c.dirIsFile) {
            scratch.write("plain", "x");
            dir += "/plain";
        }
        scratch.write("script.txt", c.script);
        // The single quotes keep a path with spaces together as one argument for the shell.
        std::string cmd = std::string("'") + GEMLIFT_REPLAY + "' --dir '" + dir + "' --clock 1 '" + scratch.path() +
                          "/script.txt' > '" + scratch.path() + "/out.txt' 2> '" + scratch.path() + "/err.txt'";
        // std::system returns a wait status, not an exit code, so WIFEXITED has to hold before
        // WEXITSTATUS means anything.
        int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.name;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name;
        std::string err = scratch.read("err.txt");
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << " -> " << err;
        if (c.dirMissing || c.dirIsFile) {
            EXPECT_NE(err.find(dir), std::string::npos) << c.name << " -> " << err;
        }
        /* The run ends at the failed line: no state after it. */
        const std::string out = scratch.read("out.txt");
        size_t states = 0;
        // Each state line holds the clockMs key once, so counting the key counts the states.
        // Moving one byte past a match keeps the search from finding it again.
        for (size_t at = 0; (at = out.find("\"clockMs\"", at)) != std::string::npos; ++at) ++states;
        EXPECT_EQ(states, c.states) << c.name << ": " << out;
    }
}

TEST(ReplayFrame, TheStateLineIsUtf8JsonWithTheWindows1252TextsConverted)
{
    struct Case {
        const char *stored; /* a name as the settings file holds it, Windows-1252 */
        const char *shown;  /* the same in UTF-8 */
    };
    // The third name would also be valid UTF-8 as it is stored, but it must be converted byte by
    // byte into two characters. The undefined byte 0x81 becomes the replacement character U+FFFD.
    const Case cases[] = {
        {"Zo\xEB", "Zo\xC3\xAB"},
        {"\x80uro", "\xE2\x82\xACuro"},
        {"\xC3\xA9ric", "\xC3\x83\xC2\xA9ric"},
        {"a\x81z", "a\xEF\xBF\xBDz"}, /* a byte the code page leaves undefined */
    };
    for (const Case &c : cases) {
        testreplay::ProgramDir dir;
        // The stored name comes first in the list, next to the one score that is not zero.
        dir.write("TOVARIN.INI", std::string("[Gemlift]\r\nScores=9,0,0,0,0,0,0,0,0,0\r\nNames=") + c.stored +
                                     ",-,-,-,-,-,-,-,-,-\r\n");
        testreplay::Run r = run("command 140\nstate\n", 1, &dir);
        ASSERT_EQ(r.status, 0) << c.shown << ": " << r.err;
        ASSERT_EQ(r.states.size(), 1u) << c.shown;
        /* The line parsed as JSON; the name's row of the table is there in UTF-8. */
        EXPECT_NE(r.out.find(std::string(c.shown) + "\""), std::string::npos) << c.shown << ": " << r.out;
        // Walks the output one character at a time: utf8_decode sets length, and the loop's step
        // uses it to reach the next character. Any byte that does not decode stops the test with
        // its position.
        for (size_t at = 0, length = 0; at < r.out.size(); at += length) {
            ASSERT_NE(plat::cp::utf8_decode(std::string_view(r.out).substr(at), length), plat::cp::kNotUtf8)
                << c.shown << ": byte " << at;
        }
    }
}

TEST(ReplayFrame, ARecordingThatCannotBeReadEndsWithStatusTwoNamingItsLine)
{
    struct Case {
        const char *name;
        std::string file;
        const char *says;
    };
    const std::string head = "gemlift-recording 1\nprogram \"1.0\"\nsettings 1 none\nclock 5\n";
    const Case cases[] = {
        {"another first line", "gemlift-recording one\n", "line 1: not a recording of the game"},
        {"a later format", "gemlift-recording 3\nprogram \"9.0\"\n", "line 1: a recording of a later version"},
        {"no version", "gemlift-recording 1\nclock 5\n", "line 2: the program's version is missing"},
        {"an unknown word", head + "wait 1.5\nfly 1 2 @1\n", "line 6: unknown word 'fly'"},
        {"an event before any wait", head + "move 1 2 @1\n", "line 5: an event without the wait before it"},
        {"a time with four decimals", head + "wait 1.2345\n", "line 5: '1.2345' is not a time in milliseconds"},
        {"a window written wrongly", head + "wait 1\nmove 1 2 main\n", "line 6: a window is written @N"},
        {"a line cut short", head + "wait 1\nmove 1 2", "line 6: the line is cut short"},
        {"nothing after the version", "gemlift-recording 2\nprogram \"1.0\"\n", "line 3: the recording stops here"},
        {"a check whose lines were changed", head + "check 0000000000000000 0000000000000000\n",
         "line 5: lines 1 to 5 are not as the game wrote them"},
        {"an end whose lines were changed", head + "end 0123456789abcdef\n",
         "line 5: lines 1 to 5 are not as the game wrote them"},
        {"a recording without its end", head + "wait 10\nmove 100 100 @1\n", "line 7: the recording stops here"},
    };
    for (const Case &c : cases) {
        testreplay::ProgramDir dir;
        dir.write("game.rec", c.file);
        // The recording is the one argument; no clock option is given, as the file has a clock
        // line of its own.
        std::string cmd = std::string("'") + GEMLIFT_REPLAY + "' '" + dir.path() + "/game.rec' > '" + dir.path() +
                          "/out.txt' 2> '" + dir.path() + "/err.txt'";
        int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.name;
        EXPECT_EQ(WEXITSTATUS(raw), 2) << c.name;
        std::string err = dir.read("err.txt");
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << " -> " << err;
        // A refused recording must not leave a settings file in the folder that holds it.
        EXPECT_FALSE(dir.exists("TOVARIN.INI")) << c.name;
    }
}

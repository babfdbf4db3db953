/*
 * DESCRIPTION: Tests of the records' boxes on the running program (headless):
 * the table box's lines, the options box, and the About box's pictures.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <chrono>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "highscor/highscor.h"
#include "platform/internal/instance.h"
#include "platform/kernel/profile_file.h"
#include "platform/testing/checks.h"
#include "platform/testing/headless.h"
#include "test_game_harness.h"
#include "test_profile_support.h"
#include "test_records_script.h"

using profiletest::read_file;
using profiletest::ScratchDir;
using profiletest::write_file;

using namespace recordstest;

namespace {

/* ------------------------------------------------------------------------ */
/* The table box                                                            */
/* ------------------------------------------------------------------------ */

TEST(TableBox, LinesOfRanksOneNineAndTen)
{
    struct Case {
        // The second and third cases are not in falling order on purpose. The box must show the
        // entries as the file lists them, so a large score can be checked on the last line too.
        std::string scores;
        // A score is padded with zeros to six digits, and a seventh digit widens the line instead
        // of being cut: 700 shows as 000700 and 1000000 in full. "10." is followed by two blanks
        // and the shorter ranks by four.
        std::string first, ninth, tenth;
    } cases[] = {
        {"1000000,0,0,0,0,0,0,0,700,0", "1.    1000000          a", "9.    000700          i",
         "10.  000000          j"},
        {"0,0,0,0,0,0,0,0,0,1000000", "1.    000000          a", "9.    000000          i", "10.  1000000          j"},
        {"700,0,0,0,0,0,0,0,0,700", "1.    000700          a", "9.    000000          i", "10.  000700          j"},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game(ini(c.scores, kNames));
        BoxScript script({table_box()});
        /* A case that goes wrong reports and lets the next one run. */
        bool ran = script.run([] { DisplayHighScores(); });
        EXPECT_TRUE(ran) << c.scores;
        const auto &texts = script.seen(0).texts;
        // This is an EXPECT and not an ASSERT, which would leave the whole test. The line after it
        // then skips the case, because the lines below index up to 9.
        EXPECT_GE(texts.size(), 10u) << c.scores;
        if (!ran || texts.size() < 10u) continue;
        EXPECT_EQ(texts[0], c.first) << c.scores;
        EXPECT_EQ(texts[8], c.ninth) << c.scores;
        EXPECT_EQ(texts[9], c.tenth) << c.scores;
    }
}

TEST(TableBox, WithoutASettingsFileTenZerosAndDashes)
{
    gametest::RunningGame game("");
    // The step gives only a title and a key to press. It has to close the box, since
    // DisplayHighScores returns only after that and the script would not finish.
    BoxScript script({{"High Scores", [](HWND) { press(VK_ESCAPE); }}});
    ASSERT_TRUE(script.run([] { DisplayHighScores(); }));
    const auto &texts = script.seen(0).texts;
    ASSERT_GE(texts.size(), 10u);
    // The loop covers the nine ranks of one digit. The tenth line has fewer blanks after its
    // number and is compared separately.
    for (int k = 0; k < 9; k++) EXPECT_EQ(texts[size_t(k)], std::to_string(k + 1) + ".    000000          -");
    EXPECT_EQ(texts[9], "10.  000000          -");
    // Defaults shown in place of missing values must not be saved by merely looking at them.
    EXPECT_FALSE(profiletest::exists(INI_FileName_Path)) << "showing the table writes nothing";
}

TEST(TableBox, AnEmptyNameInTheFileKeepsItsPlace)
{
    gametest::RunningGame game(ini(kScores, "a,,c,d,e,f,g,h,i,j"));
    BoxScript script({table_box()});
    ASSERT_TRUE(script.run([] { DisplayHighScores(); }));
    const auto &texts = script.seen(0).texts;
    ASSERT_GE(texts.size(), 10u);
    // The line keeps its score and the ten blanks in front of the name, with nothing after them.
    // If the empty name were skipped, "c" would stand here and the last line would have no name of
    // its own.
    EXPECT_EQ(texts[1], "2.    008000          ");
    EXPECT_EQ(texts[2], "3.    007000          c");
    EXPECT_EQ(texts[9], "10.  000500          j");
}

/* ------------------------------------------------------------------------ */
/* The options box                                                          */
/* ------------------------------------------------------------------------ */

struct OptionsState {
    // BM_GETCHECK does not return -1, so a state that was never read cannot pass for an unchecked
    // button.
    int beginner = -1, intermediate = -1, expert = -1, pause = -1;
};
OptionsState states_of(HWND box)
{
    return {int(SendDlgItemMessage(box, IDC_BEGINNER, BM_GETCHECK, 0, 0)),
            int(SendDlgItemMessage(box, IDC_INTERMEDIATE, BM_GETCHECK, 0, 0)),
            int(SendDlgItemMessage(box, IDC_EXPERT, BM_GETCHECK, 0, 0)),
            int(SendDlgItemMessage(box, IDC_PAUSE, BM_GETCHECK, 0, 0))};
}

TEST(OptionsBox, OpensWithTheFilesValuesAndOkWritesBothAndStartsANewGame)
{
    struct Case {
        const char *file;
        // This is the identifier of the one speed button that must be checked; the other two are
        // then expected to be clear.
        int checked; /* 401..403 */
        int pause;
        // These are the texts in the file after OK, not the ones before it. A value is written
        // back as the choice it was read as, so "25" becomes "2", "07" becomes "0" and "x" becomes
        // "1".
        std::string speedAfter, waitAfter;
    } cases[] = {
        {"[Gemlift]\n", IDC_INTERMEDIATE, 0, "1", "0"},
        {"[Gemlift]\nSpeed=2\nLevelWait=0\n", IDC_EXPERT, 0, "2", "0"},
        {"[Gemlift]\nSpeed=0\nLevelWait=1\n", IDC_BEGINNER, 1, "0", "1"},
        {"[Gemlift]\nSpeed=25\nLevelWait=5\n", IDC_EXPERT, 1, "2", "1"},
        {"[Gemlift]\nSpeed=07\nLevelWait=00\n", IDC_BEGINNER, 0, "0", "0"},
        {"[Gemlift]\nSpeed=x\nLevelWait=x\n", IDC_INTERMEDIATE, 1, "1", "1"},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game(c.file);
        // Score and level get values that a new game does not have. Without this, the zeros
        // expected at the end could simply be left over from the start of the program.
        score = 77;
        level = 3;
        OptionsState seen;
        // The step runs while DisplayOptions is still waiting inside the run, so the buttons are
        // read before Enter closes the box. The result is kept outside the lambda, because the box
        // is gone when the checks are made.
        BoxScript script({{"Gemlift Options", [&](HWND box) {
                               seen = states_of(box);
                               press(VK_RETURN);
                           }}});
        if (!script.run([] { DisplayOptions(); })) {
            // A failed run is reported with the titles of the boxes that did appear, and the
            // remaining cases still get their turn.
            ADD_FAILURE() << c.file << ": the boxes were " << profiletest::joined(script.titles());
            continue;
        }
        EXPECT_EQ(seen.beginner, c.checked == IDC_BEGINNER) << c.file;
        EXPECT_EQ(seen.intermediate, c.checked == IDC_INTERMEDIATE) << c.file;
        EXPECT_EQ(seen.expert, c.checked == IDC_EXPERT) << c.file;
        EXPECT_EQ(seen.pause, c.pause) << c.file;
        EXPECT_EQ(value_of("Speed"), c.speedAfter) << c.file;
        EXPECT_EQ(value_of("LevelWait"), c.waitAfter) << c.file;
        // OK starts a new game even in the cases where the settings end up just as they were.
        EXPECT_EQ(score, 0) << c.file << ": a new game";
        EXPECT_EQ(level, 0) << c.file;
        EXPECT_EQ(lives, 9) << c.file;
    }
}

TEST(OptionsBox, ChangedChoicesAreWrittenOnOk)
{
    gametest::RunningGame game("[Gemlift]\nSpeed=1\nLevelWait=0\n");
    BoxScript script({{"Gemlift Options", [](HWND) {
                           press('E'); /* the mnemonics of "&Expert" and "&Pause after each level" */
                           press('P');
                           press(VK_RETURN);
                       }}});
    ASSERT_TRUE(script.run([] { DisplayOptions(); }));
    EXPECT_EQ(value_of("Speed"), "2");
    EXPECT_EQ(value_of("LevelWait"), "1");
    // The values are checked a second time through the game's own readers, so what the box writes
    // and what the game reads have to agree.
    EXPECT_EQ(GetSpeed(), 2);
    EXPECT_EQ(DisplayWait(), 1);
}

/* The box opens with the focus on "&Beginner", its first tab stop, whichever
   button the file checks. Down then moves to "&Intermediate" and checks it;
   Space checks the focused "&Beginner"; Tab goes on to the check box (the
   group's one tab stop is left), Space flips that, and the speed stays. */
TEST(OptionsBox, TheFirstKeysActOnBeginnerWhateverTheFileChecks)
{
    struct Keys {
        const char *name;
        std::vector<int> keys;
    };
    // The key sequences are named objects because Case holds a reference to one of them. They have
    // to be declared first and outlive the table of cases.
    const Keys downEnter{"Down, Enter", {VK_DOWN, VK_RETURN}};
    const Keys spaceEnter{"Space, Enter", {VK_SPACE, VK_RETURN}};
    const Keys tabSpaceEnter{"Tab, Space, Enter", {VK_TAB, VK_SPACE, VK_RETURN}};
    struct Case {
        const char *fileName;
        std::string file; /* empty: no settings file yet */
        const Keys &keys;
        std::string speedAfter, waitAfter;
    } cases[] = {
        {"no file", "", downEnter, "1", "0"},
        {"no file", "", spaceEnter, "0", "0"},
        {"no file", "", tabSpaceEnter, "1", "1"},
        {"Speed=0", "[Gemlift]\nSpeed=0\nLevelWait=0\n", downEnter, "1", "0"},
        {"Speed=0", "[Gemlift]\nSpeed=0\nLevelWait=0\n", spaceEnter, "0", "0"},
        {"Speed=0", "[Gemlift]\nSpeed=0\nLevelWait=0\n", tabSpaceEnter, "0", "1"},
        {"Speed=2", "[Gemlift]\nSpeed=2\nLevelWait=0\n", downEnter, "1", "0"},
        {"Speed=2", "[Gemlift]\nSpeed=2\nLevelWait=0\n", spaceEnter, "0", "0"},
        {"Speed=2", "[Gemlift]\nSpeed=2\nLevelWait=0\n", tabSpaceEnter, "2", "1"},
    };
    for (const Case &c : cases) {
        std::string what = std::string(c.fileName) + ", " + c.keys.name;
        gametest::RunningGame game(c.file);
        int focusAtOpen = 0;
        // The copy lets the lambda walk a plain vector of its own for this case.
        std::vector<int> keys = c.keys.keys;
        BoxScript script({{"Gemlift Options", [&](HWND) {
                               // The focus is noted before the first key, since the keys move it.
                               // The window with the focus is identified by its control
                               // identifier, not by its handle, which differs from run to run.
                               focusAtOpen = GetWindowLong(GetFocus(), GWL_ID);
                               for (int vk : keys) press(vk);
                           }}});
        if (!script.run([] { DisplayOptions(); })) {
            ADD_FAILURE() << what << ": the boxes were " << profiletest::joined(script.titles());
            continue;
        }
        EXPECT_EQ(focusAtOpen, IDC_BEGINNER) << what;
        // Take the file with Speed=2: Down goes from Beginner to Intermediate and gives 1, not a
        // step on from Expert. Space checks Beginner and gives 0. Tab and Space touch only the
        // pause, so the speed stays 2.
        EXPECT_EQ(value_of("Speed"), c.speedAfter) << what;
        EXPECT_EQ(value_of("LevelWait"), c.waitAfter) << what;
    }
}

TEST(OptionsBox, CancelWritesNothingAndKeepsTheGame)
{
    // The text has Windows line ends, a comment line and no LevelWait. A file that was rewritten,
    // even with the same values, would hardly come out byte for byte the same.
    const std::string file = "[Gemlift]\r\nSpeed=0\r\n; mine\r\n";
    gametest::RunningGame game(file);
    score = 55;
    BoxScript script({{"Gemlift Options", [](HWND) {
                           // Both choices are really changed before Escape, so the test shows that
                           // they are dropped and not just that nothing was chosen.
                           press('E');
                           press('P');
                           press(VK_ESCAPE);
                       }}});
    ASSERT_TRUE(script.run([] { DisplayOptions(); }));
    EXPECT_EQ(read_file(INI_FileName_Path), file);
    // The score set above must survive, because only OK may start a new game.
    EXPECT_EQ(score, 55);
}

/* ------------------------------------------------------------------------ */
/* The About box                                                            */
/* ------------------------------------------------------------------------ */

void put32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char(v >> (8 * i));
}

/* A 16 x 16 picture of 16 colours, all of colour 1, which is pure red. */
std::string red_picture()
{
    // The size is made up of 54 bytes of headers, 16 colours of 4 bytes, and 16 rows of 8 bytes,
    // 246 in all. Sixteen pixels at 4 bits fill 8 bytes, so the rows need no padding.
    std::string b(54 + 64 + 8 * 16, '\0');
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 54 + 64);
    put32(b, 14, 40);
    put32(b, 18, 16);
    put32(b, 22, 16);
    // One byte is enough for each of these two 16-bit fields, planes and bits per pixel, because
    // the string starts out as zeros. The zeros also stand for no compression and a full colour
    // table.
    b[26] = 1, b[28] = 4;
    b[54 + 4 + 2] = char(0xFF); /* colour 1: blue 0, green 0, red 255 */
    // At 4 bits a pixel, the byte 0x11 is two pixels of colour 1.
    for (size_t i = 54 + 64; i < b.size(); i++) b[i] = 0x11;
    return b;
}

/* Counts the pure red pixels of the About box. */
int red_pixels_of_about_box(const std::string &dir)
{
    (void)dir;
    // A count of 0 is a valid result, namely that no picture was drawn. The result is therefore -1
    // until the box has been looked at and -2 when the script fails, so neither can be mistaken
    // for an empty box.
    int red = -1;
    BoxScript script({{"About Gemlift", [&](HWND box) {
                           plat::Surface s = plat::headless::client_pixels(box);
                           // The pixels are counted before Enter is pressed, while the box is
                           // still there. The mask drops the top byte, so only red, green and blue
                           // are compared.
                           red = 0;
                           for (int y = 0; y < s.height; y++)
                               for (int x = 0; x < s.width; x++)
                                   if ((s.at(x, y) & 0xFFFFFF) == 0xFF0000) red++;
                           press(VK_RETURN);
                       }}});
    if (!script.run([] { DisplayTovarinAbout(); })) return -2;
    return red;
}

TEST(AboutBox, ShowsAPictureOnlyWhenItIsWhole)
{
    std::string good = red_picture();
    struct Case {
        const char *name;
        std::function<std::string()> make; /* empty: no file */
        bool shown;
    } cases[] = {
        {"a whole picture", [&] { return good; }, true},
        {"no file", nullptr, false},
        {"truncated", [&] { return good.substr(0, good.size() - 3); }, false},
        {"bits offset past the end",
         [&] {
             auto b = good;
             // The file has 246 bytes, so an offset of 5000 lies well outside it.
             put32(b, 10, 5000);
             return b;
         },
         false},
        {"a header that is not 40 bytes",
         [&] {
             auto b = good;
             put32(b, 14, 108);
             return b;
         },
         false},
        {"a height beyond the data",
         [&] {
             auto b = good;
             // A height of 300 rows needs 2400 bytes of pixels, but the file has 128.
             put32(b, 22, 300);
             return b;
         },
         false},
        {"64 KB and more",
         [&] {
             auto b = good;
             // The picture itself stays intact and only filler is added behind it, so it is the
             // size of 65536 bytes alone that must keep it from being shown.
             b.resize(65536, '\x11');
             return b;
         },
         false},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game;
        // The file is written before the box is opened, as the pictures are read when it paints.
        // An empty function means that no file is written, and calling it would throw an
        // exception.
        if (c.make) write_file(game.dir() + "/asp.bmp", c.make());
        int red = red_pixels_of_about_box(game.dir());
        // All 256 pixels must be there, which holds when the picture is drawn pixel for pixel and
        // nothing covers or stretches it.
        if (c.shown) EXPECT_EQ(red, 16 * 16) << c.name;
        else
            EXPECT_EQ(red, 0) << c.name;
    }
}

/* The same picture in another pure colour (colour 1 of its table). */
std::string picture_in(uint8_t r, uint8_t g, uint8_t b)
{
    // The entry of colour 1 starts at offset 58, after the 54 bytes of headers and the 4 bytes of
    // colour 0. Its bytes stand in the order blue, green, red, so picture_in(0, 0, 255) sets byte
    // 58 and gives pure blue.
    std::string p = red_picture();
    p[54 + 4 + 0] = char(b);
    p[54 + 4 + 1] = char(g);
    p[54 + 4 + 2] = char(r);
    return p;
}

int pixels_of_colour(const plat::Surface &s, uint32_t colour)
{
    int n = 0;
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) n += (s.at(x, y) & 0xFFFFFF) == colour;
    return n;
}

// Default handling is enough for the cover: the erasing of its background fills it with the black
// brush of its class, which is none of the three colours counted.
LRESULT CALLBACK CoverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }

/* The pictures are read at every paint: a window laid over the box and taken
   away again makes each control it covered read its file again, which has
   changed meanwhile; a control it did not cover keeps what it showed. */
TEST(AboutBox, UncoveredPicturesAreReadFromTheirFilesAgain)
{
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    struct Case {
        const char *name;
        int coverOnly; /* the control whose rectangle the cover takes; 0: the whole box */
        // These are the colours each picture must show at the end. In the second case asp.bmp
        // stays red although its file has turned blue, because its control was never covered and
        // so was not painted again.
        uint32_t aspAfter, gemliftAfter;
    } cases[] = {
        {"the whole box covered", 0, blue, green},
        {"only the gemlift.bmp picture covered", 901, red, green},
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = CoverProc;
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "AboutCover";
    for (const Case &c : cases) {
        gametest::RunningGame game;
        RegisterClass(&wc);
        write_file(game.dir() + "/asp.bmp", red_picture());
        write_file(game.dir() + "/gemlift.bmp", red_picture());
        // The box's handle is kept because the second step is called for the cover, yet needs the
        // pixels of the box.
        HWND about = nullptr, cover = nullptr;
        plat::Surface covered, uncovered;
        // The steps follow the window that comes up next: the box, then the cover, which has an
        // empty title, then the box again once the cover is destroyed. Each step brings about the
        // next one, so their order cannot be changed.
        BoxScript script({{"About Gemlift",
                           [&](HWND box) {
                               about = box;
                               RECT r;
                               GetWindowRect(c.coverOnly ? GetDlgItem(box, c.coverOnly) : box, &r);
                               // A popup window is placed in screen coordinates, which is what
                               // GetWindowRect returns, so the rectangle can be used as it is.
                               cover = CreateWindow("AboutCover", "", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                                    r.right - r.left, r.bottom - r.top, box, nullptr, nullptr, nullptr);
                               // The files change only after the box has painted both pictures in
                               // red. From here on, a new colour in the box can come only from a
                               // second reading.
                               write_file(game.dir() + "/asp.bmp", picture_in(0, 0, 255));
                               write_file(game.dir() + "/gemlift.bmp", picture_in(0, 255, 0));
                           }},
                          {"",
                           [&](HWND) {
                               covered = plat::headless::client_pixels(about);
                               // Taking the cover away is what makes the covered controls paint
                               // again. The picture of the covered state has to be taken before
                               // it.
                               DestroyWindow(cover);
                           }},
                          {"About Gemlift", [&](HWND box) {
                               uncovered = plat::headless::client_pixels(box);
                               press(VK_RETURN);
                           }}});
        if (!script.run([] { DisplayTovarinAbout(); })) {
            ADD_FAILURE() << c.name << ": the boxes were " << profiletest::joined(script.titles());
            continue;
        }
        // Both red pictures of 256 pixels must still be in the box's own pixels, 512 in all,
        // although their files already hold other colours.
        EXPECT_EQ(pixels_of_colour(covered, red), 2 * 16 * 16) << c.name << ": nothing read while covered";
        for (uint32_t colour : {red, green, blue}) {
            // Each picture adds its 256 pixels to the colour it should have now. With both
            // covered, that is 256 blue, 256 green and no red; with only the second covered, 256
            // red, 256 green and no blue.
            int expected = (c.aspAfter == colour ? 256 : 0) + (c.gemliftAfter == colour ? 256 : 0);
            EXPECT_EQ(pixels_of_colour(uncovered, colour), expected) << c.name << ": colour " << std::hex << colour;
        }
    }
}

TEST(AboutBox, EnterEscapeAndContinueCloseIt)
{
    // The cast gives the letter the same type as the key codes, which the braced list needs in
    // order to be looped over.
    for (int vk : {VK_RETURN, VK_ESCAPE, int('C')}) {
        gametest::RunningGame game;
        BoxScript script({{"About Gemlift", [vk](HWND) { press(vk); }}});
        EXPECT_TRUE(script.run([] { DisplayTovarinAbout(); })) << vk;
        // One window must be left when the box has closed. A second one would mean that the box,
        // or something it opened, is still there.
        EXPECT_EQ(plat::headless::windows().size(), 1u) << vk;
    }
}

} // namespace

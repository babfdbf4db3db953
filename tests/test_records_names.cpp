/*
 * DESCRIPTION: Tests of names in the code page Windows-1252 on the running
 * program (headless), from the desktop's UTF-8 to the settings file and back:
 * what the name box's field shows as the name is typed, the bytes the file
 * keeps, the table's line after a new start, drawn exactly as the same name
 * read from a Windows-1252 file, and bytes of the file read as they are.
 * With GEMLIFT_NAMES_PNG=DIR the boxes are written there as pictures to look at.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "highscor/highscor.h"
#include "platform/testing/headless.h"
#include "test_game_harness.h"
#include "test_profile_support.h"

namespace {

constexpr uint64_t kMaxWaitUs = 10000000;

const std::string kScores = "9000,8000,7000,6000,5000,4000,3000,2000,1000,500";
const std::string kNames = "a,b,c,d,e,f,g,h,i,j";

std::string ini(const std::string &names)
{
    return "[Gemlift]\nLevelWait=0\nScores=" + kScores + "\nNAMES=" + names + "\n";
}

/* What the boxes showed. */
struct Seen {
    std::string field;     /* the name box's field once the name was typed */
    plat::Surface nameBox; /* the name box's client area then */
    int beeps = 0;         /* while typing it */
    std::string firstLine; /* the table box's first line */
    plat::Surface table;   /* the table box's client area */
    bool tableShown = false;
};

/* Answers the boxes: types `typed` into the name box, reads its field once the
   typing has arrived and presses Return; reads and closes the table box. Any
   other box (the new game's "Get ready...") closes itself as time passes. */
class Answers {
public:
    Answers(std::string typed, Seen &seen) : typed_(std::move(typed)), seen_(seen)
    {
        plat::headless::set_idle_hook([this](uint64_t deadline) { return idle(deadline); });
    }
    ~Answers()
    {
        plat::headless::set_idle_hook([](uint64_t) { return false; });
    }
    Answers(const Answers &) = delete;
    Answers &operator=(const Answers &) = delete;

private:
    bool idle(uint64_t deadline)
    {
        auto windows = plat::headless::windows();
        if (windows.empty() || windows.front().kind == "main") return false;
        const auto &top = windows.front();
        if (top.title == "New High Score") {
            if (!typedDone_) {
                beepsBefore_ = plat::headless::beep_count();
                plat::headless::type_text(typed_);
                typedDone_ = true;
                return true;
            }
            char field[256] = {};
            GetDlgItemText(top.hwnd, IDC_NAME, field, sizeof field);
            seen_.field = field;
            seen_.nameBox = plat::headless::client_pixels(top.hwnd);
            seen_.beeps = plat::headless::beep_count() - beepsBefore_;
            plat::headless::key(VK_RETURN, 0);
            return true;
        }
        if (top.title == "High Scores") {
            seen_.firstLine = top.texts.empty() ? std::string() : top.texts[0];
            seen_.table = plat::headless::client_pixels(top.hwnd);
            seen_.tableShown = true;
            plat::headless::key(VK_RETURN, 0);
            return true;
        }
        if (deadline == UINT64_MAX) return false;
        if (waited_ == 0) waited_ = deadline;
        if (deadline - waited_ > kMaxWaitUs) {
            ADD_FAILURE() << "the box \"" << top.title << "\" stayed on top";
            return false;
        }
        plat::headless::set_now_us(deadline);
        return true;
    }

    bool typedDone_ = false;
    std::string typed_;
    Seen &seen_;
    int beepsBefore_ = 0;
    uint64_t waited_ = 0;
};

/* The NAMES value as the file holds it, byte for byte. */
std::string names_in(const std::string &file)
{
    size_t at = file.find("\nNAMES=");
    if (at == std::string::npos) return "(none)";
    at += 7;
    return file.substr(at, file.find('\n', at) - at);
}

/* The table box as a new start of the program shows it from the file text. */
Seen table_from(const std::string &file)
{
    gametest::RunningGame game(file);
    Seen seen;
    Answers answers("", seen);
    try {
        DisplayHighScores();
    } catch (const plat::headless::ScriptEnded &) {}
    return seen;
}

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct NameCase {
    const char *what;
    std::string typed; /* UTF-8, as the desktop delivers it */
    std::string field; /* Windows-1252 */
    std::string stored;
    int beeps;
};

/* Narrow accented letters, so that 27 of them fit the field. */
const std::string kNarrowUtf8 = "\xC3\xAF\xC3\xAD\xC3\xAC\xC3\xAE"; /* ïíìî */
const std::string kNarrow1252 = "\xEF\xED\xEC\xEE";

const NameCase kNames1252[] = {
    {"Zo\xC3\xAB", "Zo\xC3\xAB", "Zo\xEB", "Zo\xEB", 0},
    /* Its bytes in the code page are those of "\xC3\xA9ric" in UTF-8: still its own name. */
    {"\xC3\x83\xC2\xA9ric", "\xC3\x83\xC2\xA9ric", "\xC3\xA9ric", "\xC3\xA9ric", 0},
    {"Jos\xC3\xA9", "Jos\xC3\xA9", "Jos\xE9", "Jos\xE9", 0},
    {"\xC3\x86sir", "\xC3\x86sir", "\xC6sir", "\xC6sir", 0},
    {"\xE2\x82\xAC"
     "uro",
     "\xE2\x82\xAC"
     "uro",
     "\x80uro", "\x80uro", 0},
    {"na\xC3\xAFve caf\xC3\xA9", "na\xC3\xAFve caf\xC3\xA9", "na\xEFve caf\xE9", "na\xEFve caf\xE9", 0},
    {"27 accented letters, of which the table keeps 25", repeat(kNarrowUtf8, 6) + "\xC3\xAF\xC3\xAD\xC3\xAC",
     repeat(kNarrow1252, 6) + "\xEF\xED\xEC", repeat(kNarrow1252, 6) + "\xEF", 0},
    {"\xE6\xBC\xA2, which the code page lacks", "\xE6\xBC\xA2", "", "", 1},
};

TEST(NamesInTheCodePage, TypedNamesReachTheFileAndTheTableAsWindows1252)
{
    for (const NameCase &c : kNames1252) {
        SCOPED_TRACE(c.what);
        std::string file;
        plat::Surface nameBox;
        {
            gametest::RunningGame game(ini(kNames));
            Seen seen;
            {
                Answers answers(c.typed, seen);
                try {
                    CheckHighScore(9500);
                } catch (const plat::headless::ScriptEnded &) {}
            }
            EXPECT_EQ(seen.field, c.field) << "the name box's field";
            EXPECT_EQ(seen.beeps, c.beeps) << "beeps while typing";
            nameBox = seen.nameBox;
            file = profiletest::read_file(INI_FileName_Path);
            EXPECT_EQ(names_in(file), c.stored + ",a,b,c,d,e,f,g,h,i") << "the NAMES value's bytes";
        }
        /* A new start reads the name back from the file. */
        Seen after = table_from(file);
        ASSERT_TRUE(after.tableShown);
        EXPECT_EQ(after.firstLine, "1.    009500          " + c.stored);
        /* The same name in a file of Windows-1252 bytes draws the same pixels. */
        Seen written = table_from("[Gemlift]\nLevelWait=0\nScores=9500,9000,8000,7000,6000,5000,4000,3000,2000,1000\n"
                                  "NAMES=" +
                                  c.stored + ",a,b,c,d,e,f,g,h,i\n");
        ASSERT_TRUE(written.tableShown);
        EXPECT_EQ(written.firstLine, after.firstLine);
        ASSERT_GT(after.table.width, 0);
        EXPECT_EQ(after.table.width, written.table.width);
        if (const char *dir = std::getenv("GEMLIFT_NAMES_PNG")) {
            std::string stem = std::string(dir) + "/" + std::to_string(&c - kNames1252);
            plat::headless::write_png(stem + "-name.png", nameBox);
            plat::headless::write_png(stem + "-table.png", after.table);
        }
        EXPECT_TRUE(after.table.pixels == written.table.pixels) << "the table's pixels differ";
    }
}

TEST(NamesInTheCodePage, TheFilesBytesAreTheNamesWhateverTheyLookLike)
{
    /* Bytes that would also be UTF-8 ("\xC3\xA9" would be one letter) are two
       characters of the code page, shown and written back as they are. */
    const std::string names = "\xC3\xA9ric,Zo\xC3\xAB,\xC6sir,\xE6\xBC\xA2,e,f,g,h,i,j";
    Seen seen = table_from(ini(names));
    ASSERT_TRUE(seen.tableShown);
    EXPECT_EQ(seen.firstLine, "1.    009000          \xC3\xA9ric");

    gametest::RunningGame game(ini(names));
    Seen named;
    {
        Answers answers("Ann", named);
        try {
            CheckHighScore(600);
        } catch (const plat::headless::ScriptEnded &) {}
    }
    EXPECT_EQ(names_in(profiletest::read_file(INI_FileName_Path)),
              "\xC3\xA9ric,Zo\xC3\xAB,\xC6sir,\xE6\xBC\xA2,e,f,g,h,i,Ann");
}

} // namespace

/*
 * DESCRIPTION: Tests of the records subsystem on the running program (headless):
 * the end of a game with the name box and the table box, names that must not
 * shift or split, two copies finishing at once, and results and settings that
 * cannot be kept.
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
/* The end of a game                                                        */
/* ------------------------------------------------------------------------ */

struct EndCase {
    const char *name;
    // Comma-separated lists as the settings file holds them, ten entries from rank 1 down, a
    // name's place matching its score's. An empty scores starts the case on a file with neither
    // key.
    std::string scores, names;
    long points;
    // The boxes in the order they must open. The titles are compared with these, and the last one
    // must be the table box, because the test reads the table from the last box seen.
    std::vector<Step> steps;
    std::string scoresAfter, namesAfter;
};

/* A name typed for 9500 points, above all of kScores: the table after it. */
EndCase named_at_the_top(const char *name, const std::string &typed, const std::string &kept)
{
    // 9500 beats the 9000 at rank 1, so the nine names a to i move down one place and j with its
    // 500 drops out. What varies between these cases is how much of the typed name is kept.
    return {name,
            kScores,
            kNames,
            9500,
            {name_box(typed), table_box()},
            "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
            kept + ",a,b,c,d,e,f,g,h,i"};
}

// Each case goes through the whole end of a game: the boxes that open, the two values written to
// the file, and the table as drawn. The failures are EXPECTs carrying the case's name, so one bad
// case does not hide the others.
TEST(EndOfGame, RanksNamesWritesAndShowsTheTable)
{
    // A score must beat an entry to stand above it. 7000 against 9000, 8000, 7000 passes the first
    // two, stays below the equal third and lands on rank 4, pushing out 500. For the same reason
    // 500 does not enter but 501 does.
    const EndCase cases[] = {
        {"above all goes to rank 1",
         kScores,
         kNames,
         9100,
         {name_box("Zed"), table_box()},
         "9100,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         "Zed,a,b,c,d,e,f,g,h,i"},
        {"equal to rank 3 goes to rank 4",
         kScores,
         kNames,
         7000,
         {name_box("Zed"), table_box()},
         "9000,8000,7000,7000,6000,5000,4000,3000,2000,1000",
         "a,b,c,Zed,d,e,f,g,h,i"},
        {"below all: no name box, the table is written back and shown",
         kScores,
         kNames,
         400,
         {table_box()},
         kScores,
         kNames},
        {"0 points on a table of zeros: no name box, the file is still written",
         "0,0,0,0,0,0,0,0,0,0",
         "-,-,-,-,-,-,-,-,-,-",
         0,
         {table_box()},
         "0,0,0,0,0,0,0,0,0,0",
         "-,-,-,-,-,-,-,-,-,-"},
        {"Cancel enters the score with an empty name in its place",
         kScores,
         kNames,
         7500,
         {name_box_cancelled(), table_box()},
         "9000,8000,7500,7000,6000,5000,4000,3000,2000,1000",
         "a,b,,c,d,e,f,g,h,i"},
        named_at_the_top("a comma typed into the name becomes a space", "Smith, John", "Smith  John"),
        {"a score equal to rank 10 is not entered", kScores, kNames, 500, {table_box()}, kScores, kNames},
        {"a point above rank 10 enters at rank 10",
         kScores,
         kNames,
         501,
         {name_box("Zed"), table_box()},
         "9000,8000,7000,6000,5000,4000,3000,2000,1000,501",
         "a,b,c,d,e,f,g,h,i,Zed"},
        named_at_the_top("24 characters are kept whole", std::string(24, 'i'), std::string(24, 'i')),
        named_at_the_top("the 25th character is kept", std::string(25, 'i'), std::string(25, 'i')),
        named_at_the_top("the 26th character is cut", std::string(26, 'i'), std::string(25, 'i')),
        named_at_the_top("a 25th character of two UTF-8 bytes is kept as its one byte",
                         std::string(24, 'i') + "\xC3\xA9", std::string(24, 'i') + "\xE9"),
        named_at_the_top("a 26th character of two UTF-8 bytes is cut", std::string(25, 'i') + "\xC3\xA9",
                         std::string(25, 'i')),
        named_at_the_top("a long name keeps 25 characters", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiii",
                         "iiiiiiiiiiiiiiiiiiiiiiiii"),
        named_at_the_top("25 characters are counted as characters",
                         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9iiiiiiiiiiiiiiiiiiiiiiiii",
                         "\xE9\xE9\xE9\xE9\xE9iiiiiiiiiiiiiiiiiiii"),
        {"a fresh file gets the section and both keys",
         "",
         "",
         100,
         {name_box("Ann"), table_box()},
         "100,0,0,0,0,0,0,0,0,0",
         "Ann,-,-,-,-,-,-,-,-,-"},
        {"tabs in the file's names stay theirs",
         kScores,
         "a\tA,b,c,d,e,f,g,h,i,\tj",
         9100,
         {name_box("Zed"), table_box()},
         "9100,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         "Zed,a\tA,b,c,d,e,f,g,h,i"},
    };
    for (const EndCase &c : cases) {
        // An empty scores gives a file with the section but no Scores or NAMES, so the table
        // starts from the game's defaults and the game has to add both keys itself.
        gametest::RunningGame game(c.scores.empty() ? "[Gemlift]\nLevelWait=0\n" : ini(c.scores, c.names));
        BoxScript script(c.steps);
        EXPECT_TRUE(script.run([&] { CheckHighScore(c.points); })) << c.name;
        // The expected titles come from the steps, so a missing, extra or swapped box shows up as
        // a difference between the two lists.
        std::vector<std::string> titles;
        for (auto &s : c.steps) titles.push_back(s.title);
        EXPECT_EQ(script.titles(), titles) << c.name;
        EXPECT_EQ(value_of("Scores"), c.scoresAfter) << c.name;
        EXPECT_EQ(value_of("Names"), c.namesAfter) << c.name;
        // Two boxes mean that a name box came before the table box. The size checks keep a case
        // whose boxes went wrong from indexing texts that were never recorded.
        if (script.titles().size() == 2 && script.seen(0).texts.size() >= 2) {
            EXPECT_EQ(script.seen(0).texts[1], std::to_string(c.points)) << c.name << ": the name box's score";
        }
        /* The table box shows the written table, names against their scores. A
           case whose boxes went wrong has said so above; the next one still runs. */
        const auto &table = script.seen(c.steps.size() - 1);
        // The loop below reads ten texts by index, so a shorter list has to end this case here.
        // ADD_FAILURE with continue records it and lets the remaining cases run, where an ASSERT
        // would leave the whole test.
        if (table.texts.size() < 10u) {
            ADD_FAILURE() << c.name << ": the table box was not seen with its ten lines";
            continue;
        }
        // The expected lines are built from the strings the case expects in the file, read by the
        // game's own parsers, so names with tabs or Windows-1252 bytes are compared in the form
        // the game holds them.
        HIGHSCORE expected[HIGHSCORES + 1] = {};
        ParseScores(c.scoresAfter.c_str(), expected);
        ParseNames(c.namesAfter.c_str(), expected);
        for (int k = 0; k < HIGHSCORES; k++) {
            char line[128];
            // Ranks 1 to 9 are followed by four spaces and rank 10 by two, as its number is one
            // digit longer. The score is padded with zeros to six digits: rank 1 with 9100 for Zed
            // gives "1.    009100          Zed".
            std::snprintf(line, sizeof line, k < 9 ? "%d.    %06ld          %s" : "%d.  %06ld          %s", k + 1,
                          long(expected[k].score), expected[k].name);
            EXPECT_EQ(table.texts[size_t(k)], line) << c.name << ", rank " << k + 1;
        }
    }
}

// The lookup by key in the test above does not show how the key is spelled in the file, so this
// one searches the raw text, where case matters.
TEST(EndOfGame, TheFreshFileHoldsTheNamesKeyAsNAMES)
{
    // The game starts without any settings text, so the section and both keys found below were
    // written by the end of this game.
    gametest::RunningGame game("");
    BoxScript script({name_box("Ann"), table_box()});
    ASSERT_TRUE(script.run([] { CheckHighScore(100); }));
    std::string text = read_file(INI_FileName_Path);
    EXPECT_NE(text.find("[Gemlift]"), std::string::npos) << text;
    // The leading line break ties the key to the start of a line, and the comma after Ann shows
    // that the rest of the list follows in the same value.
    EXPECT_NE(text.find("\nNAMES=Ann,"), std::string::npos) << text;
    EXPECT_NE(text.find("\nScores=100,"), std::string::npos) << text;
}

/* Another copy of the game writes its result while this one's name box is open. */
TEST(EndOfGame, TwoCopiesFinishingAtOnceLoseNoEntry)
{
    // otherScores and otherNames are what the second copy writes. The After strings are the table
    // once this copy has added its 8800 points to that, not to the table it started with.
    struct Case {
        const char *name;
        std::string otherScores, otherNames;
        std::string scoresAfter, namesAfter;
    } cases[] = {
        {"both results stay, each at its rank", "9000,8500,8000,7000,6000,5000,4000,3000,2000,1000",
         "a,Other,b,c,d,e,f,g,h,i", "9000,8800,8500,8000,7000,6000,5000,4000,3000,2000", "a,Me,Other,b,c,d,e,f,g,h"},
        {"a result pushed out of the ten by the others is not entered",
         "99000,98000,97000,96000,95000,94000,93000,92000,91000,90000", "A,B,C,D,E,F,G,H,I,J",
         "99000,98000,97000,96000,95000,94000,93000,92000,91000,90000", "A,B,C,D,E,F,G,H,I,J"},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game(ini(kScores, kNames));
        // The other copy's file has to be in place before Return closes the name box, so that it
        // appears after this game has ranked its score but before it writes. Writing after the
        // Return would no longer test the overlap.
        Step named = {"New High Score", [&](HWND) {
                          write_file(INI_FileName_Path, ini(c.otherScores, c.otherNames));
                          type("Me");
                          press(VK_RETURN);
                      }};
        BoxScript script({named, table_box()});
        // 8800 would be rank 2 in the starting table, so the name box opens in both cases. Against
        // the first file it still lands between 9000 and 8500 and pushes out 1000. Against the
        // second, whose lowest score is 90000, it has no place and the file must stay as the other
        // copy left it.
        EXPECT_TRUE(script.run([] { CheckHighScore(8800); })) << c.name;
        EXPECT_EQ(value_of("Scores"), c.scoresAfter) << c.name;
        EXPECT_EQ(value_of("Names"), c.namesAfter) << c.name;
    }
}

/* ------------------------------------------------------------------------ */
/* Results that cannot be kept                                              */
/* ------------------------------------------------------------------------ */

/* Something that keeps the settings file in the folder from being written,
   for as long as the object it gives lives; reason is what the player is told.
   A file that cannot even be read is told of at the read, once, and then never
   written. */
using Trouble = std::function<std::shared_ptr<void>(const std::string &folder, std::string &reason)>;

struct TroubleCase {
    const char *name;
    // Called inside the child process once the game is running. It makes the trouble in the game's
    // folder and fills in the reason exactly as the message must word it.
    Trouble make;
    // True when the file cannot be read either. The message then comes before the name box instead
    // of after it, and its wording differs.
    bool unreadable = false;
};

// Puts something else under the settings file's name. The result is null because such a trouble
// stays in the folder by itself and needs no object to keep it going.
std::shared_ptr<void> replace_by(const std::string &folder, const std::function<void(const std::string &)> &make)
{
    // The game has already started on an ordinary file of this name. It must go first, since
    // mkdir, mkfifo and symlink all fail when the name exists.
    std::string file = folder + "/TOVARIN.INI";
    ::unlink(file.c_str());
    make(file);
    return nullptr;
}

// In the first four the name leads to something the game refuses to read. In the last two the file
// is an ordinary one and the write is what fails.
const TroubleCase kTroubles[] = {
    {"a folder under the settings name",
     [](const std::string &folder, std::string &reason) {
         reason = "It is not an ordinary file";
         return replace_by(folder, [](const std::string &f) { ::mkdir(f.c_str(), 0700); });
     },
     true},
    {"a pipe under the settings name",
     [](const std::string &folder, std::string &reason) {
         reason = "It is not an ordinary file";
         // A plain open of a pipe for reading waits until someone opens it for writing, and nobody
         // does here, so a game that opened it that way would hang instead of showing the message.
         return replace_by(folder, [](const std::string &f) { ::mkfifo(f.c_str(), 0600); });
     },
     true},
    {"the player's link to /dev/zero",
     [](const std::string &folder, std::string &reason) {
         reason = "It is not an ordinary file";
         // /dev/zero has no end, so a reader that went on to the end of the file would never
         // finish. The cast drops the result that symlink's declaration may warn about.
         return replace_by(folder, [](const std::string &f) { (void)!::symlink("/dev/zero", f.c_str()); });
     },
     true},
    {"another user's link",
     [](const std::string &folder, std::string &reason) {
         reason = "It is a link that belongs to another user";
         // The link's target is an ordinary settings file, which leaves the link's owner as the
         // one thing to object to. lchown changes the owner of the link itself, where chown would
         // follow it to the target.
         write_file(folder + "/victim", "[Gemlift]\nSpeed=0\n");
         return replace_by(folder, [&](const std::string &f) {
             (void)!::symlink((folder + "/victim").c_str(), f.c_str());
             (void)!::lchown(f.c_str(), profiletest::kNobody, profiletest::kNogroup);
         });
     },
     true},
    {"a full disk",
     [](const std::string &folder, std::string &reason) -> std::shared_ptr<void> {
         // The object is returned, not dropped here, because the trouble lasts as long as it
         // lives. It also supplies the reason.
         auto full = std::make_shared<profiletest::FullDisk>(folder, "TOVARIN.INI", ini(kScores, kNames));
         reason = full->reason();
         return full;
     }},
    {"a lock another program keeps",
     [](const std::string &folder, std::string &reason) -> std::shared_ptr<void> {
         // Limits how long the game waits for the lock, so the case ends soon. The setting is made
         // in the child process and does not reach the tests that run after it.
         plat::profile::set_lock_wait(std::chrono::milliseconds(300));
         reason = "The file is locked by another program";
         return std::make_shared<profiletest::LockHolder>(folder);
     }},
};

/* Standard error of this process, caught in a pipe while it lives. */
class CaughtStderr {
public:
    // Descriptor 2 is pointed at the pipe's write end and the old one kept as a duplicate. The
    // read end is made non-blocking because the write end stays open here, so a read of the empty
    // pipe would otherwise wait forever.
    CaughtStderr()
    {
        // When no pipe can be made, standard error stays where it was and the descriptors stay -1,
        // so text() gives an empty string and the destructor's calls fail without effect.
        if (::pipe(fds_) != 0) return;
        saved_ = ::dup(2);
        ::dup2(fds_[1], 2);
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    // Standard error is put back before the pipe is closed. In the other order, anything written
    // in between would go to a pipe with no reader.
    ~CaughtStderr()
    {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    std::string text()
    {
        // Reads until the pipe has nothing more: the non-blocking read then gives -1, which ends
        // the loop just as an end of file would. What is caught must fit the pipe's buffer, since
        // it is not emptied while the game runs.
        std::string out;
        char chunk[1024];
        ssize_t n;
        while ((n = ::read(fds_[0], chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
        return out;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

/* check for each trouble, each in a child process (it mounts, locks and changes
   owners): a game on kScores and kNames, the trouble made in its folder and
   alive while check runs; check says what went wrong, or nothing. */
using TroubleCheck =
    std::function<std::string(const gametest::RunningGame &game, const TroubleCase &c, const std::string &reason)>;
void for_each_trouble(const TroubleCheck &check)
{
    for (const TroubleCase &c : kTroubles) {
        // The check cannot use EXPECT for its result, as a failure recorded in the child would not
        // count in this process. It returns a string instead, and the empty string means success.
        std::string report = profiletest::in_child([&]() -> std::string {
            gametest::RunningGame game(ini(kScores, kNames));
            std::string reason;
            // The variable keeps the full disk or the lock in force until the check has returned.
            // Being declared last it is destroyed first, so the trouble ends before the game is
            // taken down.
            auto trouble = c.make(game.dir(), reason);
            return check(game, c, reason);
        });
        EXPECT_EQ(report, "") << c.name;
    }
}

TEST(EndOfGame, AResultThatCannotBeKeptIsToldOnceAndTheFileStaysAsItWas)
{
    for_each_trouble(
        [](const gametest::RunningGame &game, const TroubleCase &c, const std::string &reason) -> std::string {
            std::string file = game.dir() + "/TOVARIN.INI";
            // Taken after the trouble was made, so the comparison at the end is with the pipe,
            // link or file the game met, not with the file it started on.
            std::string before = profiletest::state_of(file);
            auto names = profiletest::names_in(game.dir());
            CaughtStderr caught;
            // An unreadable file is noticed when the game reads it to rank the score, before any
            // name is asked for. A file that can be read but not written is noticed only once the
            // name is in.
            BoxScript script(c.unreadable ? std::vector<Step>{message_box(), name_box("Zed"), table_box()}
                                          : std::vector<Step>{name_box("Zed"), message_box(), table_box()});
            if (!script.run([] { CheckHighScore(9100); }))
                return "the boxes were " + profiletest::joined(script.titles());
            std::string told = c.unreadable ? "Your scores and settings will not be saved in " + file + ": " + reason +
                                                  ". The game plays with the defaults and leaves the file as it is."
                                            : "Your score could not be saved in " + file + ": " + reason + ".";
            const auto &box = script.seen(c.unreadable ? 0 : 1);
            if (first_text(box) != told) return "told: " + first_text(box);
            if (caught.text() != "gemlift: " + told + "\n") return "on standard error: " + caught.text();
            if (profiletest::state_of(file) != before) return "the file changed: " + profiletest::state_of(file);
            // The folder must hold the same names as before, so a failed write may not leave a
            // temporary file behind.
            if (profiletest::names_in(game.dir()) != names)
                return "left: " + profiletest::joined(profiletest::names_in(game.dir()));
            return "";
        });
}

// 0 points do not reach the 500 at rank 10, so the player loses nothing when the write fails and
// no message box may open for it. An unreadable file is still told of, because that message comes
// from the read.
TEST(EndOfGame, AResultBelowTheTableIsNotToldWhenTheWriteFails)
{
    for_each_trouble([](const gametest::RunningGame &, const TroubleCase &c, const std::string &) -> std::string {
        BoxScript script(c.unreadable ? std::vector<Step>{message_box(), table_box()} : std::vector<Step>{table_box()});
        if (!script.run([] { CheckHighScore(0); })) return "the boxes were " + profiletest::joined(script.titles());
        return "";
    });
}

TEST(EndOfGame, TheMessageShowsTheHomeFolderAsATilde)
{
    // HOME is set to the parent of the game's folder, so a file in /tmp/x with HOME=/tmp must be
    // shown as ~/x/TOVARIN.INI. The child process keeps the changed variable away from the other
    // tests.
    std::string report = profiletest::in_child([&]() -> std::string {
        gametest::RunningGame game(ini(kScores, kNames));
        std::string file = game.dir() + "/TOVARIN.INI";
        ::setenv("HOME", std::filesystem::path(game.dir()).parent_path().c_str(), 1);
        ::unlink(file.c_str());
        ::mkfifo(file.c_str(), 0600);
        BoxScript script({message_box(), name_box("Zed"), table_box()});
        if (!script.run([] { CheckHighScore(9100); })) return "the boxes were " + profiletest::joined(script.titles());
        std::string told = "Your scores and settings will not be saved in ~/" +
                           std::filesystem::path(game.dir()).filename().string() +
                           "/TOVARIN.INI: It is not an ordinary file. The game plays with the defaults and leaves the "
                           "file as it is.";
        return first_text(script.seen(0)) == told ? "" : "told: " + first_text(script.seen(0));
    });
    EXPECT_EQ(report, "");
}

TEST(OptionsBox, SettingsThatCannotBeKeptAreToldAndTheNewGameStarts)
{
    for_each_trouble(
        [](const gametest::RunningGame &game, const TroubleCase &, const std::string &reason) -> std::string {
            std::string file = game.dir() + "/TOVARIN.INI";
            std::string before = profiletest::state_of(file);
            // A value no new game starts with. Finding 0 after the box has closed shows that the
            // new game began although the settings were not kept.
            score = 77;
            BoxScript script({{"Gemlift Options",
                               [](HWND) {
                                   press('E');
                                   press(VK_RETURN);
                               }},
                              message_box()});
            // The message follows the options box for every trouble and has one wording, so the
            // unreadable flag plays no part here, unlike at the end of a game.
            if (!script.run([] { DisplayOptions(); })) return "the boxes were " + profiletest::joined(script.titles());
            std::string told = "Your settings could not be saved in " + file + ": " + reason + ".";
            if (first_text(script.seen(1)) != told) return "told: " + first_text(script.seen(1));
            if (profiletest::state_of(file) != before) return "the file changed";
            if (score != 0) return "no new game";
            return "";
        });
}

/* A settings file far larger than the game writes: told of once, at the start;
   the game plays with the defaults, and neither the end of a game nor the
   options box writes it or tells of it again. */
TEST(SettingsPlace, AFileAboveTheLimitIsToldOnceAtTheStartAndKeptWhole)
{
    std::string report = profiletest::in_child([&]() -> std::string {
        // Valid scores stand in front of the line breaks that make the file too large. A game that
        // read just the beginning would show 9000 at rank 1, which the check for the defaults
        // below would catch.
        const std::string text = ini(kScores, kNames) + std::string(2 * PROFILE_MAX_SIZE, '\n');
        std::vector<std::string> told;
        // The message opens while the game is still starting, before a BoxScript could be set up,
        // so this function answers it. It returns true when it has pressed Return and false for
        // any window that is not the message.
        gametest::RunningGame game(text, 1234, [&told](uint64_t) {
            auto windows = plat::headless::windows();
            if (windows.empty() || windows.front().kind == "main" || windows.front().title != "Gemlift") return false;
            told.push_back(windows.front().texts.empty() ? "" : windows.front().texts[0]);
            press(VK_RETURN);
            return true;
        });
        const std::string file = game.dir() + "/TOVARIN.INI";
        const std::string expected = "Your scores and settings will not be saved in " + file +
                                     ": It is larger than 1 MiB, far more than a settings file holds. The game "
                                     "plays with the defaults and leaves the file as it is.";
        // Comparing with a list of one entry also fails if the message came twice.
        if (told != std::vector<std::string>{expected}) return "told at the start: " + profiletest::joined(told);
        if (HighScoreArray[0].score != 0 || std::string(HighScoreArray[0].name) != "-") return "not the defaults";
        // There is no message box among the steps here or in the options script below, so a second
        // telling would break the expected order. 9100 beats the zeros of the defaults, which is
        // why the name box opens.
        BoxScript end({name_box("Zed"), table_box()});
        if (!end.run([] { CheckHighScore(9100); })) return "at the end: " + profiletest::joined(end.titles());
        BoxScript options({{"Gemlift Options", [](HWND) { press(VK_RETURN); }}});
        if (!options.run([] { DisplayOptions(); })) return "options: " + profiletest::joined(options.titles());
        if (read_file(file) != text) return "the file changed";
        if (profiletest::names_in(game.dir()) != std::vector<std::string>{"TOVARIN.INI"})
            return "left: " + profiletest::joined(profiletest::names_in(game.dir()));
        return "";
    });
    EXPECT_EQ(report, "");
}

/* The settings folder holds nothing of the game's but the settings file, and
   that only once something was written. */
TEST(SettingsPlace, StartingLeavesTheFolderEmptyAndAGameLeavesTheSettingsFileAlone)
{
    {
        // An empty folder after the start and again after the exit shows that neither of them
        // writes the settings. The inner block ends this game before the next one starts.
        gametest::RunningGame game("");
        EXPECT_EQ(profiletest::names_in(game.dir()), std::vector<std::string>{}) << "after the start";
        SendMessage(game.window(), WM_COMMAND, IDM_EXIT, 0);
        EXPECT_EQ(profiletest::names_in(game.dir()), std::vector<std::string>{}) << "after the exit";
    }
    gametest::RunningGame game("");
    BoxScript script({name_box("Ann"), table_box()});
    // 100 points beat the zeros of a fresh table, so this end of a game has something to write.
    // The settings file must then be the single name in the folder, with no lock or temporary file
    // beside it.
    ASSERT_TRUE(script.run([] { CheckHighScore(100); }));
    EXPECT_EQ(profiletest::names_in(game.dir()), std::vector<std::string>{"TOVARIN.INI"});
}

} // namespace

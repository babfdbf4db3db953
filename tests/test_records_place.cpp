/*
 * DESCRIPTION: Tests of where the running program (headless) finds and keeps
 * its settings file: beside the program or in the user's folder, whatever the
 * current directory, a lock kept elsewhere, and every place tried told.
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
/* Where the settings file is                                               */
/* ------------------------------------------------------------------------ */

/* The program at dir/gemlift, on the headless backend without a window. */
void start_at(const std::string &dir)
{
    plat::headless::Options o;
    o.modulePath = dir + "/gemlift";
    plat::headless::install(o);
    hInst = plat::program_instance();
    hWnd = nullptr;
}

/* Another user's copy keeps the lock: the game starts after the bounded wait
   (about two seconds), with the table read without the lock. */
TEST(SettingsPlace, ALockKeptElsewhereDelaysTheStartByTheBoundedWaitOnly)
{
    testreplay::ProgramDir dir;
    dir.write("TOVARIN.INI", ini(kScores, kNames));
    profiletest::LockHolder other(dir.path());
    ASSERT_TRUE(other.held());
    std::string report = profiletest::in_child([&]() -> std::string {
        auto started = std::chrono::steady_clock::now();
        start_at(dir.path());
        ReadHighScores();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (seconds > 6) return "the start took " + std::to_string(seconds) + " s";
        if (HighScoreArray[0].score != 9000 || std::string(HighScoreArray[9].name) != "j")
            return "the table was not read";
        return "";
    });
    EXPECT_EQ(report, "");
}

TEST(SettingsPlace, ADirectoryOfAnyLengthHoldsTheFile)
{
    ScratchDir root;
    std::string dir = root.path();
    for (int i = 0; i < 6; i++) dir += "/" + std::string(60, char('a' + i));
    std::filesystem::create_directories(dir);
    write_file(dir + "/TOVARIN.INI", "[Gemlift]\nSpeed=2\nScores=5,4\nNames=x,y\n");
    start_at(dir);
    ReadHighScores();
    EXPECT_EQ(ExecutionPath, dir + "/");
    EXPECT_EQ(INI_FileName_Path, dir + "/TOVARIN.INI");
    EXPECT_EQ(GetSpeed(), 2);
    EXPECT_EQ(HighScoreArray[1].score, 4);
    EXPECT_STREQ(HighScoreArray[1].name, "y");
}

TEST(SettingsPlace, TheFileBesideTheProgramIsUsedWhateverTheCurrentDirectory)
{
    ScratchDir program, elsewhere;
    write_file(program.file("TOVARIN.INI"), "[Gemlift]\nSpeed=0\n");
    write_file(elsewhere.file("TOVARIN.INI"), "[Gemlift]\nSpeed=2\n");
    std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    start_at(program.path());
    ReadHighScores();
    EXPECT_EQ(GetSpeed(), 0);
    EXPECT_EQ(INI_FileName_Path, program.file("TOVARIN.INI"));
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST(SettingsPlace, AWritableProgramDirectoryIsTheOnlyPlaceUsed)
{
    ScratchDir program, config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    start_at(program.path());
    ReadHighScores();
    WriteHighScores();
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(INI_FileName_Path, program.file("TOVARIN.INI"));
    EXPECT_TRUE(profiletest::exists(program.file("TOVARIN.INI")));
    EXPECT_FALSE(profiletest::exists(config.file("gemlift")));
}

/* A system-wide install whose folder holds the player's file from before: it
   is shown until the first write, which starts the user's file from it. */
TEST(SettingsPlace, TheFirstWriteToTheUsersFolderStartsFromTheFileBesideTheProgram)
{
    ScratchDir program, config;
    ::chmod(program.path().c_str(), 0755);
    ::chmod(config.path().c_str(), 0777);
    const std::string before = "[Gemlift]\nSpeed=2\nScores=700,600\nNAMES=Ann,Ben\n; mine\n";
    write_file(program.file("TOVARIN.INI"), before);
    std::string programDir = program.path(), configDir = config.path();
    std::string report = profiletest::in_child(
        [&]() -> std::string {
            ::setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
            start_at(programDir);
            ReadHighScores();
            if (INI_FileName_Path != configDir + "/gemlift/TOVARIN.INI") return "the file is " + INI_FileName_Path;
            if (HighScoreArray[1].score != 600 || std::string(HighScoreArray[1].name) != "Ben")
                return "the old table is not shown";
            if (GetSpeed() != 2) return "the old speed is not read";
            HighScoreArray[0].score = 4200;
            std::strcpy(HighScoreArray[0].name, "Cy");
            if (!WriteHighScores()) return "not written";
            std::string now = read_file(INI_FileName_Path);
            if (now != "[Gemlift]\nSpeed=2\nScores=4200,600,0,0,0,0,0,0,0,0\nNAMES=Cy,Ben,,,,,,,,\n; mine\n")
                return "the user's file holds " + now;
            return "";
        },
        true);
    EXPECT_EQ(report, "");
    EXPECT_EQ(read_file(program.file("TOVARIN.INI")), before);
}

/* A system-wide install: the program's directory belongs to someone else. */
TEST(SettingsPlace, AReadOnlyProgramDirectoryUsesTheUsersSettingsDirectory)
{
    ScratchDir program, config;
    ::chmod(program.path().c_str(), 0755);
    ::chmod(config.path().c_str(), 0777);
    write_file(program.file("asp.bmp"), "x");
    std::string programDir = program.path(), configDir = config.path();
    int rc = profiletest::run_unprivileged([&] {
        if (::access(programDir.c_str(), W_OK) == 0) return 1; /* still writable: nothing to check */
        ::setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        start_at(programDir);
        ReadHighScores();
        if (ExecutionPath != programDir + "/") return 2;
        if (INI_FileName_Path != configDir + "/gemlift/TOVARIN.INI") return 3;
        HighScoreArray[0].score = 4200;
        std::strcpy(HighScoreArray[0].name, "Ann");
        WriteHighScores();
        ReadHighScores();
        if (HighScoreArray[0].score != 4200 || std::string(HighScoreArray[0].name) != "Ann") return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(profiletest::exists(config.file("gemlift/TOVARIN.INI")));
    EXPECT_FALSE(profiletest::exists(program.file("TOVARIN.INI")));
}

/* Where the score cannot be kept, the message names each place the program
   tried and why it failed: the player's folder that could not be made (a file
   stands where its parent should be, which stops root too) and the file beside
   the program that could not be written. A build that keeps the settings only
   in the player's folder tries nothing else, and never writes beside the
   program even where it could. */
struct PlaceCase {
    const char *name;
    bool userFolderOnly;
    bool unprivileged;   /* as "nobody", who cannot write the program's folder */
    bool blockedFolder;  /* ~/.config is a file */
    std::string told;    /* {program} stands for the program's folder; empty: saved */
    std::string savedIn; /* where the file is then, under {home} */
};

const PlaceCase kPlaceCases[] = {
    {"a read-only program folder and a player's folder that cannot be made", false, true, true,
     "Your score could not be saved. The folder ~/.config/gemlift could not be made: Not a directory. The file "
     "{program}/TOVARIN.INI could not be written either: Permission denied.",
     ""},
    {"only the player's folder, which cannot be made", true, false, true,
     "Your score could not be saved. The folder ~/.config/gemlift could not be made: Not a directory.", ""},
    {"only the player's folder, for root with a writable program folder", true, false, false, "",
     "/.config/gemlift/TOVARIN.INI"},
};

std::string with_places(std::string text, const std::string &program)
{
    const std::string mark = "{program}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, mark.size(), program);
    return text;
}

TEST(SettingsPlace, EveryPlaceTriedIsToldWithItsCause)
{
    for (const PlaceCase &c : kPlaceCases) {
        ScratchDir program, home;
        ::chmod(program.path().c_str(), 0755);
        ::chmod(home.path().c_str(), 0777);
        if (c.blockedFolder) write_file(home.file(".config"), "not a folder");
        const std::string programDir = program.path(), homeDir = home.path();
        std::string report = profiletest::in_child(
            [&]() -> std::string {
                ::unsetenv("XDG_CONFIG_HOME");
                ::setenv("HOME", homeDir.c_str(), 1);
                plat::profile::set_settings_in_user_folder_only(c.userFolderOnly);
                start_at(programDir);
                ReadHighScores();
                HighScoreArray[0].score = 4200;
                std::string told;
                if (!c.told.empty()) {
                    BoxScript script({message_box()});
                    script.run([] {
                        if (!WriteHighScores()) TellNotSaved("score");
                    });
                    if (script.seen().empty()) return "nothing was told";
                    told = first_text(script.seen(0));
                } else if (!WriteHighScores()) {
                    return "not saved";
                }
                if (told != with_places(c.told, programDir)) return "told: " + told;
                return "";
            },
            c.unprivileged);
        EXPECT_EQ(report, "") << c.name;
        EXPECT_EQ(profiletest::names_in(program.path()), std::vector<std::string>{}) << c.name;
        if (!c.savedIn.empty()) {
            EXPECT_TRUE(profiletest::exists(homeDir + c.savedIn)) << c.name;
        }
    }
}

} // namespace

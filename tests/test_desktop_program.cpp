/*
 * DESCRIPTION: The desktop program's edges that need no display: its command line
 * (options, mistakes, the help and version texts) and the choice of display
 * (X11 and Wayland only) with the line told when there is none.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend/sdl/command_line.h"

using namespace plat::sdl;
using Action = CommandLine::Action;

namespace {

// Callers list only the arguments, since the program's own name has to stand first in argv. The
// vector is taken by value, so the insertion leaves the caller's table row as it was.
CommandLine parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "gemlift");
    return parse_command_line(int(args.size()), args.data());
}

// Labels a failing row by its command line: {"--scale", "2"} reads "--scale 2". The space goes in
// front of an argument only once something is there, and an empty list gets words of its own so
// that the label is not blank.
std::string joined(const std::vector<const char *> &args)
{
    std::string s;
    for (const char *a : args) s += std::string(s.empty() ? "" : " ") + a;
    return s.empty() ? "(no arguments)" : s;
}

/* What answer_command_line writes, and its status. */
struct Answer {
    // Empty when the command line asks for the game itself: there is no exit status then, and the
    // program goes on.
    std::optional<int> status;
    std::string out, err;
};

// Takes over the stream: it is closed here, which also deletes a file from tmpfile, so a stream
// can be read only once.
std::string read_all(std::FILE *f)
{
    std::string text;
    // The writing left the position at the end of the file; without going back the first read
    // would find nothing.
    std::rewind(f);
    char buffer[512];
    // A read of 0 bytes ends the loop. The count is passed to append because the buffer is not
    // terminated.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Gives answer_command_line two temporary files in place of standard output and standard error, so
// a test can tell which of the two a text went to.
Answer answer(std::vector<const char *> args)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    Answer a;
    a.status = answer_command_line(parse(std::move(args)), out, err);
    a.out = read_all(out);
    a.err = read_all(err);
    return a;
}

} // namespace

TEST(CommandLine, OptionsGiveTheDisplayOptionsAndTheAction)
{
    struct Case {
        std::vector<const char *> args;
        Action action;
        int scale;
        bool fullscreen, mute;
    };
    // The last of several --scale wins (2, then 5, gives 5), and a scale of 0 means that none was
    // given. --help ends the reading: the unknown option after it is not refused, whereas in the
    // table of mistakes "--bogus" before "--help" is.
    const Case cases[] = {
        {{}, Action::Play, 0, false, false},
        {{"--scale", "3"}, Action::Play, 3, false, false},
        {{"--scale=2"}, Action::Play, 2, false, false},
        {{"--scale", "1"}, Action::Play, 1, false, false},
        {{"--scale", "8"}, Action::Play, 8, false, false},
        {{"--fullscreen"}, Action::Play, 0, true, false},
        {{"--fullscreen", "--scale", "4"}, Action::Play, 4, true, false},
        {{"--scale", "2", "--scale", "5"}, Action::Play, 5, false, false},
        {{"--help"}, Action::Help, 0, false, false},
        {{"-h"}, Action::Help, 0, false, false},
        {{"--version"}, Action::Version, 0, false, false},
        {{"-v"}, Action::Version, 0, false, false},
        {{"--mute"}, Action::Play, 0, false, true},
        {{"--mute", "--play", "a.txt", "--scale", "2"}, Action::Play, 2, false, true},
        {{"--scale", "2", "--version"}, Action::Version, 0, false, false},
        {{"--help", "--no-such-option"}, Action::Help, 0, false, false},
    };
    for (const Case &c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action) << joined(c.args) << ": " << line.error;
        // The display options count only when the game is to be played. The row "--scale 2
        // --version" therefore lists scale 0 without that being compared.
        if (line.action != Action::Play) continue;
        EXPECT_EQ(line.display.scale, c.scale) << joined(c.args);
        EXPECT_EQ(line.display.fullscreen, c.fullscreen) << joined(c.args);
        EXPECT_EQ(line.display.mute, c.mute) << joined(c.args);
    }
}

TEST(CommandLine, ARecordingToWriteOrToWatchIsNamedAfterItsOption)
{
    struct Case {
        std::vector<const char *> args;
        // An empty string stands for an option that was not given.
        const char *record, *replay;
    };
    // The argument after --play is its value whatever it looks like, so "-odd name" is a file name
    // and not an unknown option. Of two --play the later one holds.
    const Case cases[] = {
        {{"--record", "game.txt"}, "game.txt", ""},
        {{"--record=game.txt", "--scale", "2"}, "game.txt", ""},
        {{"--play", "-odd name"}, "", "-odd name"},
        {{"--fullscreen", "--play=a b.txt"}, "", "a b.txt"},
        {{"--play", "one.txt", "--play", "two.txt"}, "", "two.txt"},
    };
    for (const Case &c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::Play) << joined(c.args) << ": " << line.error;
        EXPECT_EQ(line.record, c.record) << joined(c.args);
        EXPECT_EQ(line.replay, c.replay) << joined(c.args);
    }
}

TEST(CommandLine, MistakesAreRefusedWithTheReason)
{
    struct Case {
        std::vector<const char *> args;
        // A part of the message is enough, so the words around it may change without touching this
        // table.
        const char *reasonHas;
    };
    // A scale is one digit from 1 to 8. The rows 0 and 9 lie just outside, "002" is refused for
    // its form although its value is in range, and the twenty nines are more than 64 bits hold, so
    // a reader that wrapped around would show here.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--Scale", "2"}, "unknown option '--Scale'"},
        {{"--fullscreen=yes"}, "unknown option '--fullscreen=yes'"},
        {{"--mute=yes"}, "unknown option '--mute=yes'"},
        {{"-V"}, "unknown option '-V'"},
        {{"level1"}, "unexpected argument 'level1'"},
        {{"--scale"}, "--scale needs a number"},
        {{"--scale", "0"}, "not '0'"},
        {{"--scale", "9"}, "not '9'"},
        {{"--scale", "-2"}, "not '-2'"},
        {{"--scale", "+2"}, "not '+2'"},
        {{"--scale", "2x"}, "not '2x'"},
        {{"--scale", "1.5"}, "not '1.5'"},
        {{"--scale", ""}, "not ''"},
        {{"--scale="}, "not ''"},
        {{"--scale", "002"}, "not '002'"},
        {{"--scale", "99999999999999999999"}, "not '99999999999999999999'"},
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
        {{"--record"}, "--record needs the name of a recording"},
        {{"--play="}, "--play= needs the name of a recording"},
        {{"--play", ""}, "--play needs the name of a recording"},
        {{"--record", "a.txt", "--play", "b.txt"}, "--record and --play do not go together"},
    };
    for (const Case &c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::Fail) << joined(c.args);
        EXPECT_NE(line.error.find(c.reasonHas), std::string::npos) << joined(c.args) << ": " << line.error;
        // The message itself carries no line break; the one expected after "unknown option
        // '--bogus'" in the test of the streams comes with the answer.
        EXPECT_EQ(line.error.find('\n'), std::string::npos) << "one line: " << line.error;
    }
}

TEST(CommandLine, HelpVersionAndMistakesAnswerWithTheirStatusAndStream)
{
    struct Case {
        std::vector<const char *> args;
        std::optional<int> status;
        std::vector<const char *> outHas, errHas;
    };
    // Has to outlive the table below, whose rows keep version.c_str() and not a copy of the text.
    const std::string version = std::string("gemlift ") + GEMLIFT_VERSION + "\n";
    // An empty list asks for more than a filled one: the stream must then hold nothing at all.
    // Help and version answer 0 on standard output, a mistake answers 2 on standard error, and a
    // command line that starts the game writes to neither.
    const Case cases[] = {
        {{}, std::nullopt, {}, {}},
        {{"--scale", "2", "--fullscreen"}, std::nullopt, {}, {}},
        {{"--help"},
         0,
         {"Usage: gemlift", "--scale N", "--fullscreen", "--mute", "--record FILE", "--play FILE", "-v, --version",
          "F2", "F3", "Alt+Enter", "Alt+F4", "F10", "Pause after each level", "/TOVARIN.INI\n"},
         {}},
        {{"--version"}, 0, {version.c_str()}, {}},
        {{"-v"}, 0, {version.c_str()}, {}},
        {{"--bogus"}, 2, {}, {"gemlift: unknown option '--bogus'\n", "Usage: gemlift", "gemlift --help"}},
    };
    for (const Case &c : cases) {
        const Answer a = answer(c.args);
        EXPECT_EQ(a.status, c.status) << joined(c.args);
        if (c.outHas.empty()) {
            EXPECT_EQ(a.out, "") << joined(c.args) << ": nothing on standard output";
        }
        if (c.errHas.empty()) {
            EXPECT_EQ(a.err, "") << joined(c.args) << ": nothing on standard error";
        }
        for (const char *s : c.outHas) EXPECT_NE(a.out.find(s), std::string::npos) << joined(c.args) << " lacks " << s;
        for (const char *s : c.errHas) EXPECT_NE(a.err.find(s), std::string::npos) << joined(c.args) << " lacks " << s;
    }
}

TEST(CommandLine, TheHelpNamesTheOnePlaceOfTheSettingsFileInUse)
{
    // The third member of the places decides: true names the file beside the program, false the
    // one in the user's folder. With false and an empty user folder there is no place left, and
    // the help says so instead of naming the program's folder.
    const struct {
        SettingsPlaces places;
        const char *named, *notNamed;
    } cases[] = {
        {{"/opt/games/gemlift/", "/home/ann/.config/gemlift/", true},
         "/opt/games/gemlift/TOVARIN.INI\n",
         "/home/ann/.config"},
        {{"/usr/lib/games/gemlift/", "/home/ann/.config/gemlift/", false},
         "/home/ann/.config/gemlift/TOVARIN.INI\n",
         "/usr/lib/games"},
        {{"/usr/lib/games/gemlift/", "", false}, "cannot be kept: HOME is not set", "/usr/lib/games"},
    };
    for (const auto &c : cases) {
        const std::string text = usage_text(c.places);
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_EQ(text.find(c.notNamed), std::string::npos) << text;
    }
}

TEST(CommandLine, TheSettingsPlacesFollowTheProgramAndTheUsersConfigFolder)
{
    struct Case {
        const char *xdg, *home;
        const char *userFolder;
    };
    // An absolute XDG_CONFIG_HOME is used with or without its closing slash, and the result has
    // exactly one. A relative one is passed over for .config under HOME. With neither variable set
    // the folder is empty.
    const Case cases[] = {
        {"/x/config", "/home/ann", "/x/config/gemlift/"},
        {"/x/config/", "/home/ann", "/x/config/gemlift/"},
        {"relative/config", "/home/ann", "/home/ann/.config/gemlift/"},
        {nullptr, "/home/ann", "/home/ann/.config/gemlift/"},
        {nullptr, nullptr, ""},
    };
    const char *savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char *savedHome = std::getenv("HOME");
    // Copies are needed because setenv and unsetenv may invalidate what getenv returned. The two
    // pointers serve afterwards only to tell an unset variable from an empty one.
    const std::string keepXdg = savedXdg ? savedXdg : "", keepHome = savedHome ? savedHome : "";
    for (const Case &c : cases) {
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (c.home) setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        const SettingsPlaces p = settings_places(false);
        EXPECT_EQ(p.userFolder, c.userFolder)
            << "XDG_CONFIG_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
        EXPECT_FALSE(p.programFolder.empty());
        EXPECT_EQ(p.programFolder.back(), '/') << p.programFolder;
        /* The test's own folder is writable, so only a build that keeps the
           settings in the player's folder alone looks elsewhere. */
        EXPECT_TRUE(p.besideProgram);
        EXPECT_FALSE(settings_places(true).besideProgram) << "only the player's folder";
    }
    // The environment belongs to the whole process, so later tests would see the last row's
    // values. The checks in the loop are EXPECT and not ASSERT, which would leave the function
    // before this point.
    if (savedXdg) setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (savedHome) setenv("HOME", keepHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(DisplayChoice, OnlyX11AndWaylandAreTriedAndTheirAbsenceIsToldInOneLine)
{
    struct Case {
        DisplayEnvironment env;
        const char *drivers;
        const char *message;
    };
    const char *need = " (X11 or Wayland is needed)";
    // With both displays set, X11 comes first in the list and the message names both. A Wayland
    // socket found without WAYLAND_DISPLAY counts as wayland-0, the name the message then gives.
    const Case cases[] = {
        {{"", "", false}, "", "no display: set DISPLAY or WAYLAND_DISPLAY"},
        {{":0", "", false}, "x11", "no display: cannot connect to DISPLAY=:0"},
        {{"", "wayland-1", false}, "wayland", "no display: cannot connect to WAYLAND_DISPLAY=wayland-1"},
        {{"", "", true}, "wayland", "no display: cannot connect to WAYLAND_DISPLAY=wayland-0"},
        {{":1", "wayland-0", false},
         "x11,wayland",
         "no display: cannot connect to DISPLAY=:1 or WAYLAND_DISPLAY=wayland-0"},
    };
    for (const Case &c : cases) {
        const std::string what = "DISPLAY='" + c.env.display + "' WAYLAND_DISPLAY='" + c.env.waylandDisplay +
                                 "' socket " + (c.env.waylandSocket ? "yes" : "no");
        EXPECT_EQ(display_drivers(c.env), c.drivers) << what;
        EXPECT_EQ(no_display_message(c.env), std::string(c.message) + need) << what;
    }
}

/* Only a message to a window that has just gone may be dropped; every other X
   error still ends the program as Xlib's own handler does. The codes are the X
   core protocol's. */
TEST(DisplayErrors, OnlyAMessageToAWindowThatIsGoneIsHarmless)
{
    enum { BadValue = 2, BadWindow = 3, BadAlloc = 11 };
    enum { MapWindow = 8, ChangeProperty = 18, SendEvent = 25, CreatePixmap = 53 };
    // Both codes have to match: each row after the first changes the error, the request or both,
    // and is no longer harmless.
    const struct {
        int error, request;
        bool harmless;
        const char *what;
    } cases[] = {
        {BadWindow, SendEvent, true, "BadWindow from SendEvent"},
        {BadWindow, ChangeProperty, false, "BadWindow from ChangeProperty"},
        {BadWindow, MapWindow, false, "BadWindow from MapWindow"},
        {BadValue, SendEvent, false, "BadValue from SendEvent"},
        {BadAlloc, CreatePixmap, false, "BadAlloc from CreatePixmap"},
    };
    for (const auto &c : cases) EXPECT_EQ(x_error_is_harmless(c.error, c.request), c.harmless) << c.what;
}

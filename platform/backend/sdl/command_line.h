/*
 * DESCRIPTION: The command line of the desktop program, read before the game
 * starts: --help, --version, --scale N, --fullscreen, --mute and the recordings'
 * --record and --play. The game itself keeps no command line; these belong to
 * the Linux program around it. Parsing and the texts are pure functions, tested
 * without a display; the program's main calls them and hands the display
 * options on to the SDL backend.
 */
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "sdl_backend.h"

namespace plat::sdl {

struct CommandLine {
    enum class Action { Play, Help, Version, Fail };
    Action action = Action::Play;
    SdlOptions display; /* Play: how the backend shows the game */
    std::string record; /* Play: write the game to this recording */
    std::string replay; /* Play: show this recording instead of playing */
    std::string error;  /* Fail: what was wrong, one line without the program's name */
};

/* The arguments after the program's name (argv[1] to argv[argc - 1]). Options may
   come in any order; of a repeated one the last counts. --scale takes a whole
   number from 1 to 8, as the next argument or after '='. --help and --version
   (-h and -v) win over everything after them but a malformed option before
   them. */
CommandLine parse_command_line(int argc, const char *const *argv);

/* Where the settings file can be: the program's folder (with its trailing '/'),
   and the user's settings folder, used when the program's folder is not
   writable or the build keeps the settings nowhere else (the Debian package);
   besideProgram says which of the two is in use. */
struct SettingsPlaces {
    std::string programFolder;
    std::string userFolder;
    bool besideProgram = false;
};
/* The help: usage, options, keys and the one place of the settings file. */
std::string usage_text(const SettingsPlaces &places);
/* The short usage printed after a mistake. */
std::string short_usage();
/* "gemlift VERSION" with the build's version. */
std::string version_text();
/* The build's version alone, as a recording notes it. */
std::string version();

/* The places on this machine, found without a display and without creating
   anything: the running program's folder, $XDG_CONFIG_HOME/gemlift/ or
   ~/.config/gemlift/, and which one the game uses, by the rule the records
   follow: beside the program where the player may write there, unless the
   build keeps the settings only in the player's folder (userFolderOnly, the
   layer's SettingsInUserFolderOnly). */
SettingsPlaces settings_places(bool userFolderOnly);

/* Answers --help, --version and mistakes on out and err. The exit status when
   the program is done (0, or 2 after a mistake); nothing when the game is to be
   played. The help names the settings places of a build that keeps the settings
   only in the player's folder when settingsInUserFolderOnly is set. */
std::optional<int> answer_command_line(const CommandLine &line, std::FILE *out, std::FILE *err,
                                       bool settingsInUserFolderOnly = false);

} // namespace plat::sdl

/*
 * DESCRIPTION: The desktop program's command line: parsing, the help and version
 * texts, and where the settings file lives. Called by the program's main before
 * the display is opened, so --help and --version work without one.
 */
#include "command_line.h"

#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/program_path.h"

#ifndef GEMLIFT_VERSION
#error "GEMLIFT_VERSION must be the build's version (CMake's project version)"
#endif

namespace plat::sdl {

namespace {

// parse_scale takes its upper limit from here, but the help text and the two --scale error
// messages spell out 8 by hand, so a new limit has to be changed in those places too.
constexpr int kMaxScale = 8;

/* A whole number from 1 to kMaxScale written in plain digits, or 0. */
int parse_scale(std::string_view text)
{
    // The length limit comes before the arithmetic, so value never passes 99 and cannot overflow.
    // It also turns away longer spellings such as "008", while "08" still counts as 8.
    if (text.empty() || text.size() > 2) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    // 0 can stand for failure because it is outside the accepted range: "12" builds 1, then 12,
    // which is above 8 and gives 0, as "0" itself does.
    return value >= 1 && value <= kMaxScale ? value : 0;
}

// Starts from a fresh CommandLine, so options read before the mistake are dropped and the caller
// gets only the action and the message.
CommandLine failed(std::string why)
{
    CommandLine line;
    line.action = CommandLine::Action::Fail;
    line.error = std::move(why);
    return line;
}

// Keeps the final slash so that a file name can be appended directly: "/opt/game/gemlift" gives
// "/opt/game/". A path without a slash gives an empty string, which settings_places takes as no
// known folder.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

CommandLine parse_command_line(int argc, const char *const *argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty argument; it matches no option and ends as an
        // unexpected argument.
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            // Returning at once leaves later arguments unread, so a mistake after --help goes
            // unreported, and the check on --record with --play below the loop is not reached.
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (arg == "--version" || arg == "-v") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (arg == "--fullscreen") {
            line.display.fullscreen = true;
            continue;
        }
        if (arg == "--mute") {
            line.display.mute = true;
            continue;
        }
        if (arg == "--record" || arg == "--play") {
            // The name must be there and not empty, because an empty record or replay string means
            // that the option was not given. The next argument is taken as it stands, even if it
            // begins with a dash.
            if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0')
                return failed(std::string(arg) + " needs the name of a recording");
            (arg == "--record" ? line.record : line.replay) = argv[++i];
            continue;
        }
        if (arg.starts_with("--record=") || arg.starts_with("--play=")) {
            const bool rec = arg.starts_with("--record=");
            // 9 and 7 are the lengths of "--record=" and "--play=", so "--play=a.rec" leaves
            // "a.rec".
            const std::string_view value = arg.substr(rec ? 9 : 7);
            if (value.empty()) return failed(std::string(arg) + " needs the name of a recording");
            (rec ? line.record : line.replay) = std::string(value);
            continue;
        }
        if (arg == "--scale" || arg.starts_with("--scale=")) {
            std::string_view value;
            if (arg == "--scale") {
                if (i + 1 >= argc || argv[i + 1] == nullptr) return failed("--scale needs a number from 1 to 8");
                value = argv[++i];
            } else {
                // Skips the 8 characters of "--scale=". With nothing after the sign the value is
                // empty, which parse_scale refuses.
                value = arg.substr(8);
            }
            const int scale = parse_scale(value);
            if (scale == 0) return failed("--scale takes a whole number from 1 to 8, not '" + std::string(value) + "'");
            // Only 1 to 8 gets this far. The backend reads a scale of 0 or less as a request to
            // choose one that fits the desktop.
            line.display.scale = scale;
            continue;
        }
        // Both endings refuse the argument; the leading dash only decides the wording.
        if (arg.starts_with("-")) return failed("unknown option '" + std::string(arg) + "'");
        return failed("unexpected argument '" + std::string(arg) + "'");
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (!line.record.empty() && !line.replay.empty()) return failed("--record and --play do not go together");
    return line;
}

std::string short_usage()
{
    return "Usage: gemlift [--scale N] [--fullscreen] [--mute] [--record FILE | --play FILE]\n"
           "       gemlift --help | --version\n";
}

std::string usage_text(const SettingsPlaces &places)
{
    std::string text = short_usage();
    text += "\n"
            "Gemlift: steer the thief (the mouse cursor) over the floor, take every\n"
            "jewel and keep clear of the guards and of the status bar.\n"
            "\n"
            "Options:\n"
            "  --scale N      show the game N times its size, a whole number from 1 to 8\n"
            "                 (without it: the largest that fits the screen)\n"
            "  --fullscreen   start in fullscreen\n"
            "  --mute         no beep in this run (the game beeps when a man is lost,\n"
            "                 and at a key it cannot take)\n"
            "  --record FILE  play as usual and write the game to FILE as it goes\n"
            "  --play FILE    watch the game recorded in FILE (Space pauses, Right\n"
            "                 doubles the speed up to 8 times, Left halves it, Esc\n"
            "                 ends); nothing is written to the settings file\n"
            "  -h, --help     show this help and end\n"
            "  -v, --version  show the version and end\n"
            "\n"
            "Keys:\n"
            "  F2             new game\n"
            "  F3             pause\n"
            "  Alt or F10     the menu (Alt+G the Game menu, Alt+H the Help menu)\n"
            "  Alt+Enter      fullscreen on and off\n"
            "  Alt+F4         end the program\n"
            "The game starts as soon as its window shows, wherever the pointer rests;\n"
            "\"Pause after each level\" in Game > Options has it wait with \"Get ready...\".\n"
            "Resizing the window grows or shrinks the game by whole steps. A box can be\n"
            "moved by dragging its caption.\n"
            "\n"
            "A recording replays the same game to the pixel; in a build from the sources,\n"
            "gemlift-replay --verify FILE checks one and prints its score.\n"
            "\n";
    // besideProgram is tested first because userFolder may be filled in as well; the help names
    // just the folder in use.
    if (places.besideProgram) {
        text += "Settings and high scores are kept beside the program, in\n";
        text += "  " + places.programFolder + "TOVARIN.INI\n";
    } else if (!places.userFolder.empty()) {
        text += "Settings and high scores are kept in your settings folder, in\n";
        text += "  " + places.userFolder + "TOVARIN.INI\n";
    } else {
        text += "Settings and high scores cannot be kept: HOME is not set.\n";
    }
    return text;
}

std::string version_text() { return std::string("gemlift ") + GEMLIFT_VERSION + "\n"; }

std::string version() { return GEMLIFT_VERSION; }

SettingsPlaces settings_places(bool userFolderOnly)
{
    SettingsPlaces places;
    places.programFolder = folder_of(running_program_path());
    // The same rule the settings code follows (a relative XDG_CONFIG_HOME is
    // ignored), without creating the folder.
    std::string base;
    // An unset, empty or relative value fails this test and falls through to HOME, which must also
    // be an absolute path.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With base "/home/player/.config" this gives "/home/player/.config/gemlift/". If neither
    // variable was usable, userFolder stays empty.
    if (!base.empty()) places.userFolder = base + "/gemlift/";
    // Writable as the settings code asks it: a folder the effective user may
    // create files in, read-only mounts included.
    struct stat st {};
    // The cheap conditions come first, so the disk is not asked when the build rules this folder
    // out or the path is unknown. Creating a file needs both write and search permission on the
    // folder, and AT_EACCESS tests the effective user, not the real one.
    places.besideProgram = !userFolderOnly && !places.programFolder.empty() &&
                           ::stat(places.programFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                           ::faccessat(AT_FDCWD, places.programFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    return places;
}

std::optional<int> answer_command_line(const CommandLine &line, std::FILE *out, std::FILE *err,
                                       bool settingsInUserFolderOnly)
{
    switch (line.action) {
    // An empty result tells main to carry on and open the display; any number is the exit status.
    case CommandLine::Action::Play: return std::nullopt;
    case CommandLine::Action::Help:
        std::fputs(usage_text(settings_places(settingsInUserFolderOnly)).c_str(), out);
        // Output is buffered, so a failed write, to a full disk for instance, may show only at the
        // flush; the status is then 1.
        return std::fflush(out) == 0 ? 0 : 1;
    case CommandLine::Action::Version: std::fputs(version_text().c_str(), out); return std::fflush(out) == 0 ? 0 : 1;
    case CommandLine::Action::Fail:
        std::fprintf(err, "gemlift: %s\n%sTry 'gemlift --help' for more.\n", line.error.c_str(), short_usage().c_str());
        return 2;
    }
    // Reached only if action holds a value outside the enumeration; it ends like a mistake,
    // without a message.
    return 2;
}

} // namespace plat::sdl

/*
 * DESCRIPTION: The desktop program's entry: reads the program's own command line
 * (help, version, scale, fullscreen, mute, a recording to write or to watch),
 * puts the layer on the SDL backend and runs the game's WinMain, which is given
 * no command line. A recording that cannot be opened is refused before the
 * display is, with one line and status 2; one that stops matching while it is
 * watched, or that could not be written whole, is told in a message box.
 */
#include <cstdio>
#include <string>

#include "platform/api.h"
#include "platform/backend/sdl/command_line.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/present_log.h"
#include "platform/program.h"
#include "platform/recording.h"
#include "platform/watcher.h"

namespace {

int tell_failed_replay(const std::string &path, const plat::recording::Failed &failed)
{
    plat::recording::stop_playing();
    plat::recording::halt_program();
    const std::string text = "The replay cannot go on from here.\n\n" + plat::recording::describe(path, failed);
    std::fprintf(stderr, "gemlift: %s\n", plat::recording::describe(path, failed).c_str());
    MessageBox(nullptr, text.c_str(), "Gemlift", MB_OK | MB_ICONEXCLAMATION);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const plat::sdl::CommandLine line = plat::sdl::parse_command_line(argc, argv);
    if (const auto status = plat::sdl::answer_command_line(line, stdout, stderr, SettingsInUserFolderOnly() != FALSE))
        return *status;
    /* A recording to watch is opened first: one that is missing, unreadable
       or no recording at all ends the program here, before a display or a
       window is opened, as a mistake on the command line does. */
    plat::recording::PlayOptions options;
    if (!line.replay.empty()) {
        options.realTime = true;
        options.version = plat::sdl::version();
        plat::watcher::take_controls(options);
        try {
            plat::recording::load(line.replay, options);
        } catch (const plat::recording::Failed &failed) {
            plat::recording::stop_playing();
            std::fprintf(stderr, "gemlift: cannot play the recording %s\n",
                         plat::recording::describe(line.replay, failed).c_str());
            return 2;
        }
    }
    plat::set_backend(plat::sdl::create_backend(line.display));
    plat::start_present_log_from_environment();
    if (!line.record.empty()) {
        std::string why;
        if (!plat::recording::start_recording(line.record, plat::sdl::version(), why)) {
            std::fprintf(stderr, "gemlift: cannot write the recording %s: %s\n", line.record.c_str(), why.c_str());
            return 2;
        }
        const int status = plat::run_program();
        if (!plat::recording::finish_recording(why)) {
            /* The game was played, but its recording is not whole: the player
               must know before relying on it. */
            const std::string text =
                "The recording of this game could not be written whole.\n\n" + line.record + ": " + why;
            std::fprintf(stderr, "gemlift: %s: the recording is not whole: %s\n", line.record.c_str(), why.c_str());
            MessageBox(nullptr, text.c_str(), "Gemlift", MB_OK | MB_ICONEXCLAMATION);
            return status != 0 ? status : 1;
        }
        return status;
    }
    if (line.replay.empty()) return plat::run_program();

    try {
        const int status = plat::run_program();
        plat::recording::finish_playing();
        return status;
    } catch (const plat::recording::Failed &failed) {
        return tell_failed_replay(line.replay, failed);
    } catch (const plat::recording::Stopped &) {
        return 0;
    }
}

/*
 * DESCRIPTION: The desktop program's entry: reads the program's own command line
 * (help, version, scale, fullscreen), puts the layer on the SDL backend and runs
 * the game's WinMain, which is given no command line.
 */
#include "platform/api.h"
#include "platform/backend/sdl/command_line.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/present_log.h"
#include "platform/program.h"

int main(int argc, char **argv)
{
    const plat::sdl::CommandLine line = plat::sdl::parse_command_line(argc, argv);
    if (const auto status = plat::sdl::answer_command_line(line, stdout, stderr, SettingsInUserFolderOnly() != FALSE))
        return *status;
    plat::set_backend(plat::sdl::create_backend(line.display));
    plat::start_present_log_from_environment();
    return plat::run_program();
}

/*
 * DESCRIPTION: The desktop program's entry: puts the layer on the SDL backend and
 * runs the game's WinMain. The program has no command line.
 */
#include "platform/api.h"
#include "platform/internal/backend.h"
#include "platform/internal/instance.h"

namespace plat::sdl {
std::unique_ptr<Backend> create_backend();
}

int main()
{
    plat::set_backend(plat::sdl::create_backend());
    char empty[1] = {0};
    return WinMain(plat::program_instance(), nullptr, empty, SW_SHOWNORMAL);
}

/*
 * DESCRIPTION: The program's entry, the one every main calls once it has put the
 * layer on a backend (the desktop's and the browser's mains, the replay driver,
 * the soak, the tests and the benchmarks): runs the program's WinMain as the
 * platform starts a program, with its instance, no earlier instance, an empty
 * command line and the window shown normally.
 */
#pragma once

#include "platform/api.h"
#include "platform/internal/instance.h"

namespace plat {

/* Inline in each main: WinMain is the program's, and the program's library
   comes before the layer's on the link line. */
inline int run_program()
{
    char empty[1] = {0};
    return WinMain(program_instance(), nullptr, empty, SW_SHOWNORMAL);
}

} // namespace plat

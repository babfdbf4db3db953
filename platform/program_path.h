/*
 * DESCRIPTION: Where the running program's file is, as Linux tells it
 * (/proc/self/exe). One reader for the desktop backend's module path, the
 * desktop program's help text and the replay driver's default folder.
 */
#pragma once

#include <string>

namespace plat {

/* The absolute path of the running executable; empty when Linux cannot say. */
std::string running_program_path();

} // namespace plat

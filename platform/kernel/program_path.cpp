/*
 * DESCRIPTION: Where the running program's file is: the link /proc/self/exe,
 * read whatever its length.
 */
#include "platform/program_path.h"

#include <filesystem>
#include <system_error>

namespace plat {

std::string running_program_path()
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

} // namespace plat

/*
 * DESCRIPTION: What the libFuzzer targets share: a check that ends the run as
 * libFuzzer counts a fault (abort), and a scratch folder of the run's own.
 * Called by the targets in this folder.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

/* A fault when ok is false: libFuzzer keeps the input that got here. */
inline void require(bool ok)
{
    if (!ok) std::abort();
}

/* A folder of the run's own, /dev/shm/gemlift-fuzz-NAME-XXXXXX where /dev/shm
   exists (a flush costs nothing there), else in the temporary folder; removed
   with all it holds when the run ends. Made once a run. */
inline std::string scratch_folder(const char *name)
{
    static std::string folder;
    const std::string base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/gemlift-fuzz-" + name + "-XXXXXX";
    require(::mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    return folder;
}

} // namespace fuzz

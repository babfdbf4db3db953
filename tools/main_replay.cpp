/*
 * DESCRIPTION: gemlift-replay [--dir DIR] [--clock SECONDS] [SCRIPT]
 * Runs the game headless under a script read from SCRIPT or standard input.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "tools/replay/replay.h"

namespace {

// Reads the options, opens the script and hands it with the standard streams to replay::run, whose
// result becomes the exit code. The program's own directory is put into the options before the
// arguments are read, so that --dir can replace it.
std::string own_directory()
{
    char path[4096];
    // readlink writes no terminator, so the length n builds the string.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, size_t(n));
    size_t slash = p.rfind('/');
    // For /usr/bin/x this gives /usr/bin; for /x it keeps the slash itself.
    return slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
}

int usage()
{
    std::cerr << "usage: gemlift-replay [--dir DIR] [--clock SECONDS] [SCRIPT]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    replay::Options options;
    options.dir = own_directory();
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            options.dir = argv[++i];
        } else if (arg == "--clock" && i + 1 < argc) {
            char *end = nullptr;
            options.clock = std::strtoll(argv[++i], &end, 10);
            // Text left after the number, as in 12x, is refused.
            if (end == nullptr || *end != '\0') return usage();
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // An option that lacks its value, such as a final --dir, also ends here.
            return usage();
        } else if (scriptPath.empty()) {
            scriptPath = arg;
        } else {
            return usage();
        }
    }
    // Flushes after each output, so a reader on a pipe sees results at once.
    std::cout.setf(std::ios::unitbuf);
    if (scriptPath.empty() || scriptPath == "-") return replay::run(std::cin, std::cout, std::cerr, options);
    std::ifstream file(scriptPath);
    if (!file) {
        std::cerr << "gemlift-replay: cannot open " << scriptPath << "\n";
        return 2;
    }
    return replay::run(file, std::cout, std::cerr, options);
}

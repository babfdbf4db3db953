/*
 * DESCRIPTION: gemlift-replay [--dir DIR] [--clock SECONDS] [--check-pictures] [SCRIPT]
 *              gemlift-replay [--dir DIR] [--clock SECONDS] --record FILE [SCRIPT]
 *              gemlift-replay [--dir DIR] [--verify] [--last-picture PNG] RECORDING
 * Runs the game headless under a script read from SCRIPT or standard input
 * (recording it to FILE as gemlift --record would), or plays a recording made
 * by gemlift --record (its first line says so; --verify and --last-picture
 * take nothing else).
 * Exit status 0 when the program or the script ended, 1 when a line could not
 * be carried out, 2 for bad arguments (a --dir that is no folder), a script
 * that cannot be read or a line that cannot, 3 when --check-pictures found a
 * box or a window showing another picture than it should.
 */
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <sys/stat.h>

#include "platform/program_path.h"
#include "tools/replay/replay.h"

namespace {

std::string own_directory()
{
    std::string p = plat::running_program_path();
    if (p.empty()) return ".";
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
}

/* The calendar clock is the program's 32-bit LONG of seconds. */
bool parse_clock(const std::string &text, int64_t &out)
{
    int32_t v = 0;
    const char *first = text.data(), *last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last) return false;
    out = v;
    return true;
}

/* A script must be something to read lines from, not a folder. */
bool is_directory(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int usage()
{
    std::cerr << "usage: gemlift-replay [--dir DIR] [--clock SECONDS] [--check-pictures] [SCRIPT]\n"
                 "       gemlift-replay [--dir DIR] [--clock SECONDS] --record FILE [SCRIPT]\n"
                 "       gemlift-replay [--dir DIR] [--verify] [--last-picture PNG] RECORDING\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    replay::Options options;
    options.dir = own_directory();
    std::string scriptPath;
    replay::RecordingOptions recording;
    recording.version = GEMLIFT_VERSION;
    options.version = GEMLIFT_VERSION;
    bool clockGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            options.dir = argv[++i];
            recording.keepSettings = true;
        } else if (arg == "--record" && i + 1 < argc) {
            options.record = argv[++i];
        } else if (arg == "--verify") {
            recording.verify = true;
        } else if (arg == "--last-picture" && i + 1 < argc) {
            recording.lastPicture = argv[++i];
        } else if (arg == "--clock" && i + 1 < argc) {
            clockGiven = true;
            if (!parse_clock(argv[++i], options.clock)) {
                std::cerr << "gemlift-replay: --clock takes whole seconds from -2147483648 to 2147483647\n";
                return usage();
            }
        } else if (arg == "--check-pictures") {
            options.checkPictures = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usage();
        } else if (scriptPath.empty()) {
            scriptPath = arg;
        } else {
            return usage();
        }
    }
    /* The program's folder is where it reads its pictures and keeps its
       settings: one that is not there would quietly give another game. */
    struct stat dirStat {};
    if (stat(options.dir.c_str(), &dirStat) != 0) {
        std::cerr << "gemlift-replay: --dir " << options.dir << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    if (!S_ISDIR(dirStat.st_mode)) {
        std::cerr << "gemlift-replay: --dir " << options.dir << " is not a folder\n";
        return 2;
    }
    std::cout.setf(std::ios::unitbuf);
    const bool forRecording = recording.verify || !recording.lastPicture.empty();
    if (forRecording && !options.record.empty()) {
        std::cerr << "gemlift-replay: --record makes a recording from a script: --verify and --last-picture "
                     "play one\n";
        return usage();
    }
    if (!options.record.empty() && replay::is_recording(scriptPath)) {
        std::cerr << "gemlift-replay: --record takes a script, and " << scriptPath << " is a recording\n";
        return usage();
    }
    /* --verify and --last-picture take a recording: what is not one is told why. */
    if (!scriptPath.empty() && scriptPath != "-" && (forRecording || replay::is_recording(scriptPath))) {
        /* A recording names its own clock. */
        if (clockGiven) {
            std::cerr << "gemlift-replay: a recording names its own clock: --clock goes with scripts only\n";
            return usage();
        }
        recording.dir = options.dir;
        return replay::run_recording(scriptPath, std::cout, std::cerr, recording);
    }
    if (forRecording) {
        std::cerr << "gemlift-replay: --verify and --last-picture take a recording made by gemlift --record\n";
        return usage();
    }
    if (scriptPath.empty() || scriptPath == "-") {
        if (is_directory(0)) {
            std::cerr << "gemlift-replay: standard input is a directory, not a script\n";
            return 2;
        }
        return replay::run(std::cin, std::cout, std::cerr, options);
    }
    struct stat st {};
    if (stat(scriptPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::cerr << "gemlift-replay: " << scriptPath << " is a directory, not a script\n";
        return 2;
    }
    std::ifstream file(scriptPath, std::ios::binary);
    if (!file) {
        std::cerr << "gemlift-replay: cannot open " << scriptPath << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    return replay::run(file, std::cout, std::cerr, options);
}

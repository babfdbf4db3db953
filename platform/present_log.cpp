/*
 * DESCRIPTION: The present log (present_log.h): the layer's present hook
 * writing one line per picture to the file GEMLIFT_PRESENT_LOG names.
 */
#include "platform/present_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/internal/present_timing.h"

namespace plat {

namespace {

std::FILE *logFile = nullptr;

/* A picture presented after a timer tick was handed out is the tick's: had the
   input read before it drawn anything, that would have been presented before
   the timer ran (the loop presents before it takes a timer). */
void note_present(uint64_t timerDueUs, uint64_t inputUs, uint64_t presentedUs, std::span<const RECT> presented)
{
    if (timerDueUs != 0) std::fprintf(logFile, "tick %" PRIu64, presentedUs - timerDueUs);
    else if (inputUs != 0)
        std::fprintf(logFile, "input %" PRIu64, presentedUs - inputUs);
    else
        return;
    for (const RECT &r : presented) std::fprintf(logFile, " %d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    /* At once, so a program ended by a signal leaves whole lines. */
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

} // namespace

void start_present_log_from_environment()
{
    const char *path = std::getenv("GEMLIFT_PRESENT_LOG");
    if (path == nullptr || *path == '\0') return;
    logFile = std::fopen(path, "w");
    if (logFile == nullptr) {
        std::fprintf(stderr, "gemlift: cannot write the present log %s: %s\n", path, std::strerror(errno));
        return;
    }
    present_timing_hook = note_present;
}

void stop_present_log()
{
    if (logFile == nullptr) return;
    present_timing_hook = nullptr;
    std::fclose(logFile);
    logFile = nullptr;
}

} // namespace plat

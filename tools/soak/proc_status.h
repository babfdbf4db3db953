/*
 * DESCRIPTION: One figure of a process's /proc status file (VmRSS, VmHWM ...),
 * for the endurance run's own memory and the start-up meter's reading of the
 * program it started. Header only: the meter links nothing of the game.
 */
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/types.h>

namespace procstatus {

/* The number after "field:" in /proc/PID/status (kilobytes for the Vm figures),
   or -1 when the file or the field is missing. pid 0 is the calling process. */
inline long field_kb(pid_t pid, const char *field)
{
    std::ifstream in(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

} // namespace procstatus

/*
 * DESCRIPTION: Opening a file the replay driver reads (a recording, to look at
 * or to hash) only when it is a regular file, without waiting: a pipe with no
 * writer or a device is never read.
 */
#pragma once

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

/* The open file descriptor, or -1 when it cannot be opened or is not a regular file. */
inline int open_regular_file(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace replay

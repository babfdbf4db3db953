/*
 * DESCRIPTION: The settings file's lock between running copies of the program:
 * LockProfile and UnlockProfile, an flock on a lock file beside the settings
 * file. The lock file is left in place: removing it would let a second copy lock
 * a file that a third has already replaced.
 */
#include <cerrno>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/api.h"

namespace {

/* flock belongs to an open file, so a second open in this process would wait
   for the first; nesting is therefore counted here instead. */
struct Held {
    int fd = -1;
    int depth = 0;
    pid_t owner = 0; /* a child made by fork inherits the table, not the lock's nesting */
};

class Locks {
public:
    ~Locks()
    {
        for (auto &[name, held] : held_) ::close(held.fd);
    }
    std::map<std::string, Held> &table() { return held_; }

private:
    std::map<std::string, Held> held_;
};

Locks &locks()
{
    static Locks table;
    return table;
}

} // namespace

BOOL LockProfile(LPCSTR fileName)
{
    if (fileName == nullptr) return FALSE;
    auto &table = locks().table();
    auto it = table.find(fileName);
    if (it != table.end() && it->second.owner == ::getpid()) {
        ++it->second.depth;
        return TRUE;
    }
    if (it != table.end()) {
        /* The parent's descriptor: closing this copy leaves the parent's lock held. */
        ::close(it->second.fd);
        table.erase(it);
    }
    std::string lockName = std::string(fileName) + ".lock";
    int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return FALSE;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return FALSE;
    }
    table.emplace(fileName, Held{fd, 1, ::getpid()});
    return TRUE;
}

void UnlockProfile(LPCSTR fileName)
{
    if (fileName == nullptr) return;
    auto &table = locks().table();
    auto it = table.find(fileName);
    if (it == table.end() || it->second.owner != ::getpid()) return;
    if (--it->second.depth > 0) return;
    /* Closing the descriptor releases the flock. */
    ::close(it->second.fd);
    table.erase(it);
}

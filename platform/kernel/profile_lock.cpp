/*
 * DESCRIPTION: The settings file's lock between running copies of the program:
 * LockProfile and UnlockProfile, an flock on the folder that holds the settings
 * file, so no lock file stays beside it for others to open. The wait for a lock
 * another process holds is bounded: a copy of another user holding it forever
 * delays the game by about two seconds, and then the game goes on without
 * storing anything. The holder of the lock also clears away the temporary files
 * of writers that died.
 */
#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/api.h"
#include "platform/internal/backend.h"
#include "platform/internal/recording.h"
#include "platform/kernel/profile_file.h"
#include "platform/recording.h"

namespace {

/* The backend's own lock on shared files (a browser's, across its tabs), taken
   outside the folder's flock and given back after it. */
void lock_shared()
{
    if (plat::Backend *b = plat::installed_backend()) b->lock_shared_files();
}
void unlock_shared()
{
    if (plat::Backend *b = plat::installed_backend()) b->unlock_shared_files();
}

/* flock belongs to an open file, so a second open in this process would wait
   for the first; nesting is therefore counted here instead. */
struct Held {
    int fd = -1; /* -1: the file system keeps no locks, and the lock is only counted */
    int depth = 0;
    pid_t owner = 0; /* a child made by fork inherits the table, not the lock's nesting */
};

class Locks {
public:
    ~Locks()
    {
        for (auto &[folder, held] : held_)
            if (held.fd >= 0) ::close(held.fd);
    }
    std::map<std::string, Held> &table() { return held_; }
    /* Folders whose last wait ran out: the next attempts do not wait again, so
       a lock kept by someone else costs one wait, not one at every table read. */
    std::set<std::string> &contended() { return contended_; }

private:
    std::map<std::string, Held> held_;
    std::set<std::string> contended_;
};

Locks &locks()
{
    static Locks table;
    return table;
}

std::chrono::milliseconds g_wait{2000};

enum class Taken { Held, NoLocks, Busy, Failed };

/* Takes the lock of fd within wait, looking again at growing intervals (up to
   a twentieth of a second) rather than blocking, so the wait has its bound. */
Taken take(int fd, std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Taken::Held;
        if (errno == EINTR) continue;
        /* A file system without locks (some network ones) refuses them outright:
           the writes go on, atomic still, only not kept apart. */
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) return Taken::NoLocks;
        if (errno != EWOULDBLOCK) return Taken::Failed;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return Taken::Busy;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
    }
}

} // namespace

namespace plat::profile {

void set_lock_wait(std::chrono::milliseconds wait)
{
    g_wait = wait;
    locks().contended().clear();
}

std::chrono::milliseconds lock_wait() { return g_wait; }

} // namespace plat::profile

static BOOL lock_profile(LPCSTR fileName);

/* A replay's settings are in memory: its lock is the recorded answer. */
BOOL LockProfile(LPCSTR fileName)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        plat::profile::note_failure_errno(ENOENT);
        return FALSE;
    }
    bool held = false;
    std::string why;
    if (plat::recording::settings_lock(held, why)) {
        if (!held) plat::profile::note_failure(why);
        return held ? TRUE : FALSE;
    }
    BOOL taken = lock_profile(fileName);
    if (plat::recording::recording()) {
        char reason[256];
        GetProfileErrorText(reason, sizeof reason);
        plat::recording::settings_locked(taken != FALSE, reason);
    }
    return taken;
}

static BOOL lock_profile(LPCSTR fileName)
{
    const std::string folder = plat::profile::folder_of(fileName);
    auto &table = locks().table();
    auto it = table.find(folder);
    if (it != table.end() && it->second.owner == ::getpid()) {
        ++it->second.depth;
        return TRUE;
    }
    if (it != table.end()) {
        /* The parent's descriptor: closing this copy leaves the parent's lock held. */
        if (it->second.fd >= 0) ::close(it->second.fd);
        table.erase(it);
    }
    lock_shared();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        plat::profile::note_failure_errno(errno);
        unlock_shared();
        return FALSE;
    }
    auto &contended = locks().contended();
    const bool waitedInVain = contended.count(folder) != 0;
    switch (take(fd, waitedInVain ? std::chrono::milliseconds(0) : g_wait)) {
    case Taken::Held: break;
    case Taken::NoLocks:
        ::close(fd);
        fd = -1;
        break;
    case Taken::Busy:
        ::close(fd);
        contended.insert(folder);
        plat::profile::note_failure("The file is locked by another program");
        unlock_shared();
        return FALSE;
    case Taken::Failed:
        plat::profile::note_failure_errno(errno);
        ::close(fd);
        unlock_shared();
        return FALSE;
    }
    contended.erase(folder);
    table.emplace(folder, Held{fd, 1, ::getpid()});
    std::string file;
    int err = 0;
    if (fd >= 0 && plat::profile::resolve(fileName, file, err) == plat::profile::Resolved::File)
        plat::profile::remove_stale_temporaries(file);
    return TRUE;
}

void UnlockProfile(LPCSTR fileName)
{
    if (fileName == nullptr || plat::recording::playing()) return;
    auto &table = locks().table();
    auto it = table.find(plat::profile::folder_of(fileName));
    if (it == table.end() || it->second.owner != ::getpid()) return;
    if (--it->second.depth > 0) return;
    /* Closing the descriptor releases the flock. */
    if (it->second.fd >= 0) ::close(it->second.fd);
    table.erase(it);
    unlock_shared();
}

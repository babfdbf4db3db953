/*
 * DESCRIPTION: Private profile files on the disk: GetPrivateProfileString and
 * WritePrivateProfileString, and WritePrivateProfileKeys, which sets several
 * keys in one write, applying the text rules of profile_text.cpp to the file's
 * contents. Readers read the file afresh at every call. A write never leaves a
 * half-written file: the new text goes to a temporary file in the same folder,
 * is flushed to the disk, and is renamed over the old one, all under the
 * settings file's lock (profile_lock.cpp) so concurrent writers of different
 * keys lose nothing. A write that fails says why (GetProfileErrorText).
 */
#include "platform/kernel/profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/api.h"
#include "platform/internal/recording.h"
#include "platform/kernel/profile_file.h"
#include "platform/recording.h"

/* ------------------------------------------------------------------------ */
/* Module Internal Functions: the file                                      */
/* ------------------------------------------------------------------------ */

namespace plat::profile {

namespace {

/* A descriptor closed when it goes out of scope. */
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::string g_lastFailure;

/* Files whose reads, while they are missing, read another file instead: a
   settings file that moved to the user's settings folder starts from the one
   beside the program (SetProfileOrigin). */
std::map<std::string, std::string> &origins()
{
    static std::map<std::string, std::string> table;
    return table;
}

const char *const kForeignLink = "It is a link that belongs to another user";
const char *const kNotAFile = "It is not an ordinary file";
/* The game's own file is under a kilobyte: one of more than a mebibyte was not
   written by it, and reading it at every use would cost the player seconds. */
constexpr size_t kMaxFileSize = PROFILE_MAX_SIZE;
const char *const kTooLarge = "It is larger than 1 MiB, far more than a settings file holds";
const char *const kWouldBeTooLarge = "It would grow larger than 1 MiB, far more than a settings file holds";

enum class ReadResult { Read, Missing, Failed };

/* The whole file, never through a link (resolve has followed the ones that
   may be followed), and only an ordinary file of at most kMaxFileSize bytes: a
   device, a pipe or a huge file under the settings file's name must not hang
   the reader or fill the memory. One read into one buffer of the file's size. */
ReadResult read_whole(const std::string &file, std::string &out, struct stat &st, std::string &why)
{
    out.clear();
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        why = errno == ELOOP ? kForeignLink : std::strerror(errno);
        return ReadResult::Failed;
    }
    if (::fstat(fd.get(), &st) != 0) {
        why = std::strerror(errno);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        why = kNotAFile;
        return ReadResult::Failed;
    }
    if (st.st_size < 0 || uint64_t(st.st_size) > kMaxFileSize) {
        why = kTooLarge;
        return ReadResult::Failed;
    }
    /* A byte more than the size: a file that grows while it is read is seen to. */
    out.resize(size_t(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (out.size() > kMaxFileSize) {
                out.clear();
                why = kTooLarge;
                return ReadResult::Failed;
            }
            out.resize(std::min(std::max<size_t>(out.size() * 2, 4096), kMaxFileSize + 1));
        }
        ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.clear();
            why = std::strerror(errno);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    out.resize(have);
    return ReadResult::Read;
}

/* The text a reader or a writer of the settings name starts from: the file's,
   or, while it is missing, its origin's; empty when neither exists. */
ReadResult read_settings(const std::string &name, std::string &file, std::string &text, struct stat &st,
                         std::string &why)
{
    int err = 0;
    switch (resolve(name, file, err)) {
    case Resolved::File: break;
    case Resolved::ForeignLink: why = kForeignLink; return ReadResult::Failed;
    case Resolved::Failed: why = std::strerror(err); return ReadResult::Failed;
    }
    ReadResult read = read_whole(file, text, st, why);
    if (read != ReadResult::Missing) return read;
    auto origin = origins().find(name);
    if (origin != origins().end()) {
        std::string originFile, ignored;
        struct stat originStat {};
        if (resolve(origin->second, originFile, err) == Resolved::File &&
            read_whole(originFile, text, originStat, ignored) != ReadResult::Read)
            text.clear();
    }
    return ReadResult::Missing;
}

bool write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

mode_t current_umask()
{
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

/* A write beyond the process's file size limit raises SIGXFSZ, which would end
   the program; ignored, the write fails with EFBIG and is told like any other. */
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &saved_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction saved_ {};
};

/* Replaces file by text so that a crash at any moment leaves either the old
   file or the new one: a temporary file of a name no other writer can take
   (mkostemp, created anew, never through a link) in the same folder, with the
   old file's owner where the process may give it and its mode, written, flushed
   to the disk, renamed over the old one, and the folder flushed so the rename
   itself is on the disk. A failure removes the temporary file and leaves the
   old one untouched. */
bool replace_file(const std::string &file, const std::string &text, const struct stat *old)
{
    Fd folder(::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        note_failure_errno(errno);
        return false;
    }
    std::string temp = file + kTemporaryMark + "XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        note_failure_errno(errno);
        return false;
    }
    auto fail = [&](int err) {
        ::unlink(temp.c_str());
        note_failure_errno(err);
        return false;
    };
    mode_t mode = 0666 & ~current_umask();
    if (old != nullptr) {
        /* Root replacing a user's file keeps it the user's; anyone else can give
           at most a group they belong to, and otherwise makes the file their own. */
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd.get(), old->st_uid, old->st_gid) != 0)
            (void)::fchown(fd.get(), uid_t(-1), old->st_gid);
        mode = old->st_mode & 07777;
    }
    if (::fchmod(fd.get(), mode) != 0) return fail(errno);
    {
        FileSizeSignalIgnored quiet;
        if (!write_all(fd.get(), text)) return fail(errno);
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (::close(fd.release()) != 0) return fail(errno);
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail(errno);
    /* The new file is in place whatever this answers: only its staying there
       over a power cut depends on it. */
    (void)::fsync(folder.get());
    return true;
}

/* Holds the settings file's lock for one write. */
class WriteLock {
public:
    explicit WriteLock(const char *fileName) : fileName_(fileName), held_(LockProfile(fileName)) {}
    ~WriteLock()
    {
        if (held_) UnlockProfile(fileName_);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool held() const { return held_ != FALSE; }

private:
    const char *fileName_;
    BOOL held_;
};

bool write_keys_locked(const char *section, const char *const *keys, const char *const *values, int count,
                       const char *fileName, std::string &written);

/* The writer of WritePrivateProfileString and WritePrivateProfileKeys: every
   key in one replacement of the file, under the lock. A file that exists but
   cannot be read or written is never replaced by one that lost its other lines. */
bool write_keys(const char *section, const char *const *keys, const char *const *values, int count,
                const char *fileName)
{
    if (section == nullptr || keys == nullptr || values == nullptr || count <= 0 || fileName == nullptr ||
        fileName[0] == '\0') {
        note_failure_errno(EINVAL);
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (keys[i] == nullptr || values[i] == nullptr || !writable(section, keys[i], values[i])) {
            note_failure_errno(EINVAL);
            return false;
        }

    WriteLock lock(fileName);
    if (!lock.held()) return false;
    if (recording::playing()) {
        /* A replay's settings are in memory, never on the disk. */
        std::string text, why;
        bool ok = false;
        recording::SettingsRead how = recording::SettingsRead::Missing;
        recording::settings_read(text, how, why);
        for (int i = 0; i < count; ++i) text = set_value(text, section, keys[i], values[i]);
        recording::settings_write(text, ok, why);
        if (!ok) note_failure(why);
        return ok;
    }
    std::string written;
    bool ok = write_keys_locked(section, keys, values, count, fileName, written);
    if (recording::recording()) recording::settings_written(written, ok, g_lastFailure);
    return ok;
}

/* write_keys under its lock, on the disk; written: the file's text after it. */
bool write_keys_locked(const char *section, const char *const *keys, const char *const *values, int count,
                       const char *fileName, std::string &written)
{
    std::string file, text, why;
    struct stat st {};
    ReadResult read = read_settings(fileName, file, text, st, why);
    if (read == ReadResult::Failed) {
        note_failure(why);
        return false;
    }
    const bool exists = read == ReadResult::Read;
    if (exists && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        note_failure_errno(errno);
        return false;
    }
    std::string updated = text;
    for (int i = 0; i < count; ++i) updated = set_value(updated, section, keys[i], values[i]);
    written = updated;
    if (exists && updated == text) return true;
    if (updated.size() > kMaxFileSize) {
        note_failure(kWouldBeTooLarge);
        return false;
    }
    return replace_file(file, updated, exists ? &st : nullptr);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition: shared with the lock                        */
/* ------------------------------------------------------------------------ */

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Resolved resolve(const std::string &name, std::string &file, int &err)
{
    std::string path = name;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            /* Not there (yet): a write creates it here. */
            if (errno == ENOENT) {
                file = path;
                return Resolved::File;
            }
            err = errno;
            return Resolved::Failed;
        }
        if (!S_ISLNK(st.st_mode)) {
            file = path;
            return Resolved::File;
        }
        if (st.st_uid != ::geteuid()) return Resolved::ForeignLink;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            err = errno;
            return Resolved::Failed;
        }
        if (n == 0 || size_t(n) >= target.size()) {
            err = ENAMETOOLONG;
            return Resolved::Failed;
        }
        target.resize(size_t(n));
        path = target.front() == '/' ? target : folder_of(path) + "/" + target;
    }
    err = ELOOP;
    return Resolved::Failed;
}

void remove_stale_temporaries(const std::string &file)
{
    const std::string folder = folder_of(file), base = base_of(file);
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string mark = base + kTemporaryMark;
    const std::string oldMark = base + ".tmp."; /* earlier versions: base.tmp.<pid>.<serial> */
    std::vector<std::string> stale;
    while (const struct dirent *entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() == mark.size() + 6 && name.substr(0, mark.size()) == mark) {
            stale.emplace_back(name);
        } else if (name == base + ".lock") {
            stale.emplace_back(name);
        } else if (name.size() > oldMark.size() && name.substr(0, oldMark.size()) == oldMark) {
            /* Those carry their writer's process id: kept while it runs. */
            long pid = std::strtol(entry->d_name + oldMark.size(), nullptr, 10);
            if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) stale.emplace_back(name);
        }
    }
    const int fd = ::dirfd(dir);
    for (const std::string &name : stale) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
}

void note_failure(const std::string &reason) { g_lastFailure = reason; }
void note_failure_errno(int err) { g_lastFailure = std::strerror(err); }

} // namespace plat::profile

/* ------------------------------------------------------------------------ */
/* Module Functions Definition: the platform's face                         */
/* ------------------------------------------------------------------------ */

namespace {

/* The settings file's text for a reader of the program: from the disk (the
   recorder told what was found), or a replay's from memory. False when it could
   not be read (why). */
bool program_read(LPCSTR fileName, std::string &text, std::string &why)
{
    using plat::recording::SettingsRead;
    SettingsRead how = SettingsRead::Missing;
    if (!plat::recording::settings_read(text, how, why)) {
        std::string file;
        struct stat st {};
        auto read = plat::profile::read_settings(fileName, file, text, st, why);
        how = read == plat::profile::ReadResult::Read      ? SettingsRead::Read
              : read == plat::profile::ReadResult::Missing ? SettingsRead::Missing
                                                           : SettingsRead::Failed;
        if (how == SettingsRead::Failed) text.clear();
        plat::recording::settings_seen(text, how, why);
    }
    return how != SettingsRead::Failed;
}

/* value into buffer as GetPrivateProfileString gives it: up to its first NUL
   byte and at most size - 1 bytes, with a terminator. */
int copy_value(const std::string &value, LPSTR buffer, int size)
{
    size_t length = ::strnlen(value.c_str(), value.size());
    size_t n = length < size_t(size - 1) ? length : size_t(size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return int(n);
}

} // namespace

/* The enumerating forms (a null section or key) are not provided: they answer
   with the default like a missing key. */
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size, LPCSTR fileName)
{
    if (buffer == nullptr || size <= 0) return 0;
    std::string value = defaultValue != nullptr ? defaultValue : "";
    std::string text, why;
    if (section != nullptr && key != nullptr && fileName != nullptr && program_read(fileName, text, why)) {
        if (auto found = plat::profile::find_value(text, section, key)) value = std::move(*found);
    }
    return copy_value(value, buffer, size);
}

BOOL GetPrivateProfileKeys(LPCSTR section, const LPCSTR *keys, const LPCSTR *defaults, const LPSTR *buffers,
                           const int *sizes, int count, LPCSTR fileName)
{
    if (keys == nullptr || defaults == nullptr || buffers == nullptr || sizes == nullptr || count <= 0) return FALSE;
    std::string text, why;
    const bool read = section != nullptr && fileName != nullptr && program_read(fileName, text, why);
    if (!read) plat::profile::note_failure(why.empty() ? std::strerror(EINVAL) : why);
    for (int i = 0; i < count; ++i) {
        if (buffers[i] == nullptr || sizes[i] <= 0) continue;
        std::string value = defaults[i] != nullptr ? defaults[i] : "";
        if (read && keys[i] != nullptr)
            if (auto found = plat::profile::find_value(text, section, keys[i])) value = std::move(*found);
        copy_value(value, buffers[i], sizes[i]);
    }
    return read ? TRUE : FALSE;
}

/* Deleting forms (a null key or value) are not provided: they write nothing and
   answer FALSE. So is a value that would break the line structure (a line
   break). */
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    return plat::profile::write_keys(section, &key, &value, 1, fileName) ? TRUE : FALSE;
}

BOOL WritePrivateProfileKeys(LPCSTR section, const LPCSTR *keys, const LPCSTR *values, int count, LPCSTR fileName)
{
    return plat::profile::write_keys(section, keys, values, count, fileName) ? TRUE : FALSE;
}

int GetProfileErrorText(LPSTR buffer, int size)
{
    const std::string &text = plat::profile::g_lastFailure;
    if (buffer != nullptr && size > 0) {
        size_t n = text.size() < size_t(size) ? text.size() : size_t(size) - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return int(text.size());
}

void SetProfileOrigin(LPCSTR fileName, LPCSTR origin)
{
    if (fileName == nullptr) return;
    if (origin == nullptr) plat::profile::origins().erase(fileName);
    else
        plat::profile::origins()[fileName] = origin;
}

/*
 * DESCRIPTION: Files through an open-file record: OpenFile, _lread, _llseek,
 * _lclose, and the one-file directory search dos_findfirst. The About box's
 * picture control reads its bitmap files with them. A file handle is the
 * descriptor itself, kept in a table so a handle that is not open is refused
 * and every file still open is closed at exit.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/api.h"

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

namespace {

class OpenFiles {
public:
    ~OpenFiles()
    {
        for (int fd : fds_) ::close(fd);
    }
    void add(int fd) { fds_.insert(fds_.end(), fd); }
    bool has(int fd) const { return std::find(fds_.begin(), fds_.end(), fd) != fds_.end(); }
    void remove(int fd) { fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end()); }

private:
    std::vector<int> fds_;
};

OpenFiles &open_files()
{
    static OpenFiles table;
    return table;
}

/* The DOS error codes the open-file record reports. */
WORD dos_error(int err)
{
    switch (err) {
    case ENOENT: return 2; /* file not found */
    case ENOTDIR:
    case ENAMETOOLONG: return 3; /* path not found */
    case EMFILE:
    case ENFILE: return 4; /* too many open files */
    default: return 5;     /* access denied */
    }
}

std::string absolute(const std::string &path)
{
    if (!path.empty() && path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    std::string dir(cwd);
    if (dir.back() != '/') dir += '/';
    return dir + path;
}

HFILE fail(OFSTRUCT *record, int err)
{
    record->nErrCode = dos_error(err);
    return HFILE_ERROR;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

/* The modes provided: OF_READ, OF_WRITE, OF_READWRITE, with OF_EXIST (open,
   fill the record, close again; the answer is then 1) and OF_REOPEN (open the
   path the record holds). Only ordinary files open: a pipe or a device under the
   name would make a reader wait for ever. */
HFILE OpenFile(LPCSTR fileName, OFSTRUCT *record, UINT mode)
{
    if (record == nullptr) return HFILE_ERROR;
    /* Copied first: with OF_REOPEN the record's own path is rewritten below. */
    std::string path;
    if (mode & OF_REOPEN) path.assign(record->szPathName, strnlen(record->szPathName, sizeof record->szPathName));
    else if (fileName != nullptr)
        path = fileName;
    record->cBytes = BYTE(std::min<size_t>(sizeof(OFSTRUCT), 255));
    record->fFixedDisk = 1;
    record->nErrCode = 0;
    if (path.empty()) return fail(record, ENOENT);

    int access = O_RDONLY;
    switch (mode & 3) {
    case OF_READ: access = O_RDONLY; break;
    case OF_WRITE: access = O_WRONLY; break;
    case OF_READWRITE: access = O_RDWR; break;
    default: return fail(record, EINVAL);
    }
    std::string full = absolute(path);
    if (full.size() >= sizeof record->szPathName) return fail(record, ENAMETOOLONG);

    int fd = ::open(full.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(record, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(record, EACCES);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::memcpy(record->szPathName, full.c_str(), full.size() + 1);

    if (mode & OF_EXIST) {
        ::close(fd);
        return 1;
    }
    open_files().add(fd);
    return fd;
}

UINT _lread(HFILE file, void *buffer, UINT count)
{
    if (!open_files().has(file) || (buffer == nullptr && count > 0)) return UINT(HFILE_ERROR);
    /* A short read from an ordinary file only means its end; keep reading until
       then so the caller gets what it asked for. */
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::read(file, static_cast<char *>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return UINT(HFILE_ERROR);
        if (n == 0) break;
        done += UINT(n);
    }
    return done;
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    if (!open_files().has(file)) return HFILE_ERROR;
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return HFILE_ERROR;
    }
    off_t pos = ::lseek(file, off_t(offset), whence);
    if (pos < 0 || pos > off_t(INT32_MAX)) return HFILE_ERROR;
    return LONG(pos);
}

HFILE _lclose(HFILE file)
{
    if (!open_files().has(file)) return HFILE_ERROR;
    open_files().remove(file);
    return ::close(file) == 0 ? 0 : HFILE_ERROR;
}

/* No wildcards: path names the one file. Sizes beyond 32 bits read as the
   largest 32-bit size, never as a small one. */
unsigned dos_findfirst(LPCSTR path, unsigned attributes, struct find_t *found)
{
    (void)attributes; /* only ordinary files are ever found */
    if (path == nullptr || found == nullptr) return 2;
    struct stat st {};
    if (::stat(path, &st) != 0) return errno == ENOENT ? 2 : 3;
    if (!S_ISREG(st.st_mode)) return 2;
    found->size = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : DWORD(st.st_size);
    const char *slash = std::strrchr(path, '/');
    const char *name = slash != nullptr ? slash + 1 : path;
    size_t n = std::min(std::strlen(name), sizeof found->name - 1);
    std::memcpy(found->name, name, n);
    found->name[n] = '\0';
    return 0;
}

/*
 * DESCRIPTION: Small helpers of the settings-file and records tests: a scratch
 * directory removed afterwards, whole-file reads and writes, running a check in
 * a child process (as an unprivileged user where wanted: root ignores file
 * permissions), another process holding the settings lock, and a small full
 * file system.
 */
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace profiletest {

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gemlift-records-XXXXXX").string();
        char *made = ::mkdtemp(pattern.data());
        path_ = made != nullptr ? std::string(made) : std::string();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::string &path)
{
    /* In one piece: a character at a time takes seconds for the tests' files of
       tens of megabytes in a build without optimisation. */
    std::ostringstream text;
    std::ifstream in(path, std::ios::binary);
    text << in.rdbuf();
    return std::move(text).str();
}

/* What is at path, without following a link or reading anything but an
   ordinary file: its text, or what kind of thing it is. */
inline std::string state_of(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "(missing)";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        return "(link to " + std::string(target, size_t(n > 0 ? n : 0)) + ")";
    }
    if (S_ISDIR(st.st_mode)) return "(folder)";
    if (!S_ISREG(st.st_mode)) return "(special file)";
    return read_file(path);
}

inline bool exists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

/* Runs check in a child process as the user "nobody" when we are root, as
   ourselves otherwise; the child's exit status is check's result (0 = passed). */
inline int run_unprivileged(const std::function<int()> &check)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        }
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

/* The user "nobody", whom the tests use as the other user. */
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

/* Runs check in a child process (as "nobody" when unprivileged and we are root)
   and gives back what it reported: empty when it passed. A child that dies or
   runs longer than 30 seconds is reported as such. */
inline std::string in_child(const std::function<std::string()> &check, bool unprivileged = false)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string report;
        if (unprivileged && ::geteuid() == 0 && (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
            report = "could not become nobody";
        else
            report = check();
        if (!report.empty()) (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(report.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ::close(pipeFds[0]);
        return "the child did not finish within 30 s";
    }
    std::string report;
    char chunk[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) report.append(chunk, size_t(n));
    ::close(pipeFds[0]);
    if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status)) + " " + report;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && report.empty()) return "the child failed";
    return report;
}

/* The names in a folder, sorted. */
inline std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto &entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (auto &n : names) out += (out.empty() ? "" : " ") + n;
    return out.empty() ? "(nothing)" : out;
}

/* Another process holding the lock of a settings folder, as a copy of the
   game of another user would, until this goes out of scope. */
class LockHolder {
public:
    explicit LockHolder(const std::string &folder)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char ok = 'n';
        held_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

/* A full file system at a folder: a small tmpfs filled to the last byte, where
   the test may mount one. Else the process's file size limit stands in for it
   (a write beyond it fails as a write to a full disk does). Only in a child
   process (in_child): the mount is made in a mount namespace of the child's own,
   so it goes with the child whatever happens. */
class FullDisk {
public:
    explicit FullDisk(const std::string &folder, const std::string &keep = "", const std::string &keepText = "")
        : folder_(folder)
    {
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("gemlift-full", folder.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
        if (!keep.empty()) {
            std::ofstream(folder + "/" + keep, std::ios::binary) << keepText;
        }
        if (mounted_) {
            int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            std::string block(4096, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {}
            while (::write(fd, block.data(), 1) > 0) {}
            ::close(fd);
        } else {
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            struct rlimit small = saved_;
            small.rlim_cur = 8;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    ~FullDisk()
    {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        else
            ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
    /* What a write there fails with. */
    const char *reason() const { return mounted_ ? "No space left on device" : "File too large"; }
    /* The folder's names that are not the filler. */
    std::vector<std::string> names() const
    {
        auto all = names_in(folder_);
        all.erase(std::remove(all.begin(), all.end(), std::string("filler")), all.end());
        return all;
    }

private:
    std::string folder_;
    bool mounted_ = false;
    struct rlimit saved_ {};
};

} // namespace profiletest

/*
 * DESCRIPTION: The verifier's child processes. Each gets a folder of its own
 * (mode 0700) holding the recording, standard output and error on pipes, no
 * other open file, limits on CPU time, address space, open files, file size
 * and core files, and where the kernel has Landlock, no right to write, make
 * or remove anything outside that folder. The parent reads the pipes until
 * they close or the wall-time bound passes (then kills the child), so it
 * sleeps in poll meanwhile.
 */
#include "hall/verifier.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace hall {

namespace {

constexpr size_t kOutputBound = 64 * 1024;
constexpr const char *kFileName = "game.rec";
/* The child's exit status when it could not start the verifier. */
constexpr int kCannotStart = 127;

/* A temporary folder, removed with what is in it when it goes. */
class PrivateFolder {
public:
    PrivateFolder()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/gemlift-hall.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

/* A Landlock ruleset that denies writing, making and removing files anywhere
   but beneath FOLDER; -1 where the kernel has no Landlock. */
int landlock_ruleset(const std::string &folder)
{
    const __u64 writes = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                         LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                         LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                         LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    struct landlock_ruleset_attr attr {};
    attr.handled_access_fs = writes;
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return -1;
    Fd beneath(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct landlock_path_beneath_attr rule {};
    rule.allowed_access = writes;
    rule.parent_fd = beneath.get();
    if (beneath.get() < 0 || syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
        ::close(ruleset);
        return -1;
    }
    return ruleset;
}

void limit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit r {};
    r.rlim_cur = soft;
    r.rlim_max = hard;
    setrlimit(resource, &r);
}

/* What the verifier's process is given, all made before it starts. */
struct Child {
    const char *program, *folder;
    char *const *argv, *const *envp;
    int in, out, err, ruleset;
    rlim_t cpu, memory;
};

/* The child, in the hall's memory until execve: its own process group,
   signals as a new program has them, its three files, its folder, its bounds,
   no right to write outside its folder, no other open file; then the
   verifier. Only system calls, so that nothing of the hall's changes. */
[[noreturn]] void become_verifier(const Child &c)
{
    ::setpgid(0, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(c.in, 0) < 0 || ::dup2(c.out, 1) < 0 || ::dup2(c.err, 2) < 0) ::_exit(kCannotStart);
    if (::chdir(c.folder) != 0) ::_exit(kCannotStart);
    limit(RLIMIT_CPU, c.cpu, c.cpu + 1);
    if (c.memory > 0) limit(RLIMIT_AS, c.memory, c.memory);
    limit(RLIMIT_NOFILE, 32, 32);
    limit(RLIMIT_FSIZE, 1 << 20, 1 << 20);
    limit(RLIMIT_CORE, 0, 0);
    if (c.ruleset >= 0) {
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        if (syscall(SYS_landlock_restrict_self, c.ruleset, 0) != 0) ::_exit(kCannotStart);
    }
    ::close_range(3, ~0U, 0);
    ::execve(c.program, c.argv, c.envp);
    ::_exit(kCannotStart);
}

/* The verifier's process started: its pid, or -1. A function of its own, so
   that no variable of the caller lives across the vfork. */
[[gnu::noinline]] pid_t start_verifier(const Child &c)
{
    const pid_t pid = ::vfork();
    if (pid == 0) become_verifier(c);
    return pid;
}

/* Reads both pipes until they close or the deadline passes; false then. */
bool read_until_closed(int out, int err, std::string &outText, std::string &errText,
                       std::chrono::steady_clock::time_point deadline)
{
    struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string *texts[2] = {&outText, &errText};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const int n = ::poll(fds, 2, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            if (texts[i]->size() < kOutputBound)
                texts[i]->append(buffer, std::min(size_t(got), kOutputBound - texts[i]->size()));
        }
    }
    return true;
}

} // namespace

Verifier::Verifier(std::string program, VerifierLimits limits) : program_(std::move(program)), limits_(limits)
{
    if (limits_.workers < 1) limits_.workers = 1;
}

Verdict Verifier::verify(const std::string &recording)
{
    {
        std::unique_lock lock(mutex_);
        if (queued_ >= limits_.workers * (1 + limits_.waiting)) {
            Verdict busy;
            busy.kind = Verdict::Kind::Busy;
            busy.error = "the hall is verifying as many recordings as it takes: send it again later";
            return busy;
        }
        ++queued_;
        freed_.wait(lock, [&] { return busy_ < limits_.workers; });
        ++busy_;
    }
    Verdict v;
    try {
        v = run(recording);
    } catch (...) {
        v.kind = Verdict::Kind::Failed;
        v.error = "the verifier could not be run";
    }
    {
        std::lock_guard lock(mutex_);
        --busy_;
        --queued_;
    }
    freed_.notify_one();
    return v;
}

Verdict Verifier::run(const std::string &recording)
{
    Verdict failed;
    failed.kind = Verdict::Kind::Failed;
    PrivateFolder folder;
    if (folder.path().empty()) {
        failed.error = std::string("no temporary folder: ") + std::strerror(errno);
        return failed;
    }
    const std::string file = folder.path() + "/" + kFileName;
    {
        Fd f(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (f.get() < 0 || !write_all(f.get(), recording)) {
            failed.error = std::string("the recording cannot be written: ") + std::strerror(errno);
            return failed;
        }
    }
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return failed;
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return failed;
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);
    Fd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd ruleset(landlock_ruleset(folder.path()));

    /* Everything the child needs is made before it starts: it shares the
       hall's memory until it runs the verifier, so it makes only system
       calls, changing nothing of the hall's. */
    std::vector<std::string> args = {program_, "--verify", kFileName};
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + folder.path(),
                                    "TMPDIR=" + folder.path()};
    for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    Child child;
    child.program = program_.c_str();
    child.folder = folder.path().c_str();
    child.argv = argv.data();
    child.envp = envp.data();
    child.in = nothing.get();
    child.out = outWrite.get();
    child.err = errWrite.get();
    child.ruleset = ruleset.get();
    child.cpu = rlim_t(limits_.cpuSeconds);
    child.memory = rlim_t(limits_.memoryMiB) * 1024 * 1024;

    /* vfork, not fork: a fork of the hall marks every page of its memory
       copy-on-write, and the threads receiving recordings then fault on
       each page they write, on every core, at every verification. */
    const pid_t pid = start_verifier(child);
    if (pid < 0) {
        failed.error = std::string("vfork: ") + std::strerror(errno);
        return failed;
    }
    outWrite.reset();
    errWrite.reset();
    std::string out, err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * limits_.cpuSeconds + 1);
    const bool closed = read_until_closed(outRead.get(), errRead.get(), out, err, deadline);
    if (!closed) ::kill(-pid, SIGKILL), ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}

    const bool timedOut =
        !closed || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL));
    Verdict v;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        v.kind = Verdict::Kind::Verified;
        v.json = out;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        v = refusal_of(err, kFileName);
    } else if (timedOut) {
        v.kind = Verdict::Kind::Refused;
        v.error =
            "the recording takes longer to verify than the hall allows (" + std::to_string(limits_.cpuSeconds) + " s)";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotStart) {
        v.kind = Verdict::Kind::Failed;
        v.error = "the verifier cannot be started";
    } else if (WIFSIGNALED(status)) {
        /* A recording that makes the verifier run out of memory ends it. */
        v.kind = Verdict::Kind::Refused;
        v.error = "the verifier stopped on signal " + std::to_string(WTERMSIG(status));
    } else {
        v.kind = Verdict::Kind::Failed;
        v.error = "the verifier ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return v;
}

Verdict refusal_of(const std::string &err, const std::string &file)
{
    Verdict v;
    v.kind = Verdict::Kind::Refused;
    /* The last message of the verifier's own. */
    static const std::string tool = "gemlift-replay: ";
    std::string message;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string l = err.substr(start, end - start);
        if (l.rfind(tool, 0) == 0) message = l.substr(tool.size());
        start = end + 1;
    }
    if (message.rfind(file + ": ", 0) == 0) message = message.substr(file.size() + 2);
    if (message.rfind("line ", 0) == 0) {
        size_t digits = 5;
        long line = 0;
        while (digits < message.size() && message[digits] >= '0' && message[digits] <= '9' && line < 1000000000L)
            line = line * 10 + (message[digits++] - '0');
        if (digits > 5 && message.compare(digits, 2, ": ") == 0) {
            v.line = line;
            message = message.substr(digits + 2);
        }
    }
    v.error = message.empty() ? "the recording was refused" : message;
    return v;
}

} // namespace hall

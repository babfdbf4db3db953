/*
 * DESCRIPTION: The hall's server and a PostgreSQL of its own as child
 * processes (hall_processes.h).
 */
#include "support/hall_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// Starts and stops the child processes that the hall's tests talk to, waiting for each to be ready
// before the caller goes on. run_in spawns one command and waits for its end, and the PostgreSQL
// tools go through it. HallProcess instead keeps its child running and learns the port from the
// first line the child prints. PostgresServer makes a cluster in its own Folder, starts it, then
// adds a database, in that order. Their destructors stop what still runs.
extern char **environ;

namespace testhall {

namespace fs = std::filesystem;

std::string read_text(const std::string &path)
{
    std::ifstream f(path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

int free_port()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port stays 0: bind then lets the kernel choose a free one, and getsockname
    // reads back which.
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    const bool found = s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr *>(&a), &size) == 0;
    if (s >= 0) close(s);
    if (!found) throw std::runtime_error("no free port");
    return ntohs(a.sin_port);
}

int run_in(const std::string &folder, std::vector<std::string> args, const std::string &log)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Opened before the change of folder below, since the actions run in order: a relative log
    // path is taken from the caller's folder. Standard error then duplicates this descriptor, so
    // both streams append to one file.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 127;
    int raw = 0;
    waitpid(pid, &raw, 0);
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

Folder::Folder()
{
    std::string pattern = (fs::temp_directory_path() / "gemlift-hall-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Folder::~Folder()
{
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void Folder::write(const std::string &name, const std::string &content) const
{
    // The temporary stream closes at the end of the statement, so a program started next reads the
    // whole content.
    std::ofstream(path_ + "/" + name, std::ios::binary) << content;
}

HallProcess::HallProcess(const std::string &program, const std::string &folder, std::vector<std::string> extra,
                         std::vector<std::string> environment)
    : log_(folder + "/hall.log")
{
    std::vector<std::string> args = {program, "--listen", "127.0.0.1:0", "--db", "sqlite:" + folder + "/hall.db"};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, out[1]);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char *> envp; /* the first of a name is the one read */
    for (std::string &e : environment) envp.push_back(e.data());
    for (char **e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its copy of the write end: otherwise a child that dies early would
    // leave the read below without an end of file, waiting out the poll.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
    /* "gemlift-hall: listening on http://127.0.0.1:PORT/" */
    std::string line;
    struct pollfd p = {out[0], POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1 && read(out[0], &c, 1) == 1) line += c;
    close(out[0]);
    const size_t colon = line.rfind(':');
    if (line.rfind("gemlift-hall: listening on http://127.0.0.1:", 0) != 0 || colon == std::string::npos) {
        // A constructor that throws gets no destructor call, so the child is ended and reaped
        // here.
        kill9();
        throw std::runtime_error("gemlift-hall did not say where it listens: " + line + log());
    }
    // From "...127.0.0.1:40123/" the last colon leaves "40123/", and stoi stops at the slash:
    // 40123.
    port_ = std::stoi(line.substr(colon + 1));
}

HallProcess::~HallProcess()
{
    if (pid_ > 0) stop();
}

// Needs a running child: once stopped, pid_ is -1, and kill would take that as every process the
// caller may signal. The destructor checks for this first.
int HallProcess::stop()
{
    ::kill(pid_, SIGTERM);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

void HallProcess::kill9()
{
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

const std::string kPostgresBin = "/usr/lib/postgresql/15/bin/";

bool postgres_installed()
{
    for (const char *program : {"initdb", "pg_ctl", "createdb"})
        if (access((kPostgresBin + program).c_str(), X_OK) != 0) return false;
    return true;
}

PostgresServer::PostgresServer() : port_(free_port())
{
    std::random_device random;
    char text[33];
    // Four 32-bit numbers of 8 hex digits each make 32 characters, and the 33rd byte holds the
    // terminating null.
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
    password_ = text;
    const std::string pwfile = folder_.path() + "/password";
    folder_.write("password", password_ + "\n");
    if (geteuid() == 0) {
        const struct passwd *nobody = getpwnam("nobody");
        if (!nobody) throw std::runtime_error("no user nobody to run PostgreSQL as");
        as_ = {"runuser", "-u", "nobody", "--"};
        // mkdtemp opens the folder to its owner alone, so nobody must own it before initdb can
        // create the cluster there, and must own the password file to read it.
        if (chown(folder_.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            chown(pwfile.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot give the folder to nobody");
    }
    if (server({kPostgresBin + "initdb", "-D", data(), "-U", "gemlift", "--pwfile=" + pwfile, "--auth-local=trust",
                "--auth-host=scram-sha-256", "--no-locale", "-E", "UTF8", "--no-sync", "--no-instructions"}) != 0)
        throw std::runtime_error("initdb failed:\n" + log());
    std::remove(pwfile.c_str());
    start();
    try {
        make_database("hall");
    } catch (...) {
        // The destructor does not run when the constructor throws, so the server is stopped here,
        // before folder_ is destroyed and its files go.
        stop();
        throw;
    }
}

// Runs as the caller, without the as_ prefix: a host that begins with a slash names the socket's
// folder, where initdb set trust for any local user.
void PostgresServer::make_database(const std::string &name) const
{
    if (run_in(folder_.path(),
               {kPostgresBin + "createdb", "-h", folder_.path(), "-p", std::to_string(port_), "-U", "gemlift", name},
               tool_log()) != 0)
        throw std::runtime_error("createdb " + name + " failed:\n" + log());
}

PostgresServer::~PostgresServer()
{
    if (running_ && !stop()) std::fprintf(stderr, "pg_ctl stop failed:\n%s", log().c_str());
}

void PostgresServer::start()
{
    // -w returns once the server is ready, or fails after 60 seconds; the string after -o is
    // handed to the server itself. Port and data folder stay the same, so a start after stop()
    // brings back the same cluster at the same address.
    if (server({kPostgresBin + "pg_ctl", "-D", data(), "-l", folder_.path() + "/server.log", "-w", "-t", "60", "-o",
                "-k " + folder_.path() + " -p " + std::to_string(port_) + " -c listen_addresses=127.0.0.1", "start"}) !=
        0)
        throw std::runtime_error("pg_ctl start failed:\n" + log());
    running_ = true;
}

bool PostgresServer::stop()
{
    // Immediate mode skips the shutdown checkpoint, so the next start recovers from the
    // write-ahead log.
    const bool stopped = server({kPostgresBin + "pg_ctl", "-D", data(), "-m", "immediate", "-w", "stop"}) == 0;
    // Cleared even when pg_ctl failed, so the destructor does not try a second time.
    running_ = false;
    return stopped;
}

std::string PostgresServer::address(const std::string &password, const std::string &database) const
{
    return "postgresql://gemlift" + (password.empty() ? "" : ":" + password) + "@127.0.0.1:" + std::to_string(port_) +
           "/" + database;
}

std::string PostgresServer::log() const { return read_text(tool_log()) + read_text(folder_.path() + "/server.log"); }

int PostgresServer::server(std::vector<std::string> args) const
{
    // as_ is empty for an ordinary user; for root the command becomes "runuser -u nobody --
    // .../pg_ctl ...".
    std::vector<std::string> all = as_;
    all.insert(all.end(), args.begin(), args.end());
    return run_in(folder_.path(), all, tool_log());
}

} // namespace testhall

/*
 * DESCRIPTION: The hall of fame's server and a PostgreSQL of its own as child
 * processes, for the hall's tests and benchmarks: gemlift-hall on a free port
 * of the loopback, its log in a file; a PostgreSQL 15 cluster made by initdb
 * in a temporary folder and run by pg_ctl as an unprivileged user.
 */
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testhall {

/* The whole of a file; empty when it cannot be read. */
std::string read_text(const std::string &path);

/* A port of the loopback that was free a moment ago. */
int free_port();

/* Runs ARGS (ARGS[0] looked up in PATH) in FOLDER with standard input from
   /dev/null and their output added to LOG; the exit status (128 + the signal
   of one killed, 127 when it could not start). */
int run_in(const std::string &folder, std::vector<std::string> args, const std::string &log);

/* A temporary folder of its own, removed with all it holds when it goes. */
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    const std::string &path() const { return path_; }
    void write(const std::string &name, const std::string &content) const;

private:
    std::string path_;
};

/* PROGRAM (a gemlift-hall) as a child process listening on a free port of the
   loopback, keeping its games in FOLDER/hall.db unless EXTRA names another
   --db (a later option is the one taken); its log (standard error) in
   FOLDER/hall.log. ENVIRONMENT, NAME=VALUE, comes before the caller's own.
   Throws when it does not say where it listens within 20 s. */
class HallProcess {
public:
    HallProcess(const std::string &program, const std::string &folder, std::vector<std::string> extra = {},
                std::vector<std::string> environment = {});
    /* Stopped with SIGTERM where still running. */
    ~HallProcess();
    HallProcess(const HallProcess &) = delete;
    HallProcess &operator=(const HallProcess &) = delete;

    /* SIGTERM; the exit status. */
    int stop();
    void kill9();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    std::string log() const { return read_text(log_); }

private:
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

/* Where Debian's postgresql-15 keeps its programs; whether they are there. */
extern const std::string kPostgresBin;
bool postgres_installed();

/* A PostgreSQL server of the caller's own: a cluster made by initdb in a
   temporary folder and run by pg_ctl as an unprivileged user (nobody when the
   caller is root: PostgreSQL refuses to run as root), on a free port of the
   loopback and a Unix socket in its folder. Its superuser, gemlift, has a
   password made for it, asked over TCP; the database "hall" is made through
   the socket, where no password is asked. Stopped when it goes. Throws when
   it cannot be made or started, with the tools' and the server's log. */
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    void start();
    /* At once, as a crash would: every session cut off. False when pg_ctl
       failed (the log says why). */
    bool stop();

    /* Makes another database, empty, beside "hall". */
    void make_database(const std::string &name) const;
    std::string address(const std::string &password = "", const std::string &database = "hall") const;
    const std::string &password() const { return password_; }
    int port() const { return port_; }
    std::string log() const;

private:
    std::string data() const { return folder_.path() + "/data"; }
    std::string tool_log() const { return folder_.path() + "/tools.log"; }
    int server(std::vector<std::string> args) const;

    Folder folder_;
    int port_;
    std::string password_;
    std::vector<std::string> as_;
    bool running_ = false;
};

} // namespace testhall

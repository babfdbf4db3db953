/*
 * DESCRIPTION: Bounds on what one client can hold of the hall's HTTP server
 * (bounded_server.h).
 */
#include "hall/bounded_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace hall {

namespace {

/* The watch of the listening socket (one hall a process). */
std::atomic<ConnectionWatch *> theWatch{nullptr};

/* A socket's peer as the library names it: the numeric address and port. */
bool peer_of(int fd, std::string &address, int &port)
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0) return false;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr *>(&peer), size, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    address = host;
    port = std::atoi(service);
    return true;
}

void say(const std::string &line) { std::fprintf(stderr, "gemlift-hall: %s\n", line.c_str()); }

void wake(int fd)
{
    const uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
}

} // namespace

ConnectionWatch::ConnectionWatch(int listening, ConnectionBounds bounds)
    : listening_(listening), bounds_(bounds), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    watcher_ = std::thread([this] { watch(); });
    theWatch = this;
}

ConnectionWatch::~ConnectionWatch()
{
    theWatch = nullptr;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake(wake_);
    watcher_.join();
    for (auto &[peer, c] : connections_) ::close(c.fd);
    ::close(wake_);
}

void ConnectionWatch::accepted(int listening, int sock)
{
    ConnectionWatch *w = theWatch;
    if (w && w->listening_ == listening) w->take(sock);
}

void ConnectionWatch::take(int sock)
{
    Connection c;
    int port = 0;
    /* A duplicate of the socket: it stays open until the connection is
       forgotten, whatever number the library's own gets next. */
    c.fd = ::fcntl(sock, F_DUPFD_CLOEXEC, 0);
    if (c.fd < 0 || !peer_of(sock, c.address, port)) {
        if (c.fd >= 0) ::close(c.fd);
        return;
    }
    bool refused = false;
    {
        std::lock_guard lock(mutex_);
        int &held = perAddress_[c.address];
        refused = bounds_.perAddress > 0 && held >= bounds_.perAddress;
        if (!refused) {
            ++held;
            c.due = Clock::now() + std::chrono::seconds(bounds_.requestSeconds);
            connections_[{c.address, port}] = c;
        }
    }
    if (refused) {
        const std::string body = "{\"error\": \"too many connections from this address at once\"}";
        const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 5\r\n"
                                   "Content-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body;
        /* One small write that never waits; then the library reads the end
           of the connection and closes it. */
        (void)!::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(sock, SHUT_RDWR);
        ::close(c.fd);
        return;
    }
    wake(wake_);
}

void ConnectionWatch::arm(const httplib::Request &req, bool arriving)
{
    {
        std::lock_guard lock(mutex_);
        auto it = connections_.find({req.remote_addr, req.remote_port});
        if (it == connections_.end()) return;
        it->second.arriving = arriving;
        if (arriving) it->second.due = Clock::now() + std::chrono::seconds(bounds_.requestSeconds);
    }
    if (arriving) wake(wake_);
}

void ConnectionWatch::request_arrived(const httplib::Request &req) { arm(req, false); }

void ConnectionWatch::answer_sent(const httplib::Request &req) { arm(req, true); }

/* Sleeps until a connection ends, a request is due or a connection comes:
   forgets the connections that ended (their sockets shut down: the library
   shuts each down before it closes it) and shuts down those whose request
   has not arrived in time. */
void ConnectionWatch::watch()
{
    std::vector<pollfd> fds;
    std::vector<Peer> peers;
    for (;;) {
        int timeoutMs = -1;
        fds.assign(1, pollfd{wake_, POLLIN, 0});
        peers.clear();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            const Clock::time_point now = Clock::now();
            for (auto it = connections_.begin(); it != connections_.end(); ++it) {
                Connection &c = it->second;
                if (c.arriving && c.due <= now) {
                    say(c.address + ": a request took longer than " + std::to_string(bounds_.requestSeconds) +
                        " s to arrive; its connection is shut down");
                    ::shutdown(c.fd, SHUT_RDWR);
                    c.arriving = false;
                } else if (c.arriving) {
                    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(c.due - now).count();
                    if (timeoutMs < 0 || ms < timeoutMs) timeoutMs = int(ms);
                }
                /* Only its end is asked for: POLLHUP, which poll always tells. */
                fds.push_back(pollfd{c.fd, 0, 0});
                peers.push_back(it->first);
            }
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            (void)!::read(wake_, &count, sizeof count);
        }
        std::lock_guard lock(mutex_);
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
            auto it = connections_.find(peers[i - 1]);
            if (it == connections_.end()) continue;
            ::close(it->second.fd);
            if (--perAddress_[it->second.address] == 0) perAddress_.erase(it->second.address);
            connections_.erase(it);
        }
    }
}

} // namespace hall

/* The library's accept (and accept4, should a later one call that): the
   system's, then the connection to the bounds. */
extern "C" int accept4(int listening, sockaddr *address, socklen_t *size, int flags)
{
    const int sock = int(::syscall(SYS_accept4, listening, address, size, flags));
    if (sock >= 0) hall::ConnectionWatch::accepted(listening, sock);
    return sock;
}

extern "C" int accept(int listening, sockaddr *address, socklen_t *size)
{
    return accept4(listening, address, size, 0);
}

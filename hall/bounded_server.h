/*
 * DESCRIPTION: Bounds on what one client can hold of the hall's HTTP server.
 * cpp-httplib serves each connection on one of its threads and bounds only
 * the wait for each read, so a client sending a byte every few seconds would
 * keep a thread for good, and a few dozen such clients every thread. Here a
 * request must arrive whole, head and body, within a time bound (its
 * connection is shut down when it does not), and one address may hold only
 * so many connections at once (past that it is answered 503 and the
 * connection shut down). A hall behind a reverse proxy sees every client at
 * the proxy's address, so there the bound on connections is the proxy's.
 *
 * The library accepts connections itself and tells nobody: accept() and
 * accept4() are the hall's own (they make the system call), and hand each
 * connection of the listening socket to the bounds before the library
 * serves it.
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace hall {

struct ConnectionBounds {
    int perAddress = 16;     /* connections one address may hold at once; 0: no bound */
    int requestSeconds = 30; /* the time a request may take to arrive, head and body */
};

class ConnectionWatch {
public:
    /* Watches the connections accepted on LISTENING. */
    ConnectionWatch(int listening, ConnectionBounds bounds);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch &) = delete;
    ConnectionWatch &operator=(const ConnectionWatch &) = delete;

    /* The request of the connection from REQ's address and port has arrived
       whole: the time it now takes (a verification) is not bounded here. */
    void request_arrived(const httplib::Request &req);
    /* Its answer has been sent: the connection's next request is bounded. */
    void answer_sent(const httplib::Request &req);

    /* Called by accept() for every connection accepted in the process. */
    static void accepted(int listening, int sock);

private:
    using Clock = std::chrono::steady_clock;
    using Peer = std::pair<std::string, int>; /* address, port */
    struct Connection {
        int fd; /* a duplicate of the socket, ours to shut down and to see it end */
        std::string address;
        Clock::time_point due; /* when the request being read must have arrived */
        bool arriving = true;  /* a request is being read */
    };

    void take(int sock);
    void arm(const httplib::Request &req, bool arriving);
    void watch();

    const int listening_;
    const ConnectionBounds bounds_;
    int wake_; /* an eventfd: a connection came or a bound moved */
    std::mutex mutex_;
    std::map<Peer, Connection> connections_;
    std::map<std::string, int> perAddress_;
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace hall

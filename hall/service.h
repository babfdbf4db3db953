/*
 * DESCRIPTION: The hall's HTTP service: the interface of docs/hall.md on a
 * cpp-httplib server, over a store and a verifier. Called by main.cpp, which
 * binds it, runs it until a signal, and stops it.
 */
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hall/bounded_server.h"
#include "hall/options.h"
#include "hall/rate_limit.h"
#include "hall/store.h"
#include "hall/verifier.h"

namespace hall {

/* A recording may be a mebibyte; a longer body is answered 413. */
constexpr size_t kRecordingBound = 1 << 20;

class Service {
public:
    Service(const Options &options, Store &store, Verifier &verifier);
    /* Binds the listening address; false, with the reason, when it cannot. */
    bool bind(std::string &why);
    int port() const { return port_; }
    /* Serves until stop(). */
    bool run();
    void stop() { server_.stop(); }

private:
    struct Pending;

    void routes();
    std::string client_address(const httplib::Request &req) const;
    void post_game(const httplib::Request &req, httplib::Response &res);
    void get_games(const httplib::Request &req, httplib::Response &res);
    void get_replay(const httplib::Request &req, httplib::Response &res);
    void get_today(const httplib::Request &req, httplib::Response &res);
    void get_hall(const httplib::Request &req, httplib::Response &res);
    /* The verdict of a recording: one verification however many send it at once. */
    Verdict verdict_of(const std::string &sha256, const std::string &recording);

    Options options_;
    Store &store_;
    Verifier &verifier_;
    httplib::Server server_;
    std::unique_ptr<ConnectionWatch> watch_; /* from bind() */
    int port_ = 0;
    RateLimit sends_, requests_;
    std::mutex pendingMutex_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;
};

} // namespace hall

/*
 * DESCRIPTION: The hall's routes: POST /api/games takes a recording, verifies
 * it in a child process and stores it only when verified; GET /api/games,
 * /api/games/ID/replay, /api/today and /hall read the store. Requests are
 * bounded (body, time, per-address rate); the log names each request, its
 * answer and the client, never a recording.
 */
#include "hall/service.h"

#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "hall/page.h"
#include "hall/today.h"
#include "tools/replay/sha256.h"

namespace hall {

using nlohmann::json;

// One verification under way, shared by all the requests that sent the same bytes. The mutex
// guards ready and verdict; a shared_ptr holds it, so waiting requests can still read the verdict
// after the entry has left pending_.
struct Service::Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    Verdict verdict;
};

namespace {

const char *const kJson = "application/json; charset=utf-8";
// Indexed by a game's speed, 0 to 2; get_hall makes its captions from it.
const char *const kSpeeds[3] = {"Beginner", "Intermediate", "Expert"};

void answer(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    res.set_content(body.dump(), kJson);
}

// A 422 has a "line" member in every case, null when no line is known, so a client can tell that
// from a line number. Other statuses leave the member out, even when a line is passed.
void error(httplib::Response &res, int status, const std::string &why, std::optional<long> line = std::nullopt)
{
    json body = {{"error", why}};
    if (status == 422) body["line"] = line ? json(*line) : json(nullptr);
    answer(res, status, body);
}

// One game as the interface shows it, the same for a list and for the answer to a send. The rank
// is passed in because it depends on the table asked about, not on the game.
json entry(const Game &g, int64_t rank)
{
    json e = {{"id", g.id},
              {"rank", rank},
              {"name", g.name ? json(*g.name) : json(nullptr)},
              {"score", g.score},
              {"level", g.level},
              {"passage", g.passage},
              {"men", g.men},
              {"speed", g.speed},
              {"levelWait", g.levelWait},
              {"ended", g.ended},
              {"clock", g.clock},
              {"played", day_text(day_of_clock(g.clock))},
              {"gameMs", g.gameMs},
              {"version", g.version},
              {"sha256", g.sha256},
              {"replay", "/api/games/" + std::to_string(g.id) + "/replay"}};
    // "played" is written for any clock, while "day" is null when day_of_game finds none for it.
    // post_game uses the same test to decide on dayRank.
    const std::optional<Day> day = day_of_game(g.clock);
    e["day"] = day ? json(day_text(*day)) : json(nullptr);
    return e;
}

/* The game --verify's line tells; false when the line is not one. */
bool game_of(const std::string &line, Game &g, long &games)
{
    // at() throws on a missing member and get() on a wrong type, both as json::exception, so one
    // handler covers a line that is not JSON and one that lacks something. On false, g may be
    // partly filled and must not be used.
    try {
        const json v = json::parse(line);
        g.sha256 = v.at("sha256").get<std::string>();
        if (!v.at("name").is_null()) g.name = v.at("name").get<std::string>();
        g.score = v.at("score").get<int64_t>();
        g.level = v.at("level").get<int>();
        g.passage = v.at("passage").get<bool>();
        g.men = v.at("men").get<int>();
        g.speed = v.at("speed").get<int>();
        g.levelWait = v.at("levelWait").get<int>();
        g.clock = v.at("clock").get<int64_t>();
        g.gameMs = v.at("gameMs").get<int64_t>();
        g.ended = v.at("ended").get<std::string>();
        g.version = v.at("version").get<std::string>();
        games = v.at("games").get<long>();
        // A speed outside 0 to 2 is refused here, before it can reach the store or a table of
        // speeds.
        return g.speed >= 0 && g.speed <= 2;
    } catch (const json::exception &) {
        return false;
    }
}

/* A whole number from 0 to HIGH, or none. */
std::optional<long> number(const std::string &text, long high)
{
    // Eighteen digits are at most 999999999999999999, which fits a 64-bit long, so the sum below
    // cannot overflow. Signs and spaces are refused by the digit test; leading zeros are taken,
    // "007" being 7.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > high) return std::nullopt;
    return v;
}

// Requests are served by many threads: the lock keeps each line and its flush together.
void log_line(const std::string &line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

// Each POST takes a token from both limits, other methods from requests_ alone. With 30 sends a
// minute, requests_ allows 600. routes() comes last, as it reads the verifier's limits and the
// options.
Service::Service(const Options &options, Store &store, Verifier &verifier)
    : options_(options), store_(store), verifier_(verifier), sends_(options.sendsPerMinute),
      requests_(options.sendsPerMinute * 20)
{
    routes();
}

// Must succeed before run() is called. It leaves the port really in use in port_, which differs
// from the option when that is 0.
bool Service::bind(std::string &why)
{
    /* Debian's cpp-httplib listens with a backlog of 5, built into the
       library: a burst of connections past it would wait for the kernel to
       retry or be dropped. The listening socket is told a longer one. */
    int listening = -1;
    // A callback given here replaces the library's own socket options, so SO_REUSEADDR is set by
    // hand: without it a restart could fail to bind while old connections linger. It is also where
    // the listening socket's descriptor is learned.
    server_.set_socket_options([&listening](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    bool bound = false;
    // bind_to_any_port returns the port the system chose, or a negative number on failure.
    if (options_.port == 0) {
        port_ = server_.bind_to_any_port(options_.host);
        bound = port_ > 0;
    } else if (server_.bind_to_port(options_.host, options_.port)) {
        port_ = options_.port;
        bound = true;
    }
    if (bound && listening >= 0) {
        ::listen(listening, SOMAXCONN);
        // Behind a proxy all connections come from the proxy's own address, so a bound per address
        // would hold back every client at once; 0 turns it off. The time for a request to arrive
        // is bounded either way.
        watch_ = std::make_unique<ConnectionWatch>(
            listening,
            ConnectionBounds{options_.behindProxy ? 0 : options_.connectionsPerAddress, options_.requestSeconds});
    }
    if (bound) return true;
    why = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
}

// Blocks, serving requests, until the server is stopped.
bool Service::run() { return server_.listen_after_bind(); }

std::string Service::client_address(const httplib::Request &req) const
{
    if (options_.behindProxy && req.has_header("X-Forwarded-For")) {
        std::string list = req.get_header_value("X-Forwarded-For");
        const size_t comma = list.rfind(',');
        std::string last = comma == std::string::npos ? list : list.substr(comma + 1);
        const size_t first = last.find_first_not_of(' '), end = last.find_last_not_of(' ');
        if (first != std::string::npos) return last.substr(first, end - first + 1);
    }
    return req.remote_addr;
}

void Service::routes()
{
    /* Requests waiting for a verifier each hold a thread: there are threads
       enough for all that may wait and as many again for everything else. */
    const size_t threads = size_t(verifier_.limits().workers) * size_t(1 + verifier_.limits().waiting) + 16;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // A longer body is answered 413 by the library, and the error handler below gives that status
    // its words.
    server_.set_payload_max_length(kRecordingBound);
    /* An answer's head and body go in two writes: without this the body
       waits for the client's delayed acknowledgement of the head (40 ms). */
    server_.set_tcp_nodelay(true);
    // These seconds bound a single wait on the socket, so a client sending a byte now and then
    // would not reach them. The time of a whole request is what watch_ bounds.
    server_.set_read_timeout(10, 0);
    server_.set_write_timeout(10, 0);
    server_.set_keep_alive_timeout(5);
    server_.set_keep_alive_max_count(100);
    // nosniff makes a browser keep to the declared type: a recording is text from a stranger,
    // served as text/plain, and must not be taken for HTML.
    server_.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "same-origin"}});

    // Runs before the route is chosen and before a body is read, so a request refused here costs
    // no reading of its recording. Handled ends the request with the answer set; Unhandled lets it
    // go on to its route.
    server_.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        /* A connection the bounds refused or cut off has no peer left:
           whatever of its request was already received is not served. */
        if (req.remote_addr.empty()) {
            error(res, 503, "the connection was closed");
            return httplib::Server::HandlerResponse::Handled;
        }
        /* The library bounds a body by its Content-Length only: a chunked
           one would be read into memory however long it grows. */
        if (req.has_header("Transfer-Encoding")) {
            res.set_header("Connection", "close");
            error(res, 411, "send the recording with its length (Content-Length), not in chunks");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string who = client_address(req);
        const bool send = req.method == "POST";
        /* A request with no body has arrived once its head has; a recording
           once post_game is called. */
        if (!send)
            if (watch_) watch_->request_arrived(req);
        // The general limit is asked first, so a POST refused by sends_ has already spent a token
        // of requests_. Retry-After follows the kind of request: at 30 sends a minute a token
        // takes 2 seconds and the answer says 3, while other requests are told 1.
        if (!requests_.take(who) || (send && !sends_.take(who))) {
            res.set_header("Retry-After", std::to_string((send ? sends_ : requests_).wait_seconds()));
            error(res, 429, "too many requests from this address: wait a little");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Called for error statuses, those of the hall's own handlers included: a body already set by
    // error() is kept. Only bare refusals of the library get words here, as JSON under /api/ and
    // as plain text elsewhere.
    server_.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty()) return;
        std::string why = "the request was refused (status " + std::to_string(res.status) + ")";
        if (res.status == 404) why = "no such page";
        if (res.status == 413) why = "a recording is at most 1 MiB";
        if (res.status == 400) why = "a request the hall cannot read";
        if (req.path.rfind("/api/", 0) == 0) error(res, res.status, why);
        else
            res.set_content(why + "\n", "text/plain; charset=utf-8");
    });
    // Whatever a handler throws ends here. The details go to the log and the client gets a general
    // sentence. StoreError is tried first, so that a store that does not answer gives a 503 worth
    // trying again instead of a 500.
    server_.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const StoreError &s) {
            log_line("store: " + std::string(s.what()));
            res.set_header("Retry-After", "5");
            error(res, 503, "the hall's store does not answer: try again later");
        } catch (const std::exception &x) {
            log_line("error: " + std::string(x.what()));
            error(res, 500, "the hall failed");
        }
    });
    // Called once the answer has been written, which is when the watch is told that the request is
    // over. The last number logged is the size of the body in bytes.
    server_.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        if (watch_) watch_->answer_sent(req);
        log_line(client_address(req) + " " + req.method + " " + req.path + " " + std::to_string(res.status) + " " +
                 std::to_string(res.body.size()));
    });

    server_.Post("/api/games", [this](const httplib::Request &req, httplib::Response &res) { post_game(req, res); });
    server_.Get("/api/games", [this](const httplib::Request &req, httplib::Response &res) { get_games(req, res); });
    // At most 18 digits, the same bound as in number(), which reads the match in get_replay. A
    // longer id matches no route and is a 404.
    server_.Get(R"(/api/games/([0-9]{1,18})/replay)",
                [this](const httplib::Request &req, httplib::Response &res) { get_replay(req, res); });
    server_.Get("/api/today", [this](const httplib::Request &req, httplib::Response &res) { get_today(req, res); });
    server_.Get("/hall", [this](const httplib::Request &req, httplib::Response &res) { get_hall(req, res); });
    server_.Get("/hall.css", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(hall_style(), "text/css; charset=utf-8");
    });
    server_.Get("/hall-send.js", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(hall_script(), "text/javascript; charset=utf-8");
    });
    if (!options_.site.empty()) {
        server_.set_mount_point("/", options_.site);
    } else {
        server_.Get("/", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/hall"); });
    }
}

// Verifies a recording once however many requests bring it at the same time: the first to enter
// its hash does the work, the others wait for its verdict and copy it. pendingMutex_ and an
// entry's mutex are never held together, so the two cannot deadlock.
Verdict Service::verdict_of(const std::string &sha256, const std::string &recording)
{
    std::shared_ptr<Pending> p;
    bool mine = false;
    {
        std::lock_guard lock(pendingMutex_);
        auto [it, added] = pending_.try_emplace(sha256, nullptr);
        // Filled in under the same lock that added the entry, so no other request can see the null
        // pointer.
        if (added) it->second = std::make_shared<Pending>();
        p = it->second;
        mine = added;
    }
    if (!mine) {
        std::unique_lock lock(p->mutex);
        // The condition also covers a verdict that was ready before the wait began, and wakeups
        // without a cause.
        p->done.wait(lock, [&] { return p->ready; });
        return p->verdict;
    }
    // No lock is held during the verification, so other recordings go on meanwhile.
    Verdict v = verifier_.verify(recording);
    {
        std::lock_guard lock(p->mutex);
        p->verdict = v;
        p->ready = true;
    }
    p->done.notify_all();
    // The entry goes only after the verdict is ready: a request that still finds it gets its
    // answer at once. One that comes later starts a new verification, unless the store already
    // holds the game.
    std::lock_guard lock(pendingMutex_);
    pending_.erase(sha256);
    return v;
}

// A recording goes through type, hash, store, verifier and store again, and each refusal returns
// before anything is stored. One already held skips the verifier and is answered with its present
// ranks.
void Service::post_game(const httplib::Request &req, httplib::Response &res)
{
    if (watch_) watch_->request_arrived(req);
    const std::string type = req.get_header_value("Content-Type");
    // Drops parameters: "text/plain; charset=utf-8" is compared as "text/plain". Without a
    // semicolon find gives npos, and substr then takes the whole text.
    const std::string base = type.substr(0, type.find(';'));
    if (base != "text/plain" && base != "application/octet-stream") {
        error(res, 415, "send the recording as text/plain");
        return;
    }
    const std::string sha256 = replay::sha256_of(req.body);
    std::optional<Game> held = store_.find(sha256);
    if (!held) {
        const Verdict v = verdict_of(sha256, req.body);
        // The three kinds tell whose trouble it is: Busy may pass and gets a 503 with a wait,
        // Failed is the hall's own and is logged with its reason, and Refused is about the
        // recording, so its reason goes to the sender.
        if (v.kind == Verdict::Kind::Busy) {
            res.set_header("Retry-After", "5");
            error(res, 503, v.error);
            return;
        }
        if (v.kind == Verdict::Kind::Failed) {
            log_line("verifier: " + v.error);
            error(res, 500, "the hall cannot verify recordings now");
            return;
        }
        if (v.kind == Verdict::Kind::Refused) {
            log_line("refused " + sha256 + (v.line ? " at line " + std::to_string(*v.line) : std::string()));
            error(res, 422, v.error, v.line);
            return;
        }
        Game g;
        long games = 0;
        // The verdict must name the hash of the bytes received, so that a game is not stored under
        // another recording's hash.
        if (!game_of(v.json, g, games) || g.sha256 != sha256) {
            log_line("verifier: a verdict the hall cannot read");
            error(res, 500, "the hall cannot verify recordings now");
            return;
        }
        if (games != 1) {
            error(res, 422, "the hall takes one game a recording, and this one holds " + std::to_string(games));
            return;
        }
        // Requests that shared one verdict all come here with the same game. The store tells which
        // of them added it: that one answers 201, the others 200 with the game as stored.
        auto [stored, added] = store_.add(g, req.body);
        held = stored;
        if (added) res.status = 201;
    }
    // Rank among all games of its speed; the day's rank is added below only for a game that
    // day_of_game gives a day.
    json body = entry(*held, store_.rank(*held, Table{held->speed, std::nullopt, 0}));
    if (day_of_game(held->clock)) body["dayRank"] = store_.rank(*held, Table{held->speed, held->clock, 0});
    answer(res, res.status == 201 ? 201 : 200, body);
}

// Each parameter left out keeps the Table's default. An unknown one is refused rather than
// ignored, so a misspelt filter does not quietly return a wider list.
void Service::get_games(const httplib::Request &req, httplib::Response &res)
{
    Table t;
    for (const auto &[key, value] : req.params) {
        if (key == "speed") {
            const std::optional<long> s = number(value, 2);
            if (!s) return error(res, 400, "speed is 0, 1 or 2");
            t.speed = int(*s);
        } else if (key == "day") {
            const std::optional<Day> d = parse_day(value);
            if (!d) return error(res, 400, "day is a date YYYY-MM-DD from 1970-01-01 to 2038-01-18");
            t.clock = clock_of_day(*d);
        } else if (key == "limit") {
            const std::optional<long> l = number(value, 1000);
            // number() accepts 0, so the lower bound is tested here.
            if (!l || *l < 1) return error(res, 400, "limit is a number from 1 to 1000");
            t.limit = int(*l);
        } else {
            return error(res, 400, "the games are asked for with speed, day and limit");
        }
    }
    json list = json::array();
    int64_t rank = 0;
    // The rank is the place in this answer, counted from 1 in the order the store lists the games.
    for (const Game &g : store_.list(t)) list.push_back(entry(g, ++rank));
    answer(res, 200, list);
}

void Service::get_replay(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<long> id = number(req.matches[1], 999999999999999999L);
    std::optional<std::string> body = id ? store_.recording(*id) : std::nullopt;
    if (!body) return error(res, 404, "no such game");
    // 31536000 seconds are 365 days, and immutable tells caches not to ask again meanwhile: the
    // recording under an id must therefore never change.
    res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    res.set_content(*body, "text/plain; charset=us-ascii");
}

void Service::get_today(const httplib::Request &, httplib::Response &res)
{
    // Read once, so that the date and the clock belong to the same day even when midnight passes
    // between them.
    const Day d = today();
    answer(res, 200, {{"date", day_text(d)}, {"clock", clock_of_day(d)}});
}

void Service::get_hall(const httplib::Request &, httplib::Response &res)
{
    const Day d = today();
    std::vector<PageTable> allTime, todays;
    // Six lists of at most 20 games, two for each speed, all for the one day read above.
    for (int speed = 0; speed < 3; ++speed) {
        allTime.push_back({std::string(kSpeeds[speed]) + ", all time", store_.list(Table{speed, std::nullopt, 20})});
        todays.push_back({std::string(kSpeeds[speed]) + ", today", store_.list(Table{speed, clock_of_day(d), 20})});
    }
    /* The page's own script and style sheet only, its script sending to the
       hall alone. */
    res.set_header("Content-Security-Policy", "default-src 'none'; script-src 'self'; connect-src 'self'; "
                                              "style-src 'self'; img-src 'self'; base-uri 'none'; "
                                              "form-action 'none'; frame-ancestors 'none'");
    // The same test of the site option as in routes() decides on the links, so the page points to
    // / for playing only when a site is mounted there.
    res.set_content(hall_page(day_text(d), allTime, todays, !options_.site.empty()), "text/html; charset=utf-8");
}

} // namespace hall

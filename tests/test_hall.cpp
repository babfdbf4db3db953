/*
 * DESCRIPTION: The hall of fame's server as its clients meet it: a real
 * gemlift-hall on a free port of the loopback with an SQLite file of its own,
 * sent real recordings made headless (gemlift-replay --record); the answers of
 * every endpoint, one entry however often and however concurrently a game is
 * sent, hostile input refused and never stored, the verifier's bounds, and
 * every game answered 201 still there after a kill -9. Then halls on a real
 * PostgreSQL 15 of the test's own: two of them sharing one table, the same
 * tables and ranks as SQLite gives, the password never told, and a server
 * stopped and started under load.
 */
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/hall_processes.h"
#include "support/replay_run.h"
#include "test_play_driver.h"

namespace {

using nlohmann::json;

/* gemlift-hall as a child process on a free port of the loopback with an
   SQLite file in FOLDER; its log (standard error) in a file. */
class Hall {
public:
    /* EXTRA options after the folder's SQLite file (a later --db is the one
       taken); ENVIRONMENT, NAME=VALUE, before the test's own. */
    Hall(const std::string &folder, std::vector<std::string> extra = {}, std::vector<std::string> environment = {})
        : process_(GEMLIFT_HALL, folder, std::move(extra), std::move(environment))
    {}
    /* A hall ends cleanly on SIGTERM (under the sanitizers: with nothing leaked). */
    ~Hall()
    {
        if (process_.running() && stop() != 0) ADD_FAILURE() << "gemlift-hall did not end cleanly:\n" << log();
    }
    Hall(const Hall &) = delete;
    Hall &operator=(const Hall &) = delete;

    /* SIGTERM; the exit status. */
    int stop() { return process_.stop(); }
    void kill9() { process_.kill9(); }
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", process_.port());
        c.set_read_timeout(60, 0);
        c.set_connection_timeout(10, 0);
        return c;
    }
    int port() const { return process_.port(); }
    std::string log() const { return process_.log(); }

private:
    testhall::HallProcess process_;
};

struct Answer {
    int status = -1;
    std::string body;
    json value; /* the body read as JSON, where it is */
    std::string header(const std::string &) const;
    httplib::Headers headers;
};

Answer answer_of(const httplib::Result &r)
{
    Answer a;
    if (!r) {
        a.body = "no answer: " + httplib::to_string(r.error());
        return a;
    }
    a.status = r->status;
    a.body = r->body;
    a.headers = r->headers;
    a.value = json::parse(r->body, nullptr, false);
    return a;
}

std::string Answer::header(const std::string &key) const
{
    auto it = headers.find(key);
    return it == headers.end() ? "" : it->second;
}

Answer send(const Hall &hall, const std::string &body, const std::string &type = "text/plain")
{
    httplib::Client c = hall.client();
    return answer_of(c.Post("/api/games", body, type.c_str()));
}

Answer get(const Hall &hall, const std::string &path)
{
    httplib::Client c = hall.client();
    return answer_of(c.Get(path.c_str()));
}

/* A game recorded headless: the thief takes jewels worth HUNDREDS hundred
   points at SPEED, then either quits from the menu or, with a NAME, leaves
   the field until the men are spent and types NAME into the name box. */
std::string record_game(long clock, int hundreds, int speed, const std::string &name = "")
{
    testreplay::ProgramDir scratch;
    const std::string rec = scratch.path() + "/game.rec";
    {
        playtest::Player p("[Gemlift]\nSpeed=" + std::to_string(speed) + "\nLevelWait=0\n", clock, false, rec, 2);
        testjson::Value s = p.state();
        s = p.collect_until_score(s, hundreds);
        if (name.empty()) {
            p.send("command 190");
        } else {
            for (int men = s["lives"].as_int(); men >= 0; --men) {
                p.send("wait 30");
                p.send("move 300 225"); /* the status bar */
                p.send("wait 30");
                p.send("move 200 100");
            }
            p.send("type " + name);
            p.send("key Enter");
            p.send("key Enter"); /* the table */
            p.send("key N");
        }
        p.wait_for_exit();
        p.finish();
    }
    return scratch.read("game.rec");
}

/* A short game with no jewel taken, quit from the menu: a recording of its
   own for each clock, made quickly. */
std::string record_script(long clock, const std::string &script)
{
    testreplay::ProgramDir dir, scratch;
    scratch.write("script.txt", script);
    const std::string cmd = std::string("'") + GEMLIFT_REPLAY + "' --dir '" + dir.path() + "' --clock " +
                            std::to_string(clock) + " --record '" + scratch.path() + "/game.rec' '" + scratch.path() +
                            "/script.txt' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("gemlift-replay --record failed");
    return scratch.read("game.rec");
}

std::string record_quit(long clock)
{
    return record_script(clock, "move 200 100\ntick 2\nmove 210 110\ntick 1\ncommand 190\n");
}

/* A game of HOURS of play with one man: the thief moved every ten seconds
   along the top of the first level's field, where its guards never go, then
   quit from the menu. 25 kB an hour. */
std::string record_long_game(long clock, int hours)
{
    std::ostringstream script;
    for (int i = 0; i < hours * 360; ++i)
        script << "wait 10000\nmove " << 10 + (i * 37) % 460 << " " << 4 + (i * 11) % 36 << "\n";
    script << "command 190\n";
    return record_script(clock, script.str());
}

/* --verify's line for a recording, from the verifier itself. */
json verify(const std::string &recording)
{
    testreplay::ProgramDir scratch;
    scratch.write("game.rec", recording);
    const std::string cmd = std::string("'") + GEMLIFT_REPLAY + "' --verify '" + scratch.path() + "/game.rec'";
    std::FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    if (p) pclose(p);
    return json::parse(out);
}

/* Today's date (UTC) and today's game's clock, noon UTC of it, as the C
   library reckons them. */
std::pair<std::string, long> today_and_clock()
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    t.tm_hour = 12;
    t.tm_min = t.tm_sec = 0;
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return {text, long(timegm(&t))};
}

/* The entry fields that come from the verifier, against its own line. */
void expect_verdict(const json &entry, const json &verdict, const std::string &what)
{
    for (const char *field : {"score", "level", "passage", "men", "name", "speed", "levelWait", "ended", "clock",
                              "gameMs", "version", "sha256"})
        EXPECT_EQ(entry[field], verdict[field]) << what << ": " << field << "\n" << entry.dump();
}

TEST(Hall, EveryEndpointAnswersWhatTheStoreHolds)
{
    testreplay::ProgramDir folder;
    const auto [today, todayClock] = today_and_clock();
    /* Three games at the middle speed (their scores in hundreds), one of them
       today's, and one at the slowest. */
    struct Made {
        const char *what;
        long clock;
        int hundreds, speed;
        std::string recording;
    };
    std::vector<Made> games = {{"the middle one", 5001, 2, 1, ""},
                               {"the best", 5002, 5, 1, ""},
                               {"today's", todayClock, 1, 1, ""},
                               {"the slowest speed's", 5004, 3, 0, ""}};
    for (Made &m : games) m.recording = record_game(m.clock, m.hundreds, m.speed);
    Hall hall(folder.path());

    std::map<std::string, int64_t> idOf;
    for (const Made &m : games) {
        const json verdict = verify(m.recording);
        Answer a = send(hall, m.recording);
        ASSERT_EQ(a.status, 201) << m.what << ": " << a.body;
        expect_verdict(a.value, verdict, m.what);
        EXPECT_EQ(a.value["replay"], "/api/games/" + std::to_string(a.value["id"].get<int64_t>()) + "/replay");
        idOf[m.what] = a.value["id"].get<int64_t>();
        /* Sent again: the same entry, answered 200. */
        Answer again = send(hall, m.recording);
        EXPECT_EQ(again.status, 200) << m.what;
        EXPECT_EQ(again.value["id"], a.value["id"]) << m.what;
    }
    EXPECT_EQ(idOf.size(), games.size());

    /* The tables, best first, each rank its place. */
    struct Listing {
        std::string query;
        std::vector<std::string> order;
    };
    const std::vector<Listing> listings = {
        {"/api/games", {"the best", "the slowest speed's", "the middle one", "today's"}},
        {"/api/games?speed=1", {"the best", "the middle one", "today's"}},
        {"/api/games?speed=0", {"the slowest speed's"}},
        {"/api/games?speed=2", {}},
        {"/api/games?speed=1&limit=2", {"the best", "the middle one"}},
        {"/api/games?day=" + today, {"today's"}},
        {"/api/games?day=" + today + "&speed=0", {}},
        {"/api/games?day=2001-09-09", {}},
    };
    for (const Listing &l : listings) {
        Answer a = get(hall, l.query);
        ASSERT_EQ(a.status, 200) << l.query;
        ASSERT_TRUE(a.value.is_array()) << l.query << ": " << a.body;
        ASSERT_EQ(a.value.size(), l.order.size()) << l.query << ": " << a.body;
        for (size_t i = 0; i < l.order.size(); ++i) {
            EXPECT_EQ(a.value[i]["id"], idOf[l.order[i]]) << l.query << " #" << i + 1;
            EXPECT_EQ(a.value[i]["rank"], i + 1) << l.query;
        }
    }
    for (const json &e : get(hall, "/api/games").value) {
        char played[16];
        const std::time_t clock = e["clock"].get<std::time_t>();
        std::tm t{};
        gmtime_r(&clock, &t);
        std::strftime(played, sizeof played, "%Y-%m-%d", &t);
        EXPECT_EQ(e["played"], played) << e.dump();
        EXPECT_EQ(e["day"], e["clock"] == todayClock ? json(today) : json(nullptr)) << e.dump();
    }

    /* Each recording as it was sent. */
    for (const Made &m : games) {
        Answer r = get(hall, "/api/games/" + std::to_string(idOf[m.what]) + "/replay");
        EXPECT_EQ(r.status, 200) << m.what;
        EXPECT_TRUE(r.body == m.recording) << m.what;
    }
    EXPECT_EQ(get(hall, "/api/games/999/replay").status, 404);

    Answer t = get(hall, "/api/today");
    ASSERT_EQ(t.status, 200);
    EXPECT_EQ(t.value, json({{"date", today}, {"clock", todayClock}}));

    /* The page: a table per speed, today's and all time, every entry linking
       to its recording; the game page's address where there is no site. */
    Answer page = get(hall, "/hall");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    for (const char *caption : {"Beginner, today", "Intermediate, today", "Expert, today", "Beginner, all time",
                                "Intermediate, all time", "Expert, all time"})
        EXPECT_NE(page.body.find(std::string("<caption>") + caption + "</caption>"), std::string::npos) << caption;
    for (const auto &[what, id] : idOf)
        EXPECT_NE(page.body.find("href=\"/api/games/" + std::to_string(id) + "/replay\""), std::string::npos) << what;
    EXPECT_EQ(get(hall, "/hall.css").status, 200);

    /* The log names requests, never what a recording holds. */
    const std::string log = hall.log();
    EXPECT_NE(log.find("POST /api/games 201"), std::string::npos) << log;
    for (const char *line : {"gemlift-recording", "program \"", "\nwait ", "check "})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(Hall, AGameSentManyTimesAtOnceIsOneEntry)
{
    testreplay::ProgramDir folder;
    const std::string recording = record_quit(7001);
    Hall hall(folder.path(), {"--workers", "4", "--sends-per-minute", "1000", "--connections-per-address", "1000"});
    constexpr int kSends = 24;
    std::vector<Answer> answers(kSends);
    std::vector<std::thread> senders;
    for (int i = 0; i < kSends; ++i) senders.emplace_back([&, i] { answers[size_t(i)] = send(hall, recording); });
    for (std::thread &t : senders) t.join();
    int created = 0;
    for (const Answer &a : answers) {
        ASSERT_TRUE(a.status == 201 || a.status == 200) << a.status << " " << a.body << "\n" << hall.log();
        created += a.status == 201;
        EXPECT_EQ(a.value["id"], answers[0].value["id"]);
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(get(hall, "/api/games").value.size(), 1u);
}

TEST(Hall, ANameIsShownAsTextWhateverItHolds)
{
    testreplay::ProgramDir folder;
    const std::string name = "<b>\"Al\" & 'Bo'</b>";
    const std::string recording = record_game(8001, 1, 1, name);
    ASSERT_EQ(verify(recording)["name"], name);
    Hall hall(folder.path());
    Answer a = send(hall, recording);
    ASSERT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.value["name"], name);
    EXPECT_EQ(get(hall, "/api/games").value[0]["name"], name);
    Answer page = get(hall, "/hall");
    EXPECT_NE(page.body.find("&lt;b&gt;&quot;Al&quot; &amp; &#39;Bo&#39;&lt;/b&gt;"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("<b>"), std::string::npos);
    EXPECT_EQ(page.body.find("\"Al\""), std::string::npos);
    EXPECT_NE(page.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

TEST(Hall, WhatIsNotAVerifiedGameIsRefusedAndNeverStored)
{
    testreplay::ProgramDir folder, site;
    site.write("index.html", "<!DOCTYPE html><title>site</title>\n");
    folder.write("secret.txt", "not for the site\n");
    const std::string recording = record_quit(9001);
    /* A move of the thief a pixel aside: the chain of the lines no longer holds. */
    std::string edited = recording;
    const size_t move = edited.find("\nmove 200 120 @1\n"); /* the picture's rows count the menu bar */
    ASSERT_NE(move, std::string::npos) << recording;
    edited.replace(move, 9, "\nmove 201");
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = char((i * 131 + 7) & 0xFF);
    std::string oversized = recording;
    while (oversized.size() <= (1u << 20)) oversized += oversized;

    Hall hall(folder.path(),
              {"--site", site.path(), "--sends-per-minute", "1000", "--connections-per-address", "1000"});
    struct Case {
        const char *what;
        std::string body;
        std::string type;
        int status;
        bool hasLine;
    };
    const Case cases[] = {
        {"cut in the middle", recording.substr(0, recording.size() / 2), "text/plain", 422, true},
        {"cut before its end line", recording.substr(0, recording.rfind("end ")), "text/plain", 422, true},
        {"edited", edited, "text/plain", 422, true},
        {"binary", binary, "text/plain", 422, true},
        {"empty", "", "text/plain", 422, false},
        {"a script, not a recording", "move 10 10\ncommand 190\n", "text/plain", 422, true},
        {"over 1 MiB", oversized, "text/plain", 413, false},
        {"sent as a form", recording, "application/x-www-form-urlencoded", 415, false},
    };
    for (const Case &c : cases) {
        Answer a = send(hall, c.body, c.type);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        ASSERT_TRUE(a.value.is_object()) << c.what << ": " << a.body;
        EXPECT_TRUE(a.value["error"].is_string()) << c.what << ": " << a.body;
        if (c.status == 422) {
            EXPECT_EQ(a.value["line"].is_number(), c.hasLine) << c.what << ": " << a.body;
        }
    }
    EXPECT_EQ(get(hall, "/api/games").value, json::array());
    EXPECT_EQ(get(hall, "/api/games/1/replay").status, 404);

    /* Questions the interface does not ask. */
    for (const char *query : {"/api/games?speed=3", "/api/games?speed=-1", "/api/games?day=2024-02-30",
                              "/api/games?day=24-01-01", "/api/games?day=2040-01-01", "/api/games?limit=0",
                              "/api/games?limit=1001", "/api/games?limit=ten", "/api/games?order=name"}) {
        Answer a = get(hall, query);
        EXPECT_EQ(a.status, 400) << query << ": " << a.body;
        EXPECT_TRUE(a.value["error"].is_string()) << query;
    }
    /* Paths out of the site's folder or past the interface. */
    for (const char *path :
         {"/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/api/games/../../secret.txt",
          "/api/games/1/../../hall.db", "/api/games/..%2f..%2fhall.db/replay", "/api/games/-1/replay",
          "/api/games/1x/replay", "/api/games/99999999999999999999/replay"}) {
        Answer a = get(hall, path);
        EXPECT_TRUE(a.status == 404 || a.status == 400) << path << ": " << a.status << " " << a.body;
        EXPECT_EQ(a.body.find("not for the site"), std::string::npos) << path;
        EXPECT_EQ(a.body.find("SQLite"), std::string::npos) << path;
    }
    Answer index = get(hall, "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_NE(index.body.find("<title>site</title>"), std::string::npos);

    /* The same recording, whole, is taken after all that. */
    EXPECT_EQ(send(hall, recording).status, 201);
}

TEST(Hall, AnAddressThatSendsTooMuchIsAskedToWait)
{
    testreplay::ProgramDir folder;
    const std::string recording = record_quit(9101);
    Hall hall(folder.path(), {"--sends-per-minute", "3"});
    for (int i = 0; i < 3; ++i) EXPECT_NE(send(hall, recording).status, 429) << "send " << i + 1;
    Answer a = send(hall, recording);
    EXPECT_EQ(a.status, 429) << a.body;
    EXPECT_FALSE(a.header("Retry-After").empty());
    /* Reading the tables is counted apart, at twenty times the rate. */
    EXPECT_EQ(get(hall, "/api/today").status, 200);
}

/* Whether the kernel lets a process keep itself from writing (Landlock). */
bool kernel_has_landlock()
{
    return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

TEST(Hall, TheVerifierRunsBoundedAndAtMostWorkersAtOnce)
{
    testreplay::ProgramDir folder;
    /* A verifier of the test's own that says, in the refusal the hall passes
       on, what it may do: its bounds, whether it can write beside the hall's
       database or in its own folder, and how many of it run at once. */
    const std::string marker = folder.path() + "/verifier.sh";
    folder.write("verifier.sh",
                 "#!/bin/bash\n"
                 "grep -q spin \"$2\" && while :; do :; done\n"
                 "if ( : > '" +
                     folder.path() +
                     "/escaped' ) 2>outside.err; then out=yes; else out=no; fi\n"
                     "if ( : > ./inside ) 2>inside.err; then in=yes; else in=\"no $(cat inside.err)\"; fi\n"
                     "most=0\n"
                     "for i in 1 2 3 4 5 6; do\n"
                     /* A verifier and the processes it starts share its process group. */
                     "  n=$(ps -eo pgid=,args= | grep -F -- \"$0 --verify\" | awk '{print $1}' | sort -u | wc -l)\n"
                     "  [ \"$n\" -gt \"$most\" ] && most=$n\n"
                     "  sleep 0.05\n"
                     "done\n"
                     "echo \"gemlift-replay: $2: line 1: cpu $(ulimit -t) files $(ulimit -n) memory $(ulimit -v)"
                     " outside $out inside $in most $most\" >&2\n"
                     "exit 2\n");
    ASSERT_EQ(chmod(marker.c_str(), 0755), 0);
    /* Time enough that a verifier slowed by a busy machine is not cut short. */
    Hall hall(folder.path(), {"--verifier", marker, "--workers", "2", "--verify-seconds", "20", "--verify-memory",
                              "512", "--sends-per-minute", "1000", "--connections-per-address", "1000"});
    constexpr int kSends = 6;
    std::vector<Answer> answers(kSends);
    std::vector<std::thread> senders;
    for (int i = 0; i < kSends; ++i)
        senders.emplace_back([&, i] { answers[size_t(i)] = send(hall, "recording " + std::to_string(i) + "\n"); });
    for (std::thread &t : senders) t.join();
    int most = 0;
    for (const Answer &a : answers) {
        ASSERT_EQ(a.status, 422) << a.body;
        const std::string said = a.value["error"].get<std::string>();
        EXPECT_NE(said.find("cpu 20 files 32 memory 524288 "), std::string::npos) << said;
        if (kernel_has_landlock()) {
            EXPECT_NE(said.find("outside no"), std::string::npos) << said;
        }
        EXPECT_NE(said.find("inside yes"), std::string::npos) << said;
        most = std::max(most, std::stoi(said.substr(said.find("most ") + 5)));
    }
    EXPECT_GE(most, 1);
    EXPECT_LE(most, 2);
    EXPECT_FALSE(folder.exists("escaped"));

    /* A recording that takes the whole CPU bound is refused, while the hall
       goes on answering. */
    testreplay::ProgramDir quick;
    Hall quickHall(quick.path(), {"--verifier", marker, "--workers", "2", "--verify-seconds", "1", "--sends-per-minute",
                                  "1000", "--connections-per-address", "1000"});
    std::atomic<bool> spun{false};
    Answer spinning;
    std::thread spinner([&] {
        spinning = send(quickHall, "spin\n");
        spun = true;
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(get(quickHall, "/api/today").status, 200);
    spinner.join();
    EXPECT_EQ(spinning.status, 422) << spinning.body;
    EXPECT_NE(spinning.body.find("longer to verify"), std::string::npos) << spinning.body;
    EXPECT_EQ(get(quickHall, "/api/games").value, json::array());
}

/* A connection to the hall from a loopback address of the test's choosing
   (127.0.0.1 to 127.255.255.254 are all this machine): the hall bounds
   what one address may hold. */
class Connection {
public:
    Connection(const char *from, int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local{}, hall{};
        local.sin_family = hall.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        inet_pton(AF_INET, "127.0.0.1", &hall.sin_addr);
        hall.sin_port = htons(uint16_t(port));
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr *>(&hall), sizeof hall) != 0)
            throw std::runtime_error(std::string("cannot connect from ") + from);
    }
    ~Connection() { close(fd_); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /* False once the hall no longer takes what is sent. */
    bool send(const std::string &bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0; }
    /* All the hall has said once it closes the connection, waiting at most
       SECONDS; nullopt when it is still open then (what came so far is kept
       for the next look). */
    std::optional<std::string> answer(int seconds)
    {
        std::string &got = got_; /* what came before a look that found the connection still open */
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, int(std::max<int64_t>(0, left.count()))) != 1) return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return got;
            got.append(buffer, size_t(n));
        }
    }

private:
    int fd_;
    std::string got_;
};

std::string post_head(size_t length)
{
    return "POST /api/games HTTP/1.1\r\nHost: hall\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

TEST(Hall, SlowAndEndlessClientsAreCutOffWhileOthersAreAnswered)
{
    testreplay::ProgramDir folder;
    const std::string game = record_quit(9301);
    /* One worker: the fewest threads a hall has (twenty-one). */
    Hall hall(folder.path(), {"--workers", "1", "--request-seconds", "10", "--sends-per-minute", "1000"});

    /* Twenty clients of one address sending a recording a byte at a time:
       sixteen (the default bound) are held, the others answered 503 at once. */
    std::vector<std::unique_ptr<Connection>> slow;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<Connection>("127.0.0.1", hall.port()));
        slow.back()->send(post_head(game.size()));
    }
    /* The refused are answered at once; the held would be only at the time
       bound, well after every refusal has come however busy the machine. */
    std::vector<std::unique_ptr<Connection>> held;
    std::vector<bool> answered(slow.size(), false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (refused < 4 && std::chrono::steady_clock::now() < until) {
        for (size_t i = 0; i < slow.size(); ++i) {
            if (answered[i]) continue;
            if (std::optional<std::string> said = slow[i]->answer(0)) {
                EXPECT_EQ(said->rfind("HTTP/1.1 503", 0), 0u) << *said;
                answered[i] = true;
                ++refused;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < slow.size(); ++i)
        if (!answered[i]) held.push_back(std::move(slow[i]));
    EXPECT_EQ(held.size(), 16u);
    EXPECT_EQ(refused, 4);
    for (auto &c : held) c->send(game.substr(0, 1));

    /* Another address meanwhile: answered, its game verified and stored. */
    Connection reader("127.0.0.2", hall.port());
    reader.send("GET /api/today HTTP/1.0\r\n\r\n");
    std::optional<std::string> today = reader.answer(20);
    ASSERT_TRUE(today.has_value());
    EXPECT_EQ(today->rfind("HTTP/1.1 200", 0), 0u) << *today;
    Connection sender("127.0.0.2", hall.port());
    sender.send(post_head(game.size()) + game);
    std::optional<std::string> stored = sender.answer(30);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->rfind("HTTP/1.1 201", 0), 0u) << *stored;

    /* A body in chunks, which could go on for ever: refused before it is
       read (the library bounds only a body of a stated length). */
    Connection endless("127.0.0.3", hall.port());
    endless.send("POST /api/games HTTP/1.1\r\nHost: hall\r\nContent-Type: text/plain\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    size_t sent = 0;
    while (sent < (256u << 20) && endless.send(chunk)) sent += 0x10000;
    EXPECT_LT(sent, 256u << 20) << "the hall read 256 MiB of one body";
    std::optional<std::string> endlessSaid = endless.answer(20);
    ASSERT_TRUE(endlessSaid.has_value());
    EXPECT_EQ(endlessSaid->rfind("HTTP/1.1 411", 0), 0u) << endlessSaid->substr(0, 200);

    /* The slow clients: every one cut off within the bound's time, with
       nothing stored of what they sent. */
    for (auto &c : held) {
        std::optional<std::string> said = c->answer(20);
        EXPECT_TRUE(said.has_value()) << "a slow client still held after 20 s";
    }
    EXPECT_NE(hall.log().find("a request took longer than 10 s to arrive"), std::string::npos) << hall.log();
    EXPECT_EQ(get(hall, "/api/games").value.size(), 1u);
}

TEST(Hall, AGameLongerToVerifyThanTheBoundIsRefusedWhileOthersAreAnswered)
{
    testreplay::ProgramDir folder;
    /* The long game takes some 2.5 s of a verifier's time (12 hours of
       play), past a 1 s bound. In a sanitizer's build 3 hours take some 10 s
       and the short game 0.2 s, alone; beside the other tests under the
       sanitizers, where every page fault waits on the others, each takes up
       to ten times that, and once the short game took past a 3 s bound: the
       bound there is 5 s. */
#if defined(__SANITIZE_ADDRESS__)
    const std::string longGame = record_long_game(9501, 3);
    const char *bound = "5";
#else
    const std::string longGame = record_long_game(9501, 12);
    const char *bound = "1";
#endif
    ASSERT_LT(longGame.size(), size_t(1) << 20);
    const std::string shortGame = record_quit(9502);
    Hall hall(folder.path(), {"--workers", "2", "--verify-seconds", bound, "--sends-per-minute", "1000",
                              "--connections-per-address", "1000"});
    Answer longAnswer;
    std::thread sender([&] { longAnswer = send(hall, longGame); });
    /* The other worker verifies meanwhile; the tables are read meanwhile.
       (Which answer comes first is the machine's load's to say, not a
       rule: both are what is asserted.) */
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(get(hall, "/api/today").status, 200);
    const Answer shortAnswer = send(hall, shortGame);
    EXPECT_EQ(shortAnswer.status, 201) << shortAnswer.body;
    sender.join();
    EXPECT_EQ(longAnswer.status, 422) << longAnswer.body;
    EXPECT_NE(longAnswer.body.find(std::string("longer to verify than the hall allows (") + bound + " s)"),
              std::string::npos)
        << longAnswer.body;
    const Answer listed = get(hall, "/api/games");
    ASSERT_EQ(listed.value.size(), 1u) << listed.body;
    EXPECT_EQ(listed.value[0]["clock"], 9502) << listed.body;
}

TEST(Hall, EveryGameAnswered201IsThereAfterAKill)
{
    testreplay::ProgramDir folder;
    constexpr int kGames = 12;
    std::vector<std::string> recordings(kGames);
    {
        std::vector<std::thread> makers;
        for (int i = 0; i < kGames; ++i)
            makers.emplace_back([&, i] { recordings[size_t(i)] = record_quit(10000 + i); });
        for (std::thread &t : makers) t.join();
    }
    std::map<std::string, int64_t> answered; /* sha256 to id, of every 201 */
    {
        Hall hall(folder.path(), {"--workers", "4", "--sends-per-minute", "1000", "--connections-per-address", "1000"});
        std::mutex mutex;
        std::atomic<int> created{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < kGames; ++i)
            senders.emplace_back([&, i] {
                Answer a = send(hall, recordings[size_t(i)]);
                if (a.status != 201) return;
                std::lock_guard lock(mutex);
                answered[a.value["sha256"].get<std::string>()] = a.value["id"].get<int64_t>();
                ++created;
            });
        /* Killed once some are stored and, most likely, others are on their way. */
        for (int waited = 0; created < 3 && waited < 2000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        hall.kill9();
        for (std::thread &t : senders) t.join();
    }
    ASSERT_GE(answered.size(), 3u);
    Hall again(folder.path());
    Answer list = get(again, "/api/games?limit=1000");
    ASSERT_EQ(list.status, 200) << list.body;
    std::map<std::string, int64_t> held;
    for (const json &e : list.value) held[e["sha256"].get<std::string>()] = e["id"].get<int64_t>();
    for (const auto &[sha, id] : answered) {
        ASSERT_EQ(held.count(sha), 1u) << "game " << id << " was answered 201 and is gone";
        EXPECT_EQ(held[sha], id);
        EXPECT_EQ(get(again, "/api/games/" + std::to_string(id) + "/replay").status, 200) << id;
    }
    /* The rest are taken now, and the ones held are the same entries. */
    int created = 0;
    for (const std::string &r : recordings) {
        Answer a = send(again, r);
        ASSERT_TRUE(a.status == 201 || a.status == 200) << a.body;
        created += a.status == 201;
    }
    EXPECT_EQ(get(again, "/api/games?limit=1000").value.size(), size_t(kGames));
    EXPECT_LE(created + int(answered.size()), kGames);
}

using testhall::free_port;
using testhall::postgres_installed;
using testhall::read_text;
using Postgres = testhall::PostgresServer;

/* An entry without what only its hall decides: its id and address. */
json without_id(json e)
{
    e.erase("id");
    e.erase("replay");
    return e;
}

TEST(HallPostgres, TwoHallsKeepOneTableRankedAsSQLiteRanksIt)
{
    if (!postgres_installed()) GTEST_SKIP() << "no PostgreSQL 15 in " << testhall::kPostgresBin << " (postgresql-15)";
    Postgres pg;
    const auto [today, todayClock] = today_and_clock();
    /* Scores in hundreds at the middle speed, one of them today's game, and
       two quit games of equal score at once. */
    std::vector<std::string> games = {record_game(5001, 2, 1), record_game(5002, 5, 1), record_game(todayClock, 1, 1)};
    for (long clock : {5004L, 5005L}) games.push_back(record_quit(clock));

    testreplay::ProgramDir folderA, folderB, folderS;
    const std::vector<std::string> options = {
        "--workers", "4", "--sends-per-minute", "1000", "--connections-per-address", "1000"};
    std::vector<std::string> optionsA = options, optionsB = options;
    optionsA.insert(optionsA.end(), {"--db", pg.address(pg.password())});
    optionsB.insert(optionsB.end(), {"--db", pg.address()});
    /* One hall has the password in its address, the other from libpq's PGPASSWORD. */
    Hall a(folderA.path(), optionsA), b(folderB.path(), optionsB, {"PGPASSWORD=" + pg.password()});
    Hall sqlite(folderS.path(), options);
    const Hall *halls[2] = {&a, &b};

    /* Each game sent to one hall and then the other: stored once, the same
       entry and ranks from both, and what an SQLite hall answers. */
    std::map<std::string, int64_t> idOf; /* sha256 to id */
    std::vector<std::string> shaOf(games.size());
    for (size_t i = 0; i < games.size(); ++i) {
        const Hall &first = *halls[i % 2], &second = *halls[1 - i % 2];
        Answer made = send(first, games[i]);
        ASSERT_EQ(made.status, 201) << "game " << i << ": " << made.body << "\n" << first.log();
        Answer held = send(second, games[i]);
        EXPECT_EQ(held.status, 200) << "game " << i << ": " << held.body;
        EXPECT_EQ(held.value, made.value) << "game " << i;
        Answer reference = send(sqlite, games[i]);
        ASSERT_EQ(reference.status, 201) << reference.body;
        EXPECT_EQ(without_id(made.value), without_id(reference.value)) << "game " << i;
        shaOf[i] = made.value["sha256"].get<std::string>();
        idOf[shaOf[i]] = made.value["id"].get<int64_t>();
    }

    /* Every table the same from both halls, and in SQLite's order. */
    for (const std::string &query :
         {std::string("/api/games"), std::string("/api/games?speed=1"), std::string("/api/games?speed=0"),
          std::string("/api/games?speed=2"), std::string("/api/games?speed=1&limit=2"),
          std::string("/api/games?limit=1"), "/api/games?day=" + today, "/api/games?day=" + today + "&speed=1",
          std::string("/api/games?day=2001-09-09")}) {
        Answer fromA = get(a, query), fromB = get(b, query), reference = get(sqlite, query);
        ASSERT_EQ(fromA.status, 200) << query << ": " << fromA.body;
        EXPECT_EQ(fromA.value, fromB.value) << query;
        ASSERT_EQ(fromA.value.size(), reference.value.size()) << query << ": " << fromA.body;
        for (size_t i = 0; i < fromA.value.size(); ++i)
            EXPECT_EQ(without_id(fromA.value[i]), without_id(reference.value[i])) << query << " #" << i + 1;
    }
    ASSERT_EQ(get(a, "/api/games").value.size(), games.size());
    /* A recording sent to one hall, byte for byte from the other. */
    for (size_t i = 0; i < games.size(); ++i) {
        for (const Hall *h : halls) {
            Answer r = get(*h, "/api/games/" + std::to_string(idOf[shaOf[i]]) + "/replay");
            EXPECT_EQ(r.status, 200);
            EXPECT_TRUE(r.body == games[i]) << "game " << i;
        }
    }
    EXPECT_EQ(get(b, "/api/games/999999/replay").status, 404);
    Answer page = get(b, "/hall");
    for (const auto &[sha, id] : idOf)
        EXPECT_NE(page.body.find("href=\"/api/games/" + std::to_string(id) + "/replay\""), std::string::npos) << sha;

    /* A new recording sent to both halls many times at once: one entry. */
    const std::string recording = record_quit(7101);
    constexpr int kSends = 24;
    std::vector<Answer> answers(kSends);
    std::vector<std::thread> senders;
    for (int i = 0; i < kSends; ++i)
        senders.emplace_back([&, i] { answers[size_t(i)] = send(*halls[i % 2], recording); });
    for (std::thread &t : senders) t.join();
    int created = 0;
    for (const Answer &ans : answers) {
        ASSERT_TRUE(ans.status == 201 || ans.status == 200) << ans.status << " " << ans.body << "\n" << a.log();
        created += ans.status == 201;
        EXPECT_EQ(ans.value["id"], answers[0].value["id"]);
    }
    EXPECT_EQ(created, 1);
    for (const Hall *h : halls) EXPECT_EQ(get(*h, "/api/games").value.size(), games.size() + 1);

    for (const Hall *h : halls) EXPECT_EQ(h->log().find(pg.password()), std::string::npos) << h->log();
}

/* gemlift-hall run until it ends, given the environment ENVIRONMENT only:
   its exit status and all it said. */
std::pair<int, std::string> hall_to_its_end(const std::string &db, std::vector<std::string> environment)
{
    testreplay::ProgramDir folder;
    const std::string out = folder.path() + "/out";
    std::vector<std::string> args = {GEMLIFT_HALL, "--listen", "127.0.0.1:0", "--db", db};
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, GEMLIFT_HALL, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return {-1, "cannot start gemlift-hall"};
    /* One still running after 20 s has started, which it should not have: it is killed. */
    int raw = 0;
    for (int waited = 0; waitpid(pid, &raw, WNOHANG) == 0; ++waited) {
        if (waited == 1000) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return {-1, read_text(out)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), read_text(out)};
}

TEST(HallPostgres, APasswordComesFromTheAddressOrLibpqAndIsNeverTold)
{
    if (!postgres_installed()) GTEST_SKIP() << "no PostgreSQL 15 in " << testhall::kPostgresBin << " (postgresql-15)";
    Postgres pg;
    testreplay::ProgramDir home;
    const std::string wrong = "not-" + pg.password();
    /* No ~/.pgpass of the test's user is read: HOME is a folder of its own. */
    const std::string noHome = "HOME=" + home.path();
    struct Refused {
        const char *what;
        std::string db;
        std::vector<std::string> environment;
        const char *said;
    };
    const Refused refused[] = {
        {"a wrong password in the address", pg.address(wrong), {noHome}, "password authentication failed"},
        {"a wrong PGPASSWORD", pg.address(), {noHome, "PGPASSWORD=" + wrong}, "password authentication failed"},
        {"no password at all", pg.address(), {noHome}, "no password supplied"},
        {"a database that is not there", pg.address(pg.password(), "nohall"), {noHome}, "\"nohall\" does not exist"},
        {"no server on the port",
         "postgresql://gemlift:" + wrong + "@127.0.0.1:" + std::to_string(free_port()) + "/hall",
         {noHome},
         "Connection refused"},
    };
    for (const Refused &r : refused) {
        const auto [status, said] = hall_to_its_end(r.db, r.environment);
        EXPECT_EQ(status, 1) << r.what << ": " << said;
        EXPECT_EQ(said.rfind("gemlift-hall: postgresql: ", 0), 0u) << r.what << ": " << said;
        EXPECT_NE(said.find(r.said), std::string::npos) << r.what << ": " << said;
        EXPECT_EQ(said.find(wrong), std::string::npos) << r.what << ": " << said;
        EXPECT_EQ(said.find(pg.password()), std::string::npos) << r.what << ": " << said;
    }

    /* The password from a password file, as libpq reads ~/.pgpass. */
    home.write("pgpass", "127.0.0.1:" + std::to_string(pg.port()) + ":hall:gemlift:" + pg.password() + "\n");
    ASSERT_EQ(chmod((home.path() + "/pgpass").c_str(), 0600), 0);
    testreplay::ProgramDir folder;
    Hall hall(folder.path(), {"--db", pg.address()}, {"PGPASSFILE=" + home.path() + "/pgpass"});
    EXPECT_EQ(get(hall, "/api/games").status, 200);
}

TEST(HallPostgres, AStoppedServerIsAnswered503AndTheHallRecoversByItself)
{
    if (!postgres_installed()) GTEST_SKIP() << "no PostgreSQL 15 in " << testhall::kPostgresBin << " (postgresql-15)";
    Postgres pg;
    constexpr int kGames = 12;
    std::vector<std::string> recordings(kGames);
    {
        std::vector<std::thread> makers;
        for (int i = 0; i < kGames; ++i)
            makers.emplace_back([&, i] { recordings[size_t(i)] = record_quit(20000 + i); });
        for (std::thread &t : makers) t.join();
    }
    testreplay::ProgramDir folder;
    Hall hall(folder.path(), {"--db", pg.address(pg.password()), "--workers", "4", "--sends-per-minute", "100000",
                              "--connections-per-address", "1000"});
    Answer first = send(hall, recordings[0]);
    ASSERT_EQ(first.status, 201) << first.body << "\n" << hall.log();
    const std::string firstReplay = first.value["replay"].get<std::string>();

    /* The load: readers of a table and a sender of every game in turn, each
       answer counted by its status. */
    std::mutex mutex;
    std::map<int, int> statuses;
    std::map<std::string, int64_t> answered; /* sha256 to id, of every 201 */
    std::atomic<bool> done{false};
    std::atomic<int> seen503{0}, seen200{0};
    std::vector<std::thread> load;
    for (int r = 0; r < 4; ++r)
        load.emplace_back([&] {
            while (!done) {
                Answer ans = get(hall, "/api/games?limit=5");
                std::lock_guard lock(mutex);
                ++statuses[ans.status];
                seen503 += ans.status == 503;
                seen200 += ans.status == 200;
            }
        });
    load.emplace_back([&] {
        for (int i = 1; !done; i = i % (kGames - 1) + 1) {
            Answer ans = send(hall, recordings[size_t(i)]);
            std::lock_guard lock(mutex);
            ++statuses[ans.status];
            if (ans.status == 201) answered[ans.value["sha256"].get<std::string>()] = ans.value["id"].get<int64_t>();
        }
    });
    auto wait_for = [](const std::function<bool()> &ready) {
        for (int waited = 0; waited < 3000 && !ready(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ready();
    };
    EXPECT_TRUE(wait_for([&] { return seen200 >= 20; }));

    ASSERT_TRUE(pg.stop()) << pg.log();
    EXPECT_TRUE(wait_for([&] { return seen503 > 0; })) << hall.log();
    /* While it is away: every answer from the store is 503, to be tried
       again; the rest is answered. */
    for (const std::string &path : {std::string("/api/games"), firstReplay, std::string("/hall")}) {
        Answer ans = get(hall, path);
        EXPECT_EQ(ans.status, 503) << path << ": " << ans.body;
        EXPECT_EQ(ans.header("Retry-After"), "5") << path;
    }
    EXPECT_EQ(send(hall, recordings[kGames - 1]).status, 503);
    EXPECT_EQ(get(hall, "/api/today").status, 200);

    pg.start();
    const int before = seen200;
    EXPECT_TRUE(wait_for([&] { return seen200 > before + 20; })) << hall.log();
    done = true;
    for (std::thread &t : load) t.join();
    for (const auto &[status, count] : statuses)
        EXPECT_TRUE(status == 200 || status == 201 || status == 503) << count << " answered " << status;

    /* Every game answered 201 is held, the same entry, and every game sent
       now is taken once. */
    Answer list = get(hall, "/api/games?limit=1000");
    ASSERT_EQ(list.status, 200) << list.body;
    std::map<std::string, int64_t> held;
    for (const json &e : list.value) held[e["sha256"].get<std::string>()] = e["id"].get<int64_t>();
    for (const auto &[sha, id] : answered) EXPECT_EQ(held[sha], id) << "game " << id << " was answered 201";
    for (const std::string &r : recordings) {
        Answer ans = send(hall, r);
        EXPECT_TRUE(ans.status == 201 || ans.status == 200) << ans.status << " " << ans.body;
    }
    EXPECT_EQ(get(hall, "/api/games?limit=1000").value.size(), size_t(kGames));

    /* Stopped and started while the hall is idle: its connections are gone,
       and the next questions are answered on new ones. */
    ASSERT_TRUE(pg.stop()) << pg.log();
    pg.start();
    for (const std::string &path : {std::string("/api/games"), firstReplay, std::string("/hall")})
        EXPECT_EQ(get(hall, path).status, 200) << path;
    EXPECT_EQ(send(hall, recordings[0]).status, 200);
    const std::string log = hall.log();
    EXPECT_NE(log.find("store: postgresql: "), std::string::npos) << log;
    EXPECT_EQ(log.find(pg.password()), std::string::npos) << log;
}

} // namespace

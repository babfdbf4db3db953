/*
 * DESCRIPTION: What the hall of fame's answers cost: the first page of a
 * table and a game's rank from an SQLite store of 1,000 to 1,000,000 games
 * (filled in one transaction beforehand), and, from a real gemlift-hall on
 * the loopback, a game it already holds sent again and a new short game
 * verified and stored (each sent one after another: the time of one answer).
 */
#include <benchmark/benchmark.h>

#include <httplib.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hall/store.h"
#include "support/hall_processes.h"

namespace {

namespace fs = std::filesystem;

std::string scratch_folder()
{
    std::string pattern = (fs::temp_directory_path() / "gemlift-bench-hall.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

/* A store of GAMES games of the three speeds and varied scores, written
   straight into the store's own tables in one transaction. */
std::string filled_store(long games)
{
    const std::string folder = scratch_folder();
    const std::string path = folder + "/hall.db";
    hall::open_sqlite_store(path); /* makes the tables */
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO games (sha256, name, score, level, passage, men, speed, level_wait, clock, "
                       "game_ms, ended, version, received) VALUES (?1, 'Someone', ?2, 3, 0, 0, ?3, 0, ?4, 60000, "
                       "'caught', '1.0', 0)",
                       -1, &insert, nullptr);
    uint32_t seed = 1;
    for (long i = 0; i < games; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::string sha = std::to_string(i);
        sqlite3_bind_text(insert, 1, sha.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, int64_t(seed >> 8) % 500000 * 100);
        sqlite3_bind_int64(insert, 3, i % 3);
        sqlite3_bind_int64(insert, 4, 1700000000 + i);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

void BM_FirstPageOfATable(benchmark::State &state)
{
    const std::string path = filled_store(state.range(0));
    std::unique_ptr<hall::Store> store = hall::open_sqlite_store(path);
    for (auto _ : state) benchmark::DoNotOptimize(store->list(hall::Table{1, std::nullopt, 100}));
    state.SetLabel(std::to_string(state.range(0)) + " games, 100 of one speed");
    fs::remove_all(fs::path(path).parent_path());
}
BENCHMARK(BM_FirstPageOfATable)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/* The rank of the last game of a speed: the most a rank counts. */
void BM_RankOfTheLastGame(benchmark::State &state)
{
    const std::string path = filled_store(state.range(0));
    std::unique_ptr<hall::Store> store = hall::open_sqlite_store(path);
    hall::Game last = store->list(hall::Table{1, std::nullopt, 1000}).back();
    last.score = -1;
    for (auto _ : state) benchmark::DoNotOptimize(store->rank(last, hall::Table{1, std::nullopt, 0}));
    fs::remove_all(fs::path(path).parent_path());
}
BENCHMARK(BM_RankOfTheLastGame)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/* A short recording of its own for each clock. */
std::string record(const std::string &folder, long clock)
{
    const std::string script = folder + "/script.txt", rec = folder + "/game.rec";
    std::ofstream(script) << "move 200 100\ntick 2\nmove 210 110\ntick 1\ncommand 190\n";
    fs::create_directories(folder + "/dir");
    fs::remove(rec);
    const std::string cmd = std::string("'") + GEMLIFT_REPLAY + "' --dir '" + folder + "/dir' --clock " +
                            std::to_string(clock) + " --record '" + rec + "' '" + script + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ifstream f(rec);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

/* gemlift-hall on a free port of the loopback, its games in FOLDER/hall.db
   unless EXTRA says otherwise, no client's sends limited. */
class Hall : public testhall::HallProcess {
public:
    explicit Hall(const std::string &folder, std::vector<std::string> extra = {})
        : testhall::HallProcess(GEMLIFT_HALL, folder, with_no_limit(std::move(extra)))
    {}

private:
    static std::vector<std::string> with_no_limit(std::vector<std::string> extra)
    {
        extra.insert(extra.begin(), {"--sends-per-minute", "1000000", "--connections-per-address", "1000"});
        return extra;
    }
};

void BM_AHeldGameSentAgain(benchmark::State &state)
{
    const std::string folder = scratch_folder();
    const std::string recording = record(folder, 4242);
    {
        Hall hall(folder);
        httplib::Client client("127.0.0.1", hall.port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        if (client.Post("/api/games", recording, "text/plain")->status != 201) std::abort();
        for (auto _ : state)
            if (client.Post("/api/games", recording, "text/plain")->status != 200) state.SkipWithError("not 200");
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_AHeldGameSentAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

/* A new game each time: verified in a child process and stored with a full sync. */
void BM_ANewShortGameVerifiedAndStored(benchmark::State &state)
{
    const std::string folder = scratch_folder();
    std::vector<std::string> recordings;
    for (long clock = 0; clock < 64; ++clock) recordings.push_back(record(folder, 5000 + clock));
    {
        Hall hall(folder);
        httplib::Client client("127.0.0.1", hall.port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(60, 0);
        size_t next = 0;
        for (auto _ : state) {
            if (next == recordings.size()) {
                state.SkipWithError("out of recordings");
                break;
            }
            if (client.Post("/api/games", recordings[next++], "text/plain")->status != 201)
                state.SkipWithError("not 201");
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_ANewShortGameVerifiedAndStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(48);

/* ---------------------------------------------------------------------------
 * Sends held under load: new ten-minute games from many clients at once
 * ------------------------------------------------------------------------- */

/* The script of a ten-minute game of one man: the thief moved every 20 ms
   along the top of the first level's field, where its guards never go, then
   the game quit from the menu. A recording is some 830 kB. */
std::string ten_minute_script()
{
    std::ostringstream s;
    uint32_t seed = 4321;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 10 * 60 * 50; ++i) s << "wait 20\nmove " << 10 + next(460) << " " << 4 + next(36) << "\n";
    s << "command 190\n";
    return s.str();
}

/* COUNT recordings of ten-minute games, each of a clock of its own (so each
   a new game to a hall), made by gemlift-replay processes side by side once
   for the whole run. */
const std::vector<std::string> &ten_minute_games(size_t count)
{
    static testhall::Folder folder;
    static std::vector<std::string> games;
    if (games.size() >= count) return games;
    folder.write("script.txt", ten_minute_script());
    const size_t first = games.size();
    games.resize(count);
    std::atomic<size_t> next{first};
    std::atomic<bool> failed{false};
    std::vector<std::thread> makers;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency() / 2); ++t)
        makers.emplace_back([&] {
            for (size_t i; (i = next++) < count;) {
                const std::string dir = folder.path() + "/" + std::to_string(i);
                fs::create_directories(dir);
                if (testhall::run_in(dir,
                                     {GEMLIFT_REPLAY, "--dir", dir, "--clock", std::to_string(100000 + i), "--record",
                                      dir + "/game.rec", folder.path() + "/script.txt"},
                                     dir + "/log") != 0)
                    failed = true;
                games[i] = testhall::read_text(dir + "/game.rec");
                fs::remove_all(dir);
            }
        });
    for (std::thread &t : makers) t.join();
    if (failed) std::abort();
    return games;
}

/* The CPU a process has used, its own and that of the children it has
   waited for, in clock ticks (/proc/PID/stat). */
struct Cpu {
    double own = 0, children = 0;
};
Cpu cpu_of(pid_t pid)
{
    const std::string stat = testhall::read_text("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    std::vector<double> v;
    while (fields >> f) v.push_back(std::atof(f.c_str()));
    /* After the name: state is the 3rd field; utime, stime, cutime, cstime the 14th to 17th. */
    if (v.size() < 15) return {};
    return {v[11] + v[12], v[13] + v[14]};
}

struct Load {
    size_t sends = 0, answered201 = 0;
    double seconds = 0, p50Ms = 0, p99Ms = 0, maxMs = 0, verifierShare = 0;
};

/* Sends GAMES to the hall from CLIENTS clients, each on a kept connection:
   at RATE sends a second in all (each answer's time counted from when its
   send was due, so a hall that falls behind is seen), or, with RATE 0, each
   client sending its next as soon as it has its answer. */
Load send_all(const Hall &hall, const std::vector<std::string> &games, size_t sends, int clients, double rate)
{
    std::vector<double> ms(sends, 0);
    std::atomic<size_t> next{0}, created{0};
    const Cpu before = cpu_of(hall.pid());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", hall.port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(120, 0);
            for (size_t i; (i = next++) < sends;) {
                auto due = std::chrono::steady_clock::now();
                if (rate > 0) {
                    due = start + std::chrono::microseconds(int64_t(double(i) * 1e6 / rate));
                    std::this_thread::sleep_until(due);
                }
                auto answer = client.Post("/api/games", games[i], "text/plain");
                ms[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - due).count();
                if (answer && answer->status == 201) ++created;
            }
        });
    for (std::thread &t : threads) t.join();
    Load load;
    load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Cpu after = cpu_of(hall.pid());
    const double own = after.own - before.own, children = after.children - before.children;
    load.verifierShare = own + children > 0 ? children / (own + children) : 0;
    load.sends = sends;
    load.answered201 = created;
    std::sort(ms.begin(), ms.end());
    load.p50Ms = ms[sends / 2];
    load.p99Ms = ms[std::min(sends - 1, sends * 99 / 100)];
    load.maxMs = ms.back();
    return load;
}

/* One PostgreSQL for the run, a database of its own for each hall. */
std::string postgres_database()
{
    static std::unique_ptr<testhall::PostgresServer> server;
    static int made = 0;
    if (!server) server = std::make_unique<testhall::PostgresServer>();
    const std::string name = "load" + std::to_string(++made);
    server->make_database(name);
    return server->address(server->password(), name);
}

/* Args: the store (0 SQLite, 1 PostgreSQL), the workers, and the sends a
   second asked for (0: as many as the hall can take, from twice as many
   clients as workers). */
void BM_SendsHeld(benchmark::State &state)
{
    const bool postgres = state.range(0) == 1;
    const int workers = int(state.range(1));
    const double rate = double(state.range(2));
    if (postgres && !testhall::postgres_installed()) {
        state.SkipWithError("no PostgreSQL 15 (postgresql-15)");
        return;
    }
    const size_t sends = rate > 0 ? size_t(rate * 20) : size_t(40 * workers + 40);
    const std::vector<std::string> &games = ten_minute_games(sends);
    Load load;
    for (auto _ : state) {
        testhall::Folder folder;
        std::vector<std::string> extra = {"--workers", std::to_string(workers)};
        if (postgres) extra.insert(extra.end(), {"--db", postgres_database()});
        Hall hall(folder.path(), extra);
        load = send_all(hall, games, sends, rate > 0 ? 64 : 2 * workers, rate);
        state.SetIterationTime(load.seconds);
    }
    if (load.answered201 != load.sends)
        state.SkipWithError((std::to_string(load.sends - load.answered201) + " sends not answered 201").c_str());
    state.counters["sends_per_s"] = double(load.sends) / load.seconds;
    state.counters["p50_ms"] = load.p50Ms;
    state.counters["p99_ms"] = load.p99Ms;
    state.counters["max_ms"] = load.maxMs;
    state.counters["verifier_cpu_share"] = load.verifierShare;
    state.SetLabel(std::string(postgres ? "PostgreSQL" : "SQLite") + ", " + std::to_string(workers) + " workers, " +
                   (rate > 0 ? std::to_string(int(rate)) + " a second asked" : "as fast as answered") + ", " +
                   std::to_string(sends) + " ten-minute games");
}
BENCHMARK(BM_SendsHeld)
    ->ArgNames({"postgres", "workers", "rate"})
    ->Args({0, 1, 0})
    ->Args({0, 4, 0})
    ->Args({0, 15, 0})
    ->Args({0, 15, 20})
    ->Args({1, 1, 0})
    ->Args({1, 4, 0})
    ->Args({1, 15, 0})
    ->Args({1, 15, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

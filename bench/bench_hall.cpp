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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hall/store.h"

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

/* gemlift-hall on a free port of the loopback, stopped when it goes. */
class Hall {
public:
    explicit Hall(const std::string &folder)
    {
        std::vector<std::string> args = {
            GEMLIFT_HALL,         "--listen", "127.0.0.1:0", "--db", "sqlite:" + folder + "/hall.db",
            "--sends-per-minute", "1000000"};
        int out[2];
        if (pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, GEMLIFT_HALL, &fa, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
        close(out[0]);
        port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }
    ~Hall()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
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

} // namespace

BENCHMARK_MAIN();

/*
 * DESCRIPTION: What verifying a recording costs: games of 1, 10 and 30 minutes
 * of play (the thief moved every 20 ms across the field, the boxes at each
 * game's end answered, a new game started), recorded headless as the desktop
 * records them, then verified as gemlift-replay --verify does; beside it the
 * same game run from its script with no recording and no checks, the floor
 * of what a replay can cost. The counter says game seconds verified per
 * second on one core.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/replay/replay.h"

namespace {

/* The script of a game of minutes of play. */
std::string script_of(int minutes)
{
    std::ostringstream s;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const int steps = minutes * 60 * 50;
    for (int i = 0; i < steps; ++i) {
        s << "wait 20\nmove " << 10 + next(460) << " " << 10 + next(190) << "\n";
        /* Every second the keys that answer the boxes at a game's end in turn
           (the name, the table, Yes to play again), harmless in play. */
        if (i % 50 == 49) s << "key Y\nkey Enter\n";
    }
    s << "command 190\n";
    return s.str();
}

struct Game {
    std::string script, recording;
};

/* Each length's game, recorded once. */
const Game &game_of(int minutes)
{
    static std::map<int, Game> games;
    auto it = games.find(minutes);
    if (it != games.end()) return it->second;
    static const std::string folder = [] {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/gemlift-bench-verify-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(folder); });
        return pattern;
    }();
    Game g;
    g.script = script_of(minutes);
    g.recording = folder + "/game" + std::to_string(minutes) + ".rec";
    replay::Options options;
    options.dir = folder;
    options.clock = 1234;
    options.record = g.recording;
    options.version = "bench";
    std::istringstream in(g.script);
    std::ostringstream out, err;
    if (replay::run(in, out, err, options) != 0) {
        std::fprintf(stderr, "recording the game failed: %s\n", err.str().c_str());
        std::abort();
    }
    return games.emplace(minutes, std::move(g)).first->second;
}

void BM_Verify(benchmark::State &state)
{
    const int minutes = int(state.range(0));
    const Game &g = game_of(minutes);
    replay::RecordingOptions options;
    options.dir = std::filesystem::path(g.recording).parent_path().string();
    options.verify = true;
    options.version = "bench";
    for (auto _ : state) {
        std::ostringstream out, err;
        if (replay::run_recording(g.recording, out, err, options) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        benchmark::DoNotOptimize(out.str());
    }
    state.counters["game_s_per_s"] =
        benchmark::Counter(double(minutes) * 60 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_kB"] = double(std::filesystem::file_size(g.recording)) / 1024.0;
}

/* The same game from its script: no recording read, no check made. */
void BM_RunWithoutChecks(benchmark::State &state)
{
    const int minutes = int(state.range(0));
    const Game &g = game_of(minutes);
    replay::Options options;
    options.dir = std::filesystem::path(g.recording).parent_path().string();
    options.clock = 1234;
    for (auto _ : state) {
        std::istringstream in(g.script);
        std::ostringstream out, err;
        if (replay::run(in, out, err, options) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
    }
    state.counters["game_s_per_s"] =
        benchmark::Counter(double(minutes) * 60 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Verify)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RunWithoutChecks)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();

/*
 * DESCRIPTION: Benchmarks of the settings file's reader and writer on files of
 * every shape, below and above the size the reader takes (1 MiB): blank lines,
 * one huge line, many keys, and the game's own small file. "Read" is what the
 * game does at each use of its records (the table's two values in one reading,
 * then the speed and the pause), "Write" one write of the table. Besides the
 * time, each reports the file's size and the most heap the operation held at
 * once (peak_heap), counted by this program's own operator new.
 * Run: build-tests/bench_settings (tools/run-benchmarks.sh runs every benchmark).
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/api.h"

/* ------------------------------------------------------------------------ */
/* The heap, counted                                                        */
/* ------------------------------------------------------------------------ */

namespace {

std::atomic<size_t> g_live{0}, g_peak{0};

void *counted(size_t size)
{
    /* A header in front of each block holds its size, for the delete. */
    void *block = std::malloc(size + sizeof(std::max_align_t));
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t *>(block) = size;
    size_t live = g_live += size;
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {}
    return static_cast<char *>(block) + sizeof(std::max_align_t);
}

void uncounted(void *p)
{
    if (p == nullptr) return;
    void *block = static_cast<char *>(p) - sizeof(std::max_align_t);
    g_live -= *static_cast<size_t *>(block);
    std::free(block);
}

} // namespace

void *operator new(size_t size) { return counted(size); }
void *operator new[](size_t size) { return counted(size); }
void operator delete(void *p) noexcept { uncounted(p); }
void operator delete[](void *p) noexcept { uncounted(p); }
void operator delete(void *p, size_t) noexcept { uncounted(p); }
void operator delete[](void *p, size_t) noexcept { uncounted(p); }

namespace {

/* ------------------------------------------------------------------------ */
/* The files                                                                */
/* ------------------------------------------------------------------------ */

const std::string kGame = "[Gemlift]\nLevelWait=0\nSpeed=1\nScores=9000,8000,7000,6000,5000,4000,3000,2000,1000,500\n"
                          "NAMES=Ann,Ben,Cy,Dee,Eve,Fay,Gus,Hal,Ida,Jo\n";

struct Shape {
    const char *name;
    size_t size; /* bytes, about */
    std::function<void(std::ofstream &, size_t)> fill;
};

void blank_lines(std::ofstream &out, size_t size)
{
    const std::string chunk(1 << 20, '\n');
    out << kGame;
    for (size_t n = kGame.size(); n < size; n += chunk.size())
        out.write(chunk.data(), long(std::min(chunk.size(), size - n)));
}

void one_huge_line(std::ofstream &out, size_t size)
{
    out << kGame << "Huge=" << std::string(size > kGame.size() + 6 ? size - kGame.size() - 6 : 0, 'x') << "\n";
}

void many_keys(std::ofstream &out, size_t size)
{
    std::string text = kGame;
    for (int i = 0; text.size() + 16 < size; i++) text += "Key" + std::to_string(i) + "=v\n";
    out << text;
}

constexpr size_t kMiB = 1 << 20;

const Shape kShapes[] = {
    {"the game's own file", kGame.size(), [](std::ofstream &out, size_t) { out << kGame; }},
    {"blank lines, 512 KiB", kMiB / 2, blank_lines},
    {"blank lines, 1 MiB", kMiB, blank_lines},
    {"one huge line, 1 MiB", kMiB, one_huge_line},
    {"many keys, 1 MiB", kMiB, many_keys},
    {"blank lines, 1 MiB and a byte", kMiB + 1, blank_lines},
    {"blank lines, 50 MB", 50 * 1000 * 1000, blank_lines},
    {"one huge line, 50 MB", 50 * 1000 * 1000, one_huge_line},
    {"blank lines, 100 MB", 100 * 1000 * 1000, blank_lines},
};

/* A folder of this run holding one file of each shape. */
class Files {
public:
    Files()
    {
        char pattern[] = "/tmp/gemlift-bench-settings.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        folder_ = pattern;
        for (const Shape &shape : kShapes) {
            std::ofstream out(path(shape), std::ios::binary | std::ios::trunc);
            shape.fill(out, shape.size);
        }
    }
    ~Files()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string path(const Shape &shape) const { return folder_ + "/" + std::to_string(&shape - kShapes) + ".ini"; }

private:
    std::string folder_;
};

const Files &files()
{
    static Files made;
    return made;
}

/* ------------------------------------------------------------------------ */
/* The benchmarks                                                           */
/* ------------------------------------------------------------------------ */

/* The reads of one use of the records: the table's two values whole, then the
   speed and the pause, one character each. */
void read_records(const std::string &file)
{
    std::unique_ptr<char[]> scores(new char[PROFILE_MAX_SIZE + 1]), names(new char[PROFILE_MAX_SIZE + 1]);
    LPCSTR keys[2] = {"Scores", "Names"};
    LPCSTR defaults[2] = {"0,0,0,0,0,0,0,0,0,0", "-,-,-,-,-,-,-,-,-,-"};
    const LPSTR buffers[2] = {scores.get(), names.get()};
    const int sizes[2] = {PROFILE_MAX_SIZE + 1, PROFILE_MAX_SIZE + 1};
    benchmark::DoNotOptimize(GetPrivateProfileKeys("Gemlift", keys, defaults, buffers, sizes, 2, file.c_str()));
    char speed[2], wait[2];
    GetPrivateProfileString("Gemlift", "Speed", "", speed, sizeof speed, file.c_str());
    GetPrivateProfileString("Gemlift", "LevelWait", "0", wait, sizeof wait, file.c_str());
    benchmark::DoNotOptimize(speed[0] + wait[0]);
}

/* The table written back as the end of a game writes it (a file above the
   limit refuses it and stays as it is). */
void write_records(const std::string &file)
{
    /* Two tables in turn, so every write replaces the file. */
    static bool other = false;
    other = !other;
    LPCSTR keys[2] = {"Scores", "NAMES"};
    LPCSTR values[2] = {"9000,8000,7000,6000,5000,4000,3000,2000,1000,500",
                        other ? "Zed,Ben,Cy,Dee,Eve,Fay,Gus,Hal,Ida,Jo" : "Ann,Ben,Cy,Dee,Eve,Fay,Gus,Hal,Ida,Jo"};
    benchmark::DoNotOptimize(WritePrivateProfileKeys("Gemlift", keys, values, 2, file.c_str()));
}

void run(benchmark::State &state, const Shape &shape, void (*operation)(const std::string &))
{
    const std::string file = files().path(shape);
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = g_live.load();
        g_peak = before;
        operation(file);
        peak = std::max(peak, g_peak.load() - before);
    }
    state.counters["file_bytes"] = double(std::filesystem::file_size(file));
    state.counters["peak_heap"] = double(peak);
}

const bool g_registered = [] {
    for (const Shape &shape : kShapes) {
        benchmark::RegisterBenchmark((std::string("Read/") + shape.name).c_str(), [&shape](benchmark::State &s) {
            run(s, shape, read_records);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Write/") + shape.name).c_str(), [&shape](benchmark::State &s) {
            run(s, shape, write_records);
        })->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();

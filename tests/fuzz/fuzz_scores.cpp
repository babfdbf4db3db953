/*
 * DESCRIPTION: libFuzzer target of the high-score table: any bytes as the
 * settings file (whole, or as the Scores and Names values of one), read by the
 * real ReadHighScores from a scratch folder (on /dev/shm where it exists), a
 * result ranked and inserted with FindRank and InsertHighScore, written back by
 * WriteHighScores and read again. Every name fits its entry and holds no comma
 * or line break, the table stays in its order around the new entry, and what
 * is written reads back as the same table, every name beside its score.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "game/gemlift.h"
#include "highscor/highscor.h"
#include "platform/internal/instance.h"
#include "platform/testing/headless.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::require;

std::string g_folder;

void start()
{
    g_folder = fuzz::scratch_folder("scores");
    plat::headless::Options options;
    options.modulePath = g_folder + "/gemlift";
    plat::headless::install(options);
    hInst = plat::program_instance();
    hWnd = nullptr;
}

void check_entries()
{
    for (int k = 0; k <= HIGHSCORES; k++) {
        const char *name = HighScoreArray[k].name;
        size_t n = ::strnlen(name, NAMESIZE);
        require(n < NAMESIZE);
        require(std::strpbrk(name, ",\r\n") == nullptr);
        require(ScorePtr[k] == &HighScoreArray[k]);
    }
    require(HighScoreArray[HIGHSCORES].name[0] == '\0' && HighScoreArray[HIGHSCORES].score == 0);
}

std::string without_line_breaks(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

} // namespace

/* The first byte chooses: even, the rest is the whole file; odd, the rest is
   split at its first 0xFF into the Scores and the Names value of a file that
   also holds a Speed. The last four bytes are the points of the new result. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_folder.empty()) start();
    if (size < 1 || size > 20000) return 0;
    std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string text;
    if (data[0] % 2 == 0) {
        text = std::string(rest);
    } else {
        size_t cut = rest.find('\xFF');
        std::string_view scores = rest.substr(0, cut);
        std::string_view names = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        text = "[Gemlift]\nSpeed=2\nScores=" + without_line_breaks(scores) + "\nNAMES=" + without_line_breaks(names) +
               "\n";
    }
    {
        std::ofstream out(g_folder + "/TOVARIN.INI", std::ios::binary | std::ios::trunc);
        out << text;
    }
    LONG points = 0;
    if (size >= 5) std::memcpy(&points, data + size - 4, sizeof points);

    ReadHighScores();
    check_entries();
    const short speed = GetSpeed();

    short rank = FindRank(points);
    require(rank >= 0 && rank <= HIGHSCORES);
    for (short k = 0; k < rank; k++) require(HighScoreArray[k].score >= points);
    if (rank < HIGHSCORES) {
        require(HighScoreArray[rank].score < points);
        HIGHSCORE below[HIGHSCORES];
        std::memcpy(below, HighScoreArray, sizeof below);
        HighScoreArray[HIGHSCORES].score = points;
        StoreName(std::string(rest.substr(0, 40)).c_str(), TYPEDNAMECHARS, HighScoreArray[HIGHSCORES].name);
        InsertHighScore(rank);
        require(HighScoreArray[rank].score == points);
        for (short k = rank + 1; k < HIGHSCORES; k++)
            require(HighScoreArray[k].score == below[k - 1].score &&
                    std::strcmp(HighScoreArray[k].name, below[k - 1].name) == 0);
        HighScoreArray[HIGHSCORES] = HIGHSCORE{};
    }

    HIGHSCORE written[HIGHSCORES];
    std::memcpy(written, HighScoreArray, sizeof written);
    require(WriteHighScores() == 1);
    ReadHighScores();
    check_entries();
    for (int k = 0; k < HIGHSCORES; k++) {
        require(HighScoreArray[k].score == written[k].score);
        require(std::strcmp(HighScoreArray[k].name, written[k].name) == 0);
    }
    require(GetSpeed() == speed);
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(g_folder)) {
        (void)e;
        ++entries;
    }
    require(entries == 1);
    return 0;
}

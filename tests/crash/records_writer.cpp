/*
 * DESCRIPTION: gemlift-records-writer, the process the crash test kills: the
 * real records code on the headless backend, with the program at DIR/gemlift.
 *   gemlift-records-writer DIR POINTS  the end of a game with POINTS points: the
 *                                      name box gets "p" POINTS, the table is
 *                                      written and shown
 *   gemlift-records-writer DIR --check a start of the program (which clears what
 *                                      killed writers left), then the table read
 *                                      and checked: every name belongs to its
 *                                      score ("p" score, or "-" for 0)
 * Exits 0 when done (or paired), 1 when the table is mixed, 2 on bad arguments.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/gemlift.h"
#include "highscor/highscor.h"
#include "platform/internal/instance.h"
#include "platform/testing/headless.h"

namespace {

/* Answers the boxes as a player would; a message box is shown on standard
   error and closed. */
bool answer(uint64_t deadline, const std::string &name)
{
    auto windows = plat::headless::windows();
    if (windows.empty()) return false;
    const auto &top = windows.front();
    if (top.title == "New High Score") {
        plat::headless::type_text(name);
        plat::headless::key(VK_RETURN, 0);
        return true;
    }
    if (top.title == "High Scores" || top.kind == "message") {
        if (top.kind == "message" && !top.texts.empty()) std::fprintf(stderr, "message: %s\n", top.texts[0].c_str());
        plat::headless::key(VK_RETURN, 0);
        return true;
    }
    if (deadline == UINT64_MAX) return false;
    plat::headless::set_now_us(deadline);
    return true;
}

int check_table()
{
    int mixed = 0;
    for (int k = 0; k < HIGHSCORES; k++) {
        const HIGHSCORE &e = HighScoreArray[k];
        std::string expected = e.score == 0 ? "-" : "p" + std::to_string(e.score);
        if (expected != e.name) {
            std::printf("rank %d: score %ld with the name \"%s\"\n", k + 1, (long)e.score, e.name);
            mixed = 1;
        }
    }
    return mixed;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gemlift-records-writer DIR POINTS|--check\n");
        return 2;
    }
    plat::headless::Options options;
    options.modulePath = std::string(argv[1]) + "/gemlift";
    plat::headless::install(options);
    hInst = plat::program_instance();
    hWnd = nullptr;

    ReadHighScores();
    if (std::strcmp(argv[2], "--check") == 0) return check_table();

    char *end = nullptr;
    long points = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || points <= 0) return 2;
    const std::string name = "p" + std::to_string(points);
    plat::headless::set_idle_hook([&](uint64_t deadline) { return answer(deadline, name); });
    try {
        CheckHighScore(points);
    } catch (const plat::headless::ScriptEnded &) {
        std::fprintf(stderr, "gemlift-records-writer: a box stayed open\n");
        return 1;
    }
    plat::headless::set_idle_hook(nullptr);
    return 0;
}

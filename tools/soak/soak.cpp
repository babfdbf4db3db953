/*
 * DESCRIPTION: gemlift-soak, the endurance run: the real program on the headless
 * backend through a long session of play (timer ticks, repaints, level advances
 * collected by moving the thief onto every jewel, new games by command 115, and
 * whole games played to their end: men lost, the name box answered, the table
 * written and shown, "Play again?" answered, the options written), checking
 * that the live GDI objects, the open windows and the resident memory stay
 * where the first game left them, and that the program's folder holds only the
 * settings file. Prints its figures; exits 1 on growth or when the session
 * could not be played as planned.
 *   gemlift-soak [--ticks N] [--repaints N] [--advances N] [--games N] [--whole-games N]
 */

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/gemlift.h"
#include "platform/api.h"
#include "platform/program.h"
#include "platform/testing/headless.h"
#include "proc_status.h"

/* Under AddressSanitizer freed memory waits in a quarantine of 256 MB before it
   is reused, which would read as growth of the resident memory: keep it small.
   Without the sanitizer nothing calls this. */
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=4:thread_local_quarantine_size_kb=64"; }

namespace {

struct Plan {
    long ticks = 1000000;
    long repaints = 10000;
    long advances = 1000;
    long games = 100;       /* new games started by command 115 */
    long wholeGames = 1000; /* games played to their end, with their boxes */
};

struct Sample {
    plat::headless::ObjectCounts objects;
    size_t windows = 0;
    long rssKb = 0;
    bool afterWholeGame = false; /* taken after a game had been played to its end */
};

bool same_objects(const Sample &a, const Sample &b)
{
    return a.objects.dc == b.objects.dc && a.objects.bitmap == b.objects.bitmap && a.objects.brush == b.objects.brush &&
           a.objects.pen == b.objects.pen && a.objects.region == b.objects.region && a.windows == b.windows;
}

void print_sample(const char *label, const Sample &s)
{
    std::printf("%-28s DCs %d  bitmaps %d  brushes %d  pens %d  regions %d  windows %zu  VmRSS %ld kB\n", label,
                s.objects.dc, s.objects.bitmap, s.objects.brush, s.objects.pen, s.objects.region, s.windows, s.rssKb);
}

/* The session, played one step at each call of the idle hook: the program has
   handled everything the step before gave it and waits for more. */
class Session {
public:
    Session(const Plan &plan, std::string folder) : plan_(plan), folder_(std::move(folder)) { begin_game(); }

    bool step(uint64_t deadline)
    {
        if (failed_) return false;
        auto windows = plat::headless::windows();
        if (!windows.empty() && windows.front().kind != "main") return answer(windows.front(), deadline);
        if (optionsDue_) {
            optionsDue_ = false;
            PostMessage(main_(), WM_COMMAND, IDM_OPTIONS, 0);
            return true;
        }
        if (ending_ != Ending::None) return end_whole_game();
        if (collecting_) return collect();
        const long ticksDone = ticks_ - gameTicksStart_;
        if (advancesInGame_ < advancesPlanned_ &&
            ticksDone >= (advancesInGame_ + 1) * ticksPlanned_ / (advancesPlanned_ + 1)) {
            collecting_ = true;
            levelBefore_ = level;
            tried_ = -1;
            return collect();
        }
        if (repaintsInGame_ < repaintsPlanned_ &&
            ticksDone >= (repaintsInGame_ + 1) * ticksPlanned_ / (repaintsPlanned_ + 1)) {
            InvalidateRect(main_(), nullptr, TRUE);
            ++repaintsInGame_;
            ++repaints_;
            return true;
        }
        if (ticksDone < ticksPlanned_) {
            /* A deadline asked for twice means the last tick never reached the program. */
            if (deadline == UINT64_MAX || deadline == lastTickDeadline_)
                return fail("the game timer did not deliver its tick");
            lastTickDeadline_ = deadline;
            plat::headless::set_now_us(deadline);
            ++ticks_;
            return true;
        }
        return end_game();
    }

    bool failed() const { return failed_; }
    void report_totals(double seconds) const
    {
        std::printf("played: %ld ticks, %ld repaints, %ld level advances, %ld new games, %ld whole games in %.1f s\n",
                    ticks_, repaints_, advances_, newGames_, wholeGames_, seconds);
        std::printf("boxes answered: %ld name boxes, %ld tables, %ld \"Play again?\", %ld options boxes\n", nameBoxes_,
                    tables_, playAgains_, optionBoxes_);
    }
    bool played_as_planned() const { return newGames_ == plan_.games && wholeGames_ == plan_.wholeGames; }
    const std::vector<Sample> &samples() const { return samples_; }

private:
    static HWND main_() { return plat::headless::main_window(); }

    bool fail(const std::string &why)
    {
        std::fprintf(stderr, "gemlift-soak: %s (game %ld, level %d, tick %ld)\n", why.c_str(), newGames_, level,
                     ticks_);
        failed_ = true;
        return false;
    }

    long total_games() const { return plan_.games + plan_.wholeGames + 1; }
    long games_begun() const { return newGames_ + wholeGames_; }

    void begin_game()
    {
        const long g = games_begun();
        const long games = total_games(); /* the first game, then every new one */
        auto share = [&](long total) { return total / games + (g < total % games ? 1 : 0); };
        ticksPlanned_ = share(plan_.ticks);
        repaintsPlanned_ = share(plan_.repaints);
        advancesPlanned_ = share(plan_.advances);
        gameTicksStart_ = ticks_;
        repaintsInGame_ = advancesInGame_ = 0;
    }

    /* Moves the thief onto the first jewel still present; the hit box runs from
       the thief's position + 8 to + 24, and the thief must stay inside the field. */
    bool collect()
    {
        if (level != levelBefore_) {
            collecting_ = false;
            ++advancesInGame_;
            ++advances_;
            /* Disarmed, as when the player switches to another program: the ticks
               that follow cannot cost a man, so no game ends early. */
            plat::headless::desktop_focus(false);
            return true;
        }
        const short count = (short)((ShownLevel() + 2) * 2);
        for (short i = 0; i < count; ++i) {
            if (!jewel[i].present) continue;
            if (i == tried_) return fail("the thief could not take jewel " + std::to_string(i));
            tried_ = i;
            int x = jewel[i].x - 8, y = jewel[i].y - 8;
            x = x < field.left + 2 ? field.left + 2 : x > field.right - 24 ? field.right - 24 : x;
            y = y < field.top + 2 ? field.top + 2 : y > field.bottom - 24 ? field.bottom - 24 : y;
            plat::headless::mouse_move(main_(), x, y);
            return true;
        }
        return fail("the level has no jewel left but did not advance");
    }

    bool end_game()
    {
        if (plat::headless::windows().size() != 1) return fail("a box is open at the end of a game");
        Sample s;
        s.objects = plat::headless::object_counts();
        s.windows = plat::headless::windows().size();
        s.rssKb = procstatus::field_kb(0, "VmRSS");
        s.afterWholeGame = wholeGames_ > 0;
        samples_.push_back(s);
        /* The whole games spread evenly among the others; the last game ends the program. */
        const long g = games_begun(), others = total_games() - 1;
        if (g >= others) {
            PostMessage(main_(), WM_COMMAND, IDM_EXIT, 0);
        } else if ((g + 1) * plan_.wholeGames / others > g * plan_.wholeGames / others) {
            /* A fresh table every ten whole games, so each of them reaches the name box. */
            if (wholeGames_ % 10 == 0) std::remove((folder_ + "/TOVARIN.INI").c_str());
            ending_ = Ending::TakeJewel;
            plat::headless::desktop_focus(true);
            return end_whole_game();
        } else {
            PostMessage(main_(), WM_COMMAND, IDM_PLAYAGAIN, 0);
            ++newGames_;
            begin_game();
        }
        return true;
    }

    /* A game ended as a player ends it: a jewel for a score above 0, then the
       thief in and out of the field until no man is left; the last move out
       asks "Play again?" after the high-score boxes. */
    bool end_whole_game()
    {
        if (ending_ == Ending::TakeJewel) {
            ending_ = Ending::Lose;
            const short count = (short)((ShownLevel() + 2) * 2);
            for (short i = 0; i < count; ++i) {
                if (!jewel[i].present) continue;
                int x = jewel[i].x - 8, y = jewel[i].y - 8;
                x = x < field.left + 2 ? field.left + 2 : x > field.right - 24 ? field.right - 24 : x;
                y = y < field.top + 2 ? field.top + 2 : y > field.bottom - 24 ? field.bottom - 24 : y;
                plat::headless::mouse_move(main_(), x, y);
                thiefInField_ = true;
                return true;
            }
        }
        if (++movesInEnding_ > 100) return fail("the game did not end after 100 moves in and out of the field");
        /* Into the field's middle (any jewel there is taken) and back down into the status bar. */
        if (thiefInField_) plat::headless::mouse_move(main_(), (field.left + field.right) / 2, statusBar.top + 8);
        else
            plat::headless::mouse_move(main_(), field.left + 4, field.top + 4);
        thiefInField_ = !thiefInField_;
        return true;
    }

    /* The boxes of a game's end and of the options, answered as a player would. */
    bool answer(const plat::headless::WindowInfo &top, uint64_t deadline)
    {
        if (top.title == "New High Score") {
            plat::headless::type_text("Soak " + std::to_string(wholeGames_ + 1));
            plat::headless::key(VK_RETURN, 0);
            ++nameBoxes_;
            return true;
        }
        if (top.title == "High Scores") {
            plat::headless::key(VK_RETURN, 0);
            ++tables_;
            return true;
        }
        if (top.title == "Gemlift Options") {
            /* Another speed each time, the pause left off: Beginner, Intermediate, Expert. */
            static const int speeds[] = {'B', 'I', 'E'};
            plat::headless::key(speeds[optionBoxes_ % 3], 0);
            plat::headless::key(VK_RETURN, 0);
            ++optionBoxes_;
            return true;
        }
        if (top.kind == "message" && !top.texts.empty() && top.texts[0] == "Play again?") {
            if (ending_ == Ending::None) return fail("\"Play again?\" outside a whole game");
            plat::headless::key(VK_RETURN, 0);
            ++playAgains_;
            ending_ = Ending::None;
            movesInEnding_ = 0;
            ++wholeGames_;
            begin_game();
            plat::headless::desktop_focus(false);
            optionsDue_ = true;
            return true;
        }
        if (top.kind == "message") return fail("the program said: " + (top.texts.empty() ? "" : top.texts[0]));
        /* Boxes that close themselves as time passes ("Get ready..."). */
        if (deadline == UINT64_MAX) return fail("the box \"" + top.title + "\" stays open");
        plat::headless::set_now_us(deadline);
        return true;
    }

    enum class Ending { None, TakeJewel, Lose };

    Plan plan_;
    std::string folder_;
    bool failed_ = false;
    Ending ending_ = Ending::None;
    bool thiefInField_ = false, optionsDue_ = false;
    long movesInEnding_ = 0, wholeGames_ = 0, nameBoxes_ = 0, tables_ = 0, playAgains_ = 0, optionBoxes_ = 0;
    long ticks_ = 0, repaints_ = 0, advances_ = 0, newGames_ = 0;
    long ticksPlanned_ = 0, repaintsPlanned_ = 0, advancesPlanned_ = 0;
    long gameTicksStart_ = 0, repaintsInGame_ = 0, advancesInGame_ = 0;
    uint64_t lastTickDeadline_ = 0;
    bool collecting_ = false;
    short levelBefore_ = 0;
    short tried_ = -1;
    std::vector<Sample> samples_;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: gemlift-soak [--ticks N] [--repaints N] [--advances N] [--games N] [--whole-games N]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Plan plan;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        long *target = a == "--ticks"         ? &plan.ticks
                       : a == "--repaints"    ? &plan.repaints
                       : a == "--advances"    ? &plan.advances
                       : a == "--games"       ? &plan.games
                       : a == "--whole-games" ? &plan.wholeGames
                                              : nullptr;
        if (target == nullptr || i + 1 >= argc) return usage();
        char *end = nullptr;
        *target = std::strtol(argv[++i], &end, 10);
        if (*end != '\0' || *target < 0) return usage();
    }
    /* Level 13's last jewel ends the game with the closing passage's boxes: every
       game stays below it. */
    if ((plan.advances + plan.games + plan.wholeGames) / (plan.games + plan.wholeGames + 1) > MAXLEVEL - 2) {
        std::fprintf(stderr, "gemlift-soak: at most %d level advances a game\n", MAXLEVEL - 2);
        return 2;
    }

    /* The program's folder: a fresh one, where nothing is read or left behind. */
    char folder[] = "/tmp/gemlift-soak.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("gemlift-soak: mkdtemp");
        return 1;
    }
    plat::headless::Options options;
    options.modulePath = std::string(folder) + "/gemlift";
    options.calendarSeconds = 1234;
    plat::headless::install(options);

    Session session(plan, folder);
    plat::headless::set_idle_hook([&](uint64_t deadline) { return session.step(deadline); });
    const auto started = std::chrono::steady_clock::now();
    int result = -1;
    try {
        result = plat::run_program();
    } catch (const plat::headless::ScriptEnded &) {}
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    plat::headless::set_idle_hook(nullptr);
    /* Nothing of the game's but its settings file (once a game wrote it). */
    std::vector<std::string> left;
    std::error_code ec;
    for (auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename() != "TOVARIN.INI") left.push_back(entry.path().filename());
    std::filesystem::remove_all(folder, ec);

    session.report_totals(seconds);
    const auto &samples = session.samples();
    bool grew = session.failed();
    if (!session.failed() && !session.played_as_planned()) {
        std::fprintf(stderr, "gemlift-soak: the session ended before every game was played\n");
        grew = true;
    }
    for (auto &name : left) {
        std::fprintf(stderr, "gemlift-soak: the program's folder holds %s besides the settings file\n", name.c_str());
        grew = true;
    }
    if (result != 0) {
        std::fprintf(stderr, "gemlift-soak: the program did not end through Exit with status 0\n");
        grew = true;
    }
    if (!samples.empty()) {
        const Sample &first = samples.front();
        print_sample("after the first game:", first);
        long peak = first.rssKb;
        for (size_t g = 1; g < samples.size(); ++g) {
            if (!same_objects(samples[g], first)) {
                std::fprintf(stderr, "gemlift-soak: the live objects at the end of game %zu differ from the first's\n",
                             g + 1);
                print_sample("", samples[g]);
                grew = true;
            }
            if (samples[g].rssKb > peak) peak = samples[g].rssKb;
        }
        const Sample &last = samples.back();
        print_sample("after the last game:", last);
        /* A leak climbs game after game; a cache filling up levels off early. */
        std::printf("VmRSS (kB) at the end of game");
        const size_t stride = samples.size() > 10 ? samples.size() / 10 : 1;
        for (size_t g = 0; g < samples.size(); g += stride) std::printf(" %zu: %ld", g + 1, samples[g].rssKb);
        std::printf("\n");
        /* The games of the last quarter against the warm-up: their median, so a
           passing swing of the allocator (large under the sanitizers) is not read
           as growth, with some slack for its bookkeeping. A leak of even a few
           bytes a tick, repaint, level or game's end passes that many times
           over; leaks of GDI objects show in the counts above. The warm-up is
           the first quarter of the games, and at least until one game has been
           played to its end: the boxes' first use, and under the sanitizer its
           quarantine of freed memory, fill up once. */
        size_t warm = samples.size() / 4;
        while (warm + 1 < samples.size() && !samples[warm].afterWholeGame && plan.wholeGames > 0) ++warm;
        const Sample &baseline = samples[warm];
        std::vector<long> tail;
        for (size_t g = samples.size() - (samples.size() + 3) / 4; g < samples.size(); ++g)
            tail.push_back(samples[g].rssKb);
        std::sort(tail.begin(), tail.end());
        const long lateKb = tail[tail.size() / 2];
        const long slackKb = 2048;
        std::printf("resident memory growth after the warm-up (game %zu, %ld kB): %+ld kB (median of the last quarter "
                    "of the games; peak %ld kB, allowed %ld kB)\n",
                    warm + 1, baseline.rssKb, lateKb - baseline.rssKb, peak, slackKb);
        if (lateKb - baseline.rssKb > slackKb) {
            std::fprintf(stderr, "gemlift-soak: the resident memory grew\n");
            grew = true;
        }
    }
    Sample after;
    after.objects = plat::headless::object_counts();
    after.windows = plat::headless::windows().size();
    after.rssKb = procstatus::field_kb(0, "VmRSS");
    print_sample("after the program ended:", after);
    if (after.objects.dc + after.objects.bitmap + after.objects.brush + after.objects.pen + after.objects.region != 0 ||
        after.windows != 0) {
        std::fprintf(stderr, "gemlift-soak: objects or windows outlive the program\n");
        grew = true;
    }
    std::printf("%s\n", grew ? "FAILED" : "ok: nothing grew");
    return grew ? 1 : 0;
}

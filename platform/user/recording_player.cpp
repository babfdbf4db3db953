/*
 * DESCRIPTION: The player (platform/recording.h): hands the layer what the
 * recording holds at the points where a live game takes it from the desktop,
 * the clock and the disk, a step at a time from the reader. The message queue
 * takes input and moves its clock only at its idle moments (user/queue.cpp),
 * so a moment and its events are all a replay needs; a timer that fires on
 * time needs no line at all. Watching, it waits for each moment in real time
 * and hands the watcher's own keys to the program that watches.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/internal/recording.h"
#include "platform/recording.h"
#include "platform/user/recording_lines.h"
#include "platform/user/recording_reader.h"
#include "platform/user/user_internal.h"

namespace plat::recording {

namespace {

/* ------------------------------------------------------------------------ */
/* Types and Structures Definition                                          */
/* ------------------------------------------------------------------------ */

struct Player {
    bool on = false;
    PlayOptions options;
    Reader reader;
    uint64_t base = 0; /* the moment of the last Moment or Late */
    /* The settings, in memory. */
    std::string settings, settingsWhy;
    SettingsRead settingsHow = SettingsRead::Missing;
    bool settingsWritten = false;
    long reads = 0, uses = 0; /* as the recorder counts them */
    long areas = 0;
    RECT area{0, 0, 0, 0}; /* the visible part of the screen, as the recording last said */
    bool clockSeen = false;
    int64_t firstClock = 0;
    /* Watching. */
    Pace pace;
    uint64_t anchorClock = 0, anchorReal = 0;
    bool anchored = false;
    bool reanchor = false; /* the pace changed: the replay goes on from where it stands */
};

Player g_player;
/* What the last replay read, kept past its end for summary(). */
Summary g_summary;

/* The replay's insteadOfThrowing, from the start of its load. */
std::function<void(const Failed *)> g_insteadOfThrowing;

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

/* The replay cannot go on (failed), or the watcher ended it (nullptr). */
[[noreturn]] void stop_replay(const Failed *failed)
{
    if (g_insteadOfThrowing) {
        g_insteadOfThrowing(failed);
        std::abort(); /* it returned, which it must not */
    }
    if (failed != nullptr) throw *failed;
    throw Stopped{};
}

[[noreturn]] void out_of_step(const Step *step, const char *what)
{
    if (step == nullptr)
        fail(g_player.reader.last_line() + 1, std::string("the recording stops here, but the game goes on (") + what +
                                                  "): it was cut short, or the game was stopped before it ended");
    fail(step->line, std::string("the game does not match the recording here (it ") + what +
                         "): the recording was changed, or made by another version of the game");
}

void show_caption()
{
    wm::Window *main = wm::get(wm::state().mainWindow);
    if (main != nullptr && main->native != 0) backend().set_title(main->native, shown_title(main->text));
}

/* Watching: waits until the real time of the moment, handing the watcher's
   keys on. False when a desktop event for the layer came first (in events): a
   refresh of what the windows show, never an expose, whose painting could
   change the game. */
bool wait_until(uint64_t moment, uint64_t clock, std::deque<Event> &events)
{
    Player &p = g_player;
    if (!p.options.realTime) return true;
    if (!p.anchored) {
        p.anchored = true;
        p.anchorClock = clock;
        p.anchorReal = backend().now_us();
    }
    for (;;) {
        const uint64_t speed = uint64_t(std::max(1, p.pace.speed));
        uint64_t now = backend().now_us();
        uint64_t target = p.anchorReal + (moment > p.anchorClock ? (moment - p.anchorClock) / speed : 0);
        if (!p.pace.paused && now >= target) return true;
        Event ev;
        if (!backend().wait_event(p.pace.paused ? UINT64_MAX : target, ev)) continue;
        /* Where the replay stands now, for a new anchor if the pace changes. */
        now = backend().now_us();
        const uint64_t reached =
            p.pace.paused ? p.anchorClock : std::min(moment, p.anchorClock + (now - p.anchorReal) * speed);
        switch (ev.kind) {
        case EventKind::KeyDown:
        case EventKind::Close:
            if (p.options.onWatcherKey) {
                p.reanchor = false;
                const Pace before = p.pace;
                p.options.onWatcherKey(ev.kind == EventKind::Close ? 0 : ev.key);
                if (p.reanchor || before.paused != p.pace.paused || before.speed != p.pace.speed) {
                    p.anchorClock = std::max(reached, clock);
                    p.anchorReal = now;
                }
            } else if (ev.kind == EventKind::Close) {
                stop_replay(nullptr);
            }
            break;
        case EventKind::Expose:
        case EventKind::Refresh:
            ev.kind = EventKind::Refresh;
            events.push_back(std::move(ev));
            return false;
        default: break; /* the watcher's own input never reaches the game */
        }
    }
}

void check_pictures(const Step &step)
{
    if (pictures_hash(g_player.reader.version()) != step.hash)
        fail(step.checkLine, "the game's pictures differ from the recording's here: the recording was changed, or "
                             "made by another version of the game");
}

/* The step a look of the program answers, when it is the next one: a read of
   the settings, a use of them, a look at the screen area. */
const Step *answer(Step::Kind kind, long number)
{
    const Step *step = g_player.reader.peek();
    return step != nullptr && step->kind == kind && step->number == number ? step : nullptr;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

[[noreturn]] void fail(int line, const std::string &why)
{
    const Failed failed{line, why};
    stop_replay(&failed);
}

bool playing() { return g_player.on; }

void load(const std::string &path, const PlayOptions &options)
{
    g_insteadOfThrowing = options.insteadOfThrowing;
    g_player = Player{};
    g_summary = Summary{};
    g_player.reader.open(path);
    g_player.on = true;
    g_player.options = options;
    g_summary.program = g_player.reader.program();
    g_summary.format = g_player.reader.version();
    if (!options.version.empty() && g_summary.program != options.version)
        std::fprintf(stderr,
                     "gemlift: %s was recorded by version %s of the game, this is %s: it plays only if they "
                     "play alike\n",
                     path.c_str(), g_summary.program.c_str(), options.version.c_str());
}

Summary summary()
{
    Summary s = g_summary;
    s.gameUs = g_player.reader.game_time();
    return s;
}

Pace pace() { return g_player.pace; }

void set_pace(const Pace &pace)
{
    Player &p = g_player;
    p.pace = Pace{pace.paused, std::clamp(pace.speed, 1, 64)};
    p.reanchor = true;
    show_caption();
}

void end_replay() { stop_replay(nullptr); }

std::string shown_title(const std::string &title)
{
    const Player &p = g_player;
    if (!p.on || !p.options.realTime || !p.options.caption) return title;
    return p.options.caption(title, p.pace);
}

int64_t calendar_seconds(int64_t live)
{
    Player &p = g_player;
    if (!p.on) return recording() ? recorded_clock(live) : live;
    const Step *step = p.reader.peek();
    if (step == nullptr || step->kind != Step::Kind::Clock) out_of_step(step, "reads the calendar clock");
    const int64_t seconds = step->number;
    p.reader.pop();
    if (!p.clockSeen) {
        p.clockSeen = true;
        g_summary.firstClock = seconds;
    }
    return seconds;
}

RECT work_area(const RECT &live)
{
    Player &p = g_player;
    if (!p.on) return recording() ? recorded_area(live) : live;
    ++p.areas;
    if (const Step *step = answer(Step::Kind::Area, p.areas)) {
        p.area = step->area;
        p.reader.pop();
    }
    return p.area;
}

bool settings_read(std::string &text, SettingsRead &how, std::string &why)
{
    Player &p = g_player;
    if (!p.on) return false;
    ++p.reads;
    if (const Step *step = answer(Step::Kind::Settings, p.reads)) {
        p.settingsHow = step->how;
        (step->how == SettingsRead::Failed ? p.settingsWhy : p.settings) = step->text;
        if (step->how == SettingsRead::Failed) p.settings.clear();
        p.reader.pop();
    }
    text = p.settings;
    how = p.settingsHow;
    why = p.settingsWhy;
    return true;
}

bool settings_write(const std::string &text, bool &ok, std::string &why)
{
    Player &p = g_player;
    if (!p.on) return false;
    ++p.uses;
    if (const Step *step = answer(Step::Kind::Refused, p.uses)) {
        ok = false;
        why = step->text;
        p.reader.pop();
        return true;
    }
    p.settings = text;
    p.settingsHow = SettingsRead::Read;
    p.settingsWritten = true;
    ok = true;
    return true;
}

bool settings_lock(bool &held, std::string &why)
{
    Player &p = g_player;
    if (!p.on) return false;
    held = true;
    ++p.uses;
    if (const Step *step = answer(Step::Kind::Refused, p.uses)) {
        held = false;
        why = step->text;
        p.reader.pop();
    }
    return true;
}

Next next_moment(uint64_t due, uint64_t period, uint64_t clock)
{
    Player &p = g_player;
    if (p.options.onIdle) p.options.onIdle();
    Next n;
    const Step *step = p.reader.peek();
    if (step == nullptr) out_of_step(nullptr, "waits for input");
    switch (step->kind) {
    case Step::Kind::Moment:
    case Step::Kind::Late: {
        const uint64_t at = p.base + step->delta;
        const bool late = step->kind == Step::Kind::Late;
        /* A timer due before the moment fires first, at its time; for a late
           one, every timer before the one that was late. */
        const uint64_t lateDue = late ? (step->late <= at ? at - step->late : 0) : 0;
        if (due != UINT64_MAX && (late ? due < lateDue : due <= at)) {
            if (!wait_until(due, clock, n.events)) return n;
            n.kind = Next::Kind::Timer;
            n.at = due;
            return n;
        }
        if (at < clock) fail(step->line, "a moment before the one already reached");
        if (late && (due != lateDue || step->late < period)) out_of_step(step, "has no timer that was late here");
        if (!wait_until(at, clock, n.events)) return n;
        /* The check belongs to this moment: it is made once the timers due
           before it have fired, as the recorder made it. */
        if (step->checked) check_pictures(*step);
        p.base = at;
        n.at = at;
        if (late) {
            p.reader.pop();
            n.kind = Next::Kind::Late;
            return n;
        }
        n.kind = Next::Kind::Input;
        for (const Recorded &r : step->events) {
            Event e;
            if (!to_native(r, e)) fail(step->line, "an event for a window the game has not made");
            if (p.options.realTime && e.kind == EventKind::MouseMove) backend().show_pointer(e.window, e.x, e.y);
            n.events.push_back(std::move(e));
        }
        p.reader.pop();
        return n;
    }
    case Step::Kind::End: out_of_step(step, "waits for input where the recorded game ended");
    case Step::Kind::Clock: out_of_step(step, "does not read the calendar clock here");
    case Step::Kind::Area: out_of_step(step, "opens no box here");
    case Step::Kind::Settings:
    case Step::Kind::Refused: out_of_step(step, "does not use its settings file here");
    }
    return n;
}

std::string settings_text(bool &written)
{
    written = g_player.settingsWritten;
    return g_player.settings;
}

void finish_playing()
{
    Player &p = g_player;
    if (!p.on) return;
    const Step *step = p.reader.peek();
    p.on = false;
    if (step == nullptr)
        fail(p.reader.last_line() + 1,
             "the recording stops here without its end: it was cut short, or the game was stopped");
    if (step->kind != Step::Kind::End)
        fail(step->line, "the game ended before this line: the recording was changed, or made by another version of "
                         "the game");
}

void stop_playing() { g_player.on = false; }

void halt_program()
{
    wm::State &s = wm::state();
    s.timers.clear();
    s.posted.clear();
    s.input.clear();
    s.held.clear();
    for (HWND h : s.zOrder)
        if (wm::Window *w = wm::get(h)) w->enabled = false;
    s.focus = s.active = s.captureChild = nullptr;
}

std::string describe(const std::string &path, const Failed &failed)
{
    return path + (failed.line > 0 ? ": line " + std::to_string(failed.line) : std::string()) + ": " + failed.why;
}

void reset()
{
    g_insteadOfThrowing = nullptr;
    reset_recorder();
    g_player = Player{};
    g_summary = Summary{};
    forget_windows();
}

} // namespace plat::recording

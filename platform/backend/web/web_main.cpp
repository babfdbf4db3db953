/*
 * DESCRIPTION: The browser program's entry: brings the settings folder back from
 * IndexedDB, puts the layer on the browser backend and runs the game's WinMain;
 * when the game ends it tells the page. The page's ?today plays today's game:
 * the calendar starts at the day's clock (docs/hall.md), the same for every
 * player of the day. Only the test site's build (GEMLIFT_TEST_HOOKS) reads the
 * page's ?clock=N and ?step.
 *
 * The program's folder (/gemlift: the program and the About box's two picture
 * files, built into the page) is read-only, so the settings file goes to the
 * fallback folder $XDG_CONFIG_HOME/gemlift, which lives in IndexedDB.
 *
 * Every game is recorded, in the desktop's format, to a file in memory
 * (kRecording, never stored): when the program ends the page offers it for
 * download, and gemlift-replay plays it back to the same pixels. The page is
 * told how many games the run has played: a hall takes a recording of one.
 */
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/api.h"
#include "platform/program.h"
#include "platform/recording.h"
#include "platform/watcher.h"
#include "web_backend.h"

// clang-format off
/* Brings the settings folder back from IndexedDB. The program's own folder of
   settings is made and stored here, under the lock the tabs share: bringing the
   folder up to date later (under that lock) removes whatever was never stored. */
EM_ASYNC_JS(void, js_mount_settings, (), {
    FS.mkdir('/settings');
    FS.mount(IDBFS, {}, '/settings');
    const sync = (populate) => new Promise((done) => FS.syncfs(populate, (error) => {
        if (error) console.warn('gemlift: the stored settings could not be ' + (populate ? 'read' : 'stored') + ':', error);
        done();
    }));
    const mount = async () => {
        await sync(true);
        if (!FS.analyzePath('/settings/gemlift').exists) {
            FS.mkdir('/settings/gemlift', 0o700);
            await sync(false);
        }
    };
    if (navigator.locks && navigator.locks.request) await navigator.locks.request('gemlift-settings', mount);
    else await mount();
    FS.chmod('/gemlift', 0o555);
    if (Module.gemliftSettingsMounted) Module.gemliftSettingsMounted();
});

#ifdef GEMLIFT_TEST_HOOKS
/* A number option of the page's address (?name=N): -1 when given without a
   value, -2 when absent or not a whole number. The test site's only. */
EM_JS(double, js_option, (const char *name), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null) return -2;
    if (value.length === 0) return -1;
    const n = Number(value);
    return Number.isSafeInteger(n) && n >= 0 ? n : -2;
});
#endif

/* Today's game's clock when the page asks for it (?today), else -1: noon UTC
   of today in Unix seconds, the days counted from 1970-01-01, as a hall
   counts them (docs/hall.md); none past the game's 32-bit clock. */
EM_JS(double, js_today_clock, (), {
    if (!new URLSearchParams(location.search).has('today')) return -1;
    const clock = Math.floor(Date.now() / 86400000) * 86400 + 43200;
    return clock >= 0 && clock <= 2147483647 ? clock : -1;
});

/* The clock of today's game the program plays. */
EM_JS(void, js_tell_day_clock, (double clock), {
    Module.gemliftDayClock = clock;
    if (Module.gemliftDayStarted) Module.gemliftDayStarted(clock);
});

/* The games the run has played so far. */
EM_JS(void, js_tell_games, (int games), {
    Module.gemliftGames = games;
});

EM_JS(void, js_program_ended, (int status), {
    if (Module.gemliftEnded) Module.gemliftEnded(status);
});

/* The replay the page was asked to show (Module.gemliftWatch: its name and
   bytes), put at path; false when the page plays a game instead. */
EM_JS(int, js_take_replay, (const char *path), {
    const watch = Module.gemliftWatch;
    if (!watch) return 0;
    FS.writeFile(UTF8ToString(path), watch.bytes);
    watch.bytes = null;
    return 1;
});

/* The replay's name as the page shows it (its file's, or its address). */
EM_JS(void, js_replay_name, (char *buffer, int size), {
    stringToUTF8((Module.gemliftWatch && Module.gemliftWatch.name) || 'the replay', buffer, size);
});

/* The replay ended before the game did: why (null: the watcher ended it). */
EM_JS(void, js_replay_stopped, (const char *why), {
    if (Module.gemliftReplayStopped) Module.gemliftReplayStopped(why ? UTF8ToString(why) : null);
});

/* Sleeps for good: what the replay left stays on the canvas. */
EM_ASYNC_JS(void, js_sleep_for_good, (), {
    await new Promise(() => {});
});
// clang-format on

namespace {

constexpr const char *kRecordingFolder = "/recording";
constexpr const char *kRecording = "/recording/gemlift.replay";
constexpr const char *kWatched = "/recording/watched.replay";

std::string replay_name()
{
    char name[512] = {0};
    js_replay_name(name, sizeof name);
    return name;
}

/* Where the replay stopped, inside the program or before it: the page is told,
   the program's timers and windows stop, and it sleeps for good. */
[[noreturn]] void replay_stopped(const std::string &name, const plat::recording::Failed *failed)
{
    plat::recording::stop_playing();
    plat::recording::halt_program();
    if (failed != nullptr) {
        const std::string why = plat::recording::describe(name, *failed);
        std::fprintf(stderr, "gemlift: %s\n", why.c_str());
        js_replay_stopped(why.c_str());
    } else {
        js_replay_stopped(nullptr);
    }
    for (;;) js_sleep_for_good();
}

/* Shows the page's replay at real speed, the watcher's keys pausing, speeding
   and ending it. Nothing is read from or written to the browser's storage:
   the settings are the recording's, in memory. */
int watch(const std::string &name)
{
    plat::recording::PlayOptions options;
    options.realTime = true;
    options.version = GEMLIFT_VERSION;
    options.insteadOfThrowing = [name](const plat::recording::Failed *failed) { replay_stopped(name, failed); };
    plat::watcher::take_controls(options);
    plat::recording::load(kWatched, options);
    const int status = plat::run_program();
    plat::recording::finish_playing();
    return status;
}

/* The games the run has played: one, and another at each "Play again?"
   answered Yes. */
int g_games = 1;

} // namespace

int main()
{
    plat::web::WebOptions options;
#ifdef GEMLIFT_TEST_HOOKS
    const double clock = js_option("clock");
    if (clock >= 0) options.clock = int64_t(clock);
    options.steppedClock = js_option("step") != -2;
#endif

    /* Emscripten starts with a umask of 0777, which would make every file the
       program writes unreadable; a login's usual one instead. */
    umask(022);
    setenv("HOME", "/home/web_user", 1);
    setenv("XDG_CONFIG_HOME", "/settings", 1);
    mkdir(kRecordingFolder, 0755);
    if (js_take_replay(kWatched)) {
        options.watching = true;
        plat::set_backend(plat::web::create_backend(options));
        const int status = watch(replay_name());
        js_program_ended(status);
        return status;
    }
    js_mount_settings();

    const double dayClock = js_today_clock();
    if (dayClock >= 0) {
        options.dayClock = int64_t(dayClock);
        js_tell_day_clock(dayClock);
    }
    options.onMessageBoxAnswered = [](const std::string &text, int answer) {
        if (text == "Play again?" && answer == IDYES) js_tell_games(++g_games);
    };
    js_tell_games(g_games);
    plat::set_backend(plat::web::create_backend(options));
    /* A game not recorded (memory refused) still plays. */
    std::string why;
    const bool recorded = plat::recording::start_recording(kRecording, GEMLIFT_VERSION, why);
    if (!recorded) std::fprintf(stderr, "gemlift: this game is not recorded: %s\n", why.c_str());
    const int status = plat::run_program();
    if (recorded && !plat::recording::finish_recording(why))
        std::fprintf(stderr, "gemlift: the recording of this game is not whole: %s\n", why.c_str());
    js_program_ended(status);
    return status;
}

/*
 * DESCRIPTION: The watcher's controls of a replay (watcher.h).
 */
#include "platform/watcher.h"

#include "platform/api.h"

namespace plat::watcher {

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

namespace {

// Turns the watcher's keys into changes of the replay's pace, and a pace into the window's title;
// take_controls hooks both into the play options. The limit is tested before doubling, so speeds
// run 1, 2, 4, 8.
constexpr int kFastest = 8;

void take_key(int key)
{
    // A local copy: a changed speed or pause reaches the replay only through set_pace at the end.
    recording::Pace pace = recording::pace();
    switch (key) {
    case 0:
    case VK_ESCAPE: recording::end_replay();
    case VK_SPACE: pace.paused = !pace.paused; break;
    case VK_RIGHT:
        if (pace.speed >= kFastest) return;
        pace.speed *= 2;
        break;
    case VK_LEFT:
        // Stops at 1, since integer halving would give a speed of 0.
        if (pace.speed <= 1) return;
        pace.speed /= 2;
        break;
    default: return;
    }
    recording::set_pace(pace);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

std::string caption(const std::string &title, const recording::Pace &pace)
{
    // Paused is tested first, so a replay paused at 4x shows no speed.
    const std::string how = pace.paused      ? "replay, paused"
                            : pace.speed > 1 ? "replay at " + std::to_string(pace.speed) + "x"
                                             : "replay";
    return title + " (" + how + ")";
}

// Sets just these two hooks; the caller's other options stay as they are.
void take_controls(recording::PlayOptions &options)
{
    options.onWatcherKey = take_key;
    options.caption = caption;
}

} // namespace plat::watcher

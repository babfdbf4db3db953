/*
 * DESCRIPTION: The watcher's controls of a replay shown at real speed, for the
 * programs that show one (the desktop's gemlift --play, the browser's
 * ?watch): Space pauses and goes on, Right doubles the speed up to 8 times,
 * Left halves it, Esc or the window's close button ends the replay; the
 * window's title says how the replay goes.
 */
#pragma once

#include <string>

#include "platform/recording.h"

namespace plat::watcher {

/* Sets the options' watcher hooks (onWatcherKey, caption). */
void take_controls(recording::PlayOptions &options);

/* The title shown for a pace: "Gemlift (replay)", "(replay at 2x)",
   "(replay, paused)". */
std::string caption(const std::string &title, const recording::Pace &pace);

} // namespace plat::watcher

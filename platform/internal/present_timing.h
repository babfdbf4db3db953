/*
 * DESCRIPTION: The layer's present timing hook: set by whoever measures how
 * long pictures take to reach the screen (platform/present_log.cpp, for
 * tools/measure-present.sh), called by the message loop (user/present.cpp,
 * user/queue.cpp). The layer's own; no backend sees it.
 */
#pragma once

#include <cstdint>
#include <span>

#include "platform/api.h"

namespace plat {

/* Called after each pass of the message loop that presented something, with
   what happened since the last present: when the timer last handed out was
   due and when input was first read (0: none), and when the present returned
   (the backend's clock, microseconds): "tick due to frame done", "input to
   picture"; and the rectangles the pass presented (of each window's surface,
   or in Screen mode of the screen's picture). Null (the default) costs one
   test per present. */
extern void (*present_timing_hook)(uint64_t timerDueUs, uint64_t inputUs, uint64_t presentedUs,
                                   std::span<const RECT> presented);

} // namespace plat

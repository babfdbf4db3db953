/*
 * DESCRIPTION: The browser backend's face: the factory that web_main.cpp calls,
 * with the page's options. GEMLIFT_TEST_HOOKS (the test site's build) adds the
 * options and the values only the browser tests use.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/internal/backend.h"

namespace plat::web {

struct WebOptions {
#ifdef GEMLIFT_TEST_HOOKS
    /* The test site's clocks (never the shipped site's: with them anyone could
       stop the guards and record a perfect game). The calendar clock at start
       (the game's random seed), from the page's ?clock=N; -1: the real calendar. */
    int64_t clock = -1;
    /* A test's clock: it stands still and moves only when the page moves it
       (gemlift_advance_clock), so a test sees the same pictures as the headless
       backend given the same input (?step). */
    bool steppedClock = false;
#endif
    /* Today's game (the page's ?today): the calendar clock the program reads
       first is this one, and runs on from it; -1: the real calendar. */
    int64_t dayClock = -1;
    /* Told each message box's text and the button that answered it. */
    std::function<void(const std::string &text, int answer)> onMessageBoxAnswered;
    /* A replay plays: the thief is the recorded pointer, drawn into the
       picture, and the watcher's own pointer is a plain arrow that moves it
       not. */
    bool watching = false;
};

std::unique_ptr<Backend> create_backend(const WebOptions &options);

} // namespace plat::web

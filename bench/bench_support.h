/*
 * DESCRIPTION: What the benchmarks of the running program share: starting the
 * program on the headless backend and running a body inside its own message
 * loop, once the loop first waits. Used by bench_frame.cpp and bench_release.cpp.
 */
#pragma once

#include <functional>

#include "game/gemlift.h"
#include "platform/api.h"
#include "platform/program.h"
#include "platform/testing/headless.h"

namespace bench {

/* Starts the program and runs body once its loop first waits; then ends it. */
inline void inside_program(const std::function<void(HWND)> &body)
{
    plat::headless::Options options;
    options.modulePath = "/nonexistent-gemlift-bench/gemlift";
    options.calendarSeconds = 1234;
    plat::headless::install(options);
    bool done = false;
    plat::headless::set_idle_hook([&](uint64_t) {
        if (!done) {
            done = true;
            body(plat::headless::main_window());
        }
        return false;
    });
    try {
        plat::run_program();
    } catch (const plat::headless::ScriptEnded &) {}
    plat::headless::set_idle_hook(nullptr);
}

} // namespace bench

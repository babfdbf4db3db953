/*
 * DESCRIPTION: The beep's sound device, driven from a thread of its own so that
 * the message loop never waits on it. The SDL backend owns one BeepPlayer and
 * calls beep() from the loop; the thread opens the device, plays the tone, and
 * lets the device and SDL's audio subsystem go a moment after the last tone.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

struct SDL_Thread;

namespace plat::sdl {

class BeepPlayer {
public:
    BeepPlayer() = default;
    BeepPlayer(const BeepPlayer &) = delete;
    BeepPlayer &operator=(const BeepPlayer &) = delete;
    /* Stops the thread, closing the device if a tone is still playing. Runs
       before SDL_Quit (the backend declares its SDL session first). */
    ~BeepPlayer();

    /* Asks for one tone and returns at once. Called by the message loop only. */
    void beep();

    /* Whether the sound device is open now: for the tests, which check that a
       silent game holds none. */
    bool device_open() const { return deviceOpen_.load(); }
    /* Whether the player has found that the desktop has no sound to give. */
    bool silent() const { return unavailable_.load(); }

private:
    void run();
    bool open_device();  /* on the thread; false: silent from now on */
    void close_device(); /* on the thread */
    void play();         /* on the thread: queue one tone */

    std::mutex mutex_;
    std::condition_variable wake_;
    int pending_ = 0;   /* tones asked for and not yet queued (guarded) */
    bool quit_ = false; /* guarded */
    /* Started by the first beep. An SDL thread, not a std::thread: SDL frees
       its per-thread state (the error text) only for threads it started. */
    SDL_Thread *thread_ = nullptr;

    /* The thread's own state. */
    uint32_t device_ = 0; /* SDL_AudioDeviceID */
    std::vector<int16_t> tone_;
    int toneRate_ = 0;
    std::atomic<bool> deviceOpen_{false};
    std::atomic<bool> unavailable_{false};
};

} // namespace plat::sdl

/*
 * DESCRIPTION: The beep's sound device (sdl_audio.h). The message loop only
 * hands a request to the player's thread; the thread does everything that can
 * take time: starting SDL's audio subsystem, opening the device, queueing the
 * tone, and a second after the last tone closing the device (which waits for
 * the audio driver to drain, some 50 ms) and stopping the subsystem again.
 *
 * Why the device is let go at all: an open device, even paused, keeps SDL's
 * audio thread writing silence to the driver every buffer, and some drivers
 * poll for new devices; an idle game must do neither. Between beeps the
 * player's thread sleeps on a condition variable with no timeout, so a silent
 * game has no audio wake-ups at all.
 */
#include "sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "sdl_backend.h"

namespace plat::sdl {

namespace {

/* ---------------------------------------------------------------------------
 * Module Internal Functions
 * ------------------------------------------------------------------------- */

using Clock = std::chrono::steady_clock;
constexpr auto kKeepAfterTone = std::chrono::seconds(1); /* device kept open after a beep */
constexpr auto kRecheckWhilePlaying = std::chrono::milliseconds(200);
constexpr int kMostPending = 2; /* beeps in quick succession overlap one tone ahead; more would only lag */

/* Sends stderr to /dev/null for its lifetime. Probing for a sound device lets some
   audio libraries print complaints of their own when there is none; the game is
   meant to run silent then, without a word. The player's thread does this while
   it opens the device, so for those few milliseconds stderr is muted for the
   whole process; the layer writes to stderr only when it cannot go on. */
class StderrMuted {
public:
    StderrMuted()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    StderrMuted(const StderrMuted &) = delete;
    StderrMuted &operator=(const StderrMuted &) = delete;
    ~StderrMuted()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

} // namespace

/* ---------------------------------------------------------------------------
 * Module Functions Definition
 * ------------------------------------------------------------------------- */

BeepPlayer::~BeepPlayer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    if (thread_ != nullptr) SDL_WaitThread(thread_, nullptr);
}

void BeepPlayer::beep()
{
    if (unavailable_.load()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (thread_ == nullptr) {
            thread_ = SDL_CreateThread(
                [](void *self) {
                    static_cast<BeepPlayer *>(self)->run();
                    return 0;
                },
                "gemlift-beep", this);
            if (thread_ == nullptr) {
                unavailable_.store(true); /* no thread, no sound: the game runs silent */
                return;
            }
        }
        if (pending_ < kMostPending) ++pending_;
    }
    wake_.notify_one();
}

bool BeepPlayer::open_device()
{
    if (device_ != 0) return true;
    if (unavailable_.load()) return false;
    StderrMuted quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ != 0) {
            if (tone_.empty() || toneRate_ != have.freq) tone_ = beep_tone(have.freq);
            toneRate_ = have.freq;
            deviceOpen_.store(true);
            return true;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    unavailable_.store(true); /* no sound here: silent from now on */
    return false;
}

void BeepPlayer::close_device()
{
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    deviceOpen_.store(false);
}

void BeepPlayer::play()
{
    if (!open_device()) return;
    const Uint32 toneBytes = Uint32(tone_.size() * sizeof(int16_t));
    if (SDL_GetQueuedAudioSize(device_) > toneBytes) return;
    SDL_QueueAudio(device_, tone_.data(), toneBytes);
    SDL_PauseAudioDevice(device_, 0);
}

void BeepPlayer::run()
{
    Clock::time_point closeAt{};
    std::unique_lock<std::mutex> lock(mutex_);
    const auto asked = [this] { return pending_ > 0 || quit_; };
    for (;;) {
        if (device_ == 0) wake_.wait(lock, asked);
        else
            wake_.wait_until(lock, closeAt, asked);
        if (quit_) break;
        if (pending_ > 0) {
            const int tones = pending_;
            pending_ = 0;
            lock.unlock();
            for (int i = 0; i < tones; ++i) play();
            closeAt = Clock::now() + kKeepAfterTone;
            lock.lock();
            continue;
        }
        /* The moment to let the device go, unless a tone is still playing. */
        lock.unlock();
        if (SDL_GetQueuedAudioSize(device_) > 0) closeAt = Clock::now() + kRecheckWhilePlaying;
        else
            close_device();
        lock.lock();
    }
    lock.unlock();
    close_device();
}

} // namespace plat::sdl

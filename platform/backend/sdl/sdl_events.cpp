/*
 * DESCRIPTION: The SDL2 backend's events: the desktop's mouse, keyboard and window
 * events as the layer's (positions through the picture's scale and place), and
 * the wait that sleeps until input or the layer's next deadline.
 */
#include "sdl_backend_class.h"

#include <poll.h>
#include <sys/timerfd.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace plat::sdl {

bool SdlBackend::translate(const SDL_Event &e, Event &out)
{
    out = Event{};
    auto mouse = [&](Uint32 windowId, int mx, int my) {
        NativeWindow *w = find(windowId);
        if (!w) return false;
        if (fullscreen_) {
            // One picture of the screen: the layer finds the window under the point.
            out.window = 0;
            Fit p = picture_place(*w);
            out.x = anchorX_ + picture_coordinate(mx, p.x, p.scale);
            out.y = anchorY_ + picture_coordinate(my, p.y, p.scale);
            return true;
        }
        Fit p = picture_place(*w);
        out.window = windowId;
        out.x = picture_coordinate(mx, p.x, p.scale);
        out.y = picture_coordinate(my, p.y, p.scale);
        return true;
    };
    switch (e.type) {
    case SDL_MOUSEMOTION:
        if (is_leave_crossing(e)) return false;
        out.kind = EventKind::MouseMove;
        return mouse(e.motion.windowID, e.motion.x, e.motion.y);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (mouse_button(e.button.button) == 0) return false;
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
        out.button = mouse_button(e.button.button);
        return mouse(e.button.windowID, e.button.x, e.button.y);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Alt+Enter is the desktop program's own: fullscreen and back. The key
        // still reaches the layer, as any Alt combination the menu does not know.
        if (e.type == SDL_KEYDOWN && !e.key.repeat && (e.key.keysym.mod & KMOD_ALT) &&
            (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER))
            set_fullscreen(!fullscreen_);
        out.key = virtual_key(e.key.keysym.sym);
        if (out.key == 0) return false;
        out.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
        out.window = keyboard_window(e.key.windowID);
        if (out.window == 0) return false;
        out.mods = modifiers(e.key.keysym.mod);
        return true;
    case SDL_TEXTINPUT:
        // Ctrl and Alt combinations are commands, not typing.
        if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) return false;
        out.kind = EventKind::Text;
        out.window = keyboard_window(e.text.windowID);
        if (out.window == 0) return false;
        out.text = e.text.text;
        return !out.text.empty();
    case SDL_WINDOWEVENT: {
        NativeWindow *w = find(e.window.windowID);
        if (!w) return false;
        out.window = e.window.windowID;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            if (fullscreen_) {
                // The one picture of the screen: shown again whole, and the main
                // window told, as a desktop expose of it would be.
                exposeAll_ = true;
                out.window = main_window();
            }
            if (now_us() < w->ownExposeUntilUs) {
                out.kind = EventKind::Refresh;
                return true;
            }
            out.kind = EventKind::Expose;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!w->decorated) return false;
            refit();
            return false;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = EventKind::FocusIn; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = EventKind::FocusOut; return true;
        case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::Close; return true;
        case SDL_WINDOWEVENT_LEAVE: out.kind = EventKind::Leave; return true;
        default: return false;
        }
    }
    case SDL_QUIT:
        // The desktop asking the program to end: ask the main window to close,
        // as its close button would. A lost Wayland display comes as a quit too.
        out.kind = EventKind::Close;
        out.window = main_window();
        if (NativeWindow *w = find(out.window)) end_program_if_display_lost(w->window.get());
        return out.window != 0;
    default: return false;
    }
}

void SdlBackend::find_connection()
{
    if (displayFd_ != -2 || windows_.empty()) return;
    displayFd_ = display_connection_fd(windows_.begin()->second->window.get(), xDisplay_);
    if (displayFd_ >= 0) timer_.fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

bool SdlBackend::next_event(SDL_Event &e)
{
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) return true;
    if (displayFd_ >= 0) {
        const int queued = display_queued_events(xDisplay_);
        if (!display_read_due(reads_, queued, lastNowUs_)) return false;
        const bool news = reads_.news || queued > 0;
        SDL_PumpEvents();
        reads_.news = false;
        reads_.readUs = lastNowUs_;
        if (news) reads_.lastNewsUs = lastNowUs_;
    } else {
        const uint64_t now = now_us();
        if (readAll_ && now - readUs_ < kReadAgainUs) return false;
        SDL_PumpEvents();
        readAll_ = true;
        readUs_ = now;
    }
    return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

bool SdlBackend::sleep_until(uint64_t deadline_us, uint64_t now)
{
    if (displayFd_ >= 0) {
        // What SDL asked of the server and Xlib holds back goes before the
        // sleep (a read used to send it); what sending it brought in is read.
        display_send_requests(xDisplay_, sentUpTo_);
        if (display_queued_events(xDisplay_) > 0) {
            reads_.news = true;
            return false;
        }
        // SDL's queue and Xlib's are empty (next_event looked just before):
        // whatever the server sends now wakes the poll. One wake-up, on time: a
        // timer at the deadline itself (the steady clock is the monotonic one),
        // which a poll's own timeout would end up to a thousandth of the wait
        // late; the timeout only where there is no such timer. An absolute
        // deadline that has passed already ends the poll at once, so the clock's
        // latest reading will do for now.
        pollfd p[2] = {{displayFd_, POLLIN, 0}, {timer_.fd, POLLIN, 0}};
        WaitSpan span;
        const bool timed = wait_span(now, deadline_us, span);
        const timespec ts{time_t(span.seconds), span.nanoseconds};
        bool onTimer = false;
        // (A deadline beyond seventy years is a wait on the poll's timeout: no
        // nanosecond count of it overflows.)
        if (timed && timer_.fd >= 0 && deadline_us < (uint64_t(1) << 51)) {
            const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(start_.time_since_epoch()).count() +
                            int64_t(deadline_us) * 1000;
            itimerspec when{};
            when.it_value = timespec{time_t(at / 1000000000), long(at % 1000000000)};
            onTimer = timerfd_settime(timer_.fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
        }
        const int ready = ppoll(p, onTimer ? 2 : 1, timed && !onTimer ? &ts : nullptr, nullptr);
        // Read the connection after anything but the deadline's timer alone (an
        // interrupted wait too: SDL turns a SIGTERM into its quit on a read).
        if (ready < 0 || p[0].revents != 0) {
            reads_.news = true;
            return false;
        }
        return onTimer && (p[1].revents & POLLIN) != 0;
    }
    readAll_ = false;
    const int ms = wait_timeout_ms(now, deadline_us);
    if (ms == 0) {
        // Under a millisecond left: slept exactly, then the events are looked at again.
        std::this_thread::sleep_for(std::chrono::microseconds(deadline_us - now));
        return false;
    }
    SDL_WaitEventTimeout(nullptr, ms);
    return false;
}

bool SdlBackend::wait_event(uint64_t deadline_us, Event &out)
{
    find_connection();
    for (;;) {
        if (exposeAll_) {
            // A new scale or screen: the layer shows every window whole again.
            exposeAll_ = false;
            out = Event{};
            out.kind = EventKind::Refresh;
            out.window = 0;
            return true;
        }
        SDL_Event e;
        if (next_event(e)) {
            if (translate(e, out)) return true;
            continue;
        }
        if (deadline_us == 0) return false;
        // With the deadline's timer the clock's latest reading is enough (see
        // sleep_until); a wait in milliseconds needs the time itself.
        const uint64_t now = displayFd_ >= 0 && timer_.fd >= 0 ? lastNowUs_ : now_us();
        if (now >= deadline_us) return false;
        if (sleep_until(deadline_us, now)) return false;
    }
}

} // namespace plat::sdl

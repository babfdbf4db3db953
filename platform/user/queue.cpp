/*
 * DESCRIPTION: The message queue: posted and sent messages, generated paints, the
 * timers on the platform's 54.925 ms tick, and GetMessage, which takes input
 * (translated by input.cpp), presents the changed windows and sleeps in the
 * backend until something is due. Nested loops (modal boxes) call GetMessage too
 * and are served from the same queue.
 */
#include <algorithm>

#include "platform/internal/present_timing.h"
#include "platform/internal/recording.h"
#include "platform/recording.h"
#include "platform/user/user_internal.h"

namespace plat::wm {

/* ------------------------------------------------------------------------ */
/* Timers                                                                   */
/* ------------------------------------------------------------------------ */

namespace {

/* The PC timer tick the platform counts in: 18.2 a second. */
constexpr uint64_t kTickUs = 54925;

uint64_t round_up_to_tick(uint64_t us) { return (us + kTickUs - 1) / kTickUs * kTickUs; }

/* While a game is recorded or played back, the layer keeps a clock of its own
   that moves only at its idle moments (next_moment below); otherwise its clock
   is the backend's. */
bool by_moments() { return recording::recording() || recording::playing(); }

Timer *find_timer(HWND hwnd, UINT id)
{
    for (Timer &t : state().timers)
        if (t.hwnd == hwnd && t.id == id) return &t;
    return nullptr;
}

/* The earliest timer due at or before now, rescheduled as it is handed out: the
   next firing is the first one of its period strictly after now (no catching up). */
bool take_due_timer(MSG &out, uint64_t now)
{
    Timer *best = nullptr;
    for (Timer &t : state().timers)
        if (t.dueUs <= now && (best == nullptr || t.dueUs < best->dueUs)) best = &t;
    if (best == nullptr) return false;
    state().timerDueSincePresentUs = best->dueUs;
    uint64_t late = now - best->dueUs;
    best->dueUs += (late / best->periodUs + 1) * best->periodUs;
    out = MSG{best->hwnd, WM_TIMER, best->id, 0, DWORD(now / 1000), state().cursorScreen};
    return true;
}

/* When input was first read since the last present, for the present's timing
   hook; nothing asked of the clock while the hook is off. */
void note_input_read(State &s)
{
    if (present_timing_hook != nullptr && s.inputSincePresentUs == 0) s.inputSincePresentUs = backend().now_us();
}

uint64_t next_due()
{
    uint64_t due = UINT64_MAX;
    for (const Timer &t : state().timers) due = std::min(due, t.dueUs);
    return due;
}

/* The period of the timer due first (0: none). */
uint64_t period_of_next_due()
{
    const Timer *first = nullptr;
    for (const Timer &t : state().timers)
        if (first == nullptr || t.dueUs < first->dueUs) first = &t;
    return first == nullptr ? 0 : first->periodUs;
}

/* A WM_PAINT for the first window (in creation order, so parents before their
   children) that has an invalid part and can be seen. */
bool take_paint(MSG &out)
{
    for (HWND h : state().creation) {
        Window *w = get(h);
        if (w != nullptr && w->invalid && visible_chain(h)) {
            out = make_msg(h, WM_PAINT, 0, 0);
            return true;
        }
    }
    return false;
}

/*
 * By moments (a game recorded or played back), the layer's clock moves, and
 * input is taken from the backend, only here, when
 * nothing is left to do at the clock's moment: a game is then a function of its
 * moments and the input of each, which is all a recording holds. A timer fires
 * at the time it was due, before input that came after it, and input that came
 * while the program was busy is taken at once when nothing is due. Only when
 * the desktop held the program longer than a timer's period does the timer fire
 * late, at the real time, once (no catching up), and the recording says so.
 */
void next_moment(State &s)
{
    if (recording::playing()) {
        recording::Next n = recording::next_moment(next_due(), period_of_next_due(), s.clockUs);
        if (n.kind != recording::Next::Kind::Nothing) s.clockUs = std::max(s.clockUs, n.at);
        for (Event &e : n.events) {
            note_input_read(s);
            s.input.push_back(std::move(e));
        }
        return;
    }
    for (;;) {
        uint64_t real = std::max(s.clockUs, backend().now_us());
        recording::flush_if_due(real);
        Event ev;
        while (backend().wait_event(0, ev)) s.held.push_back(std::move(ev));
        uint64_t due = next_due();
        if (due <= real) {
            uint64_t late = real - due;
            if (late < period_of_next_due()) {
                s.clockUs = std::max(s.clockUs, due);
            } else {
                s.clockUs = real;
                recording::fired_late(real, late);
            }
            return;
        }
        if (!s.held.empty()) {
            /* Input is taken at once, at the next moment a recording may hold
               (no more input moments in a timer tick than a replay takes):
               faster input than that comes a little later in the game's time,
               after the timer due before it. */
            const uint64_t at = std::max(real, recording::input_allowed_at());
            if (due <= at) {
                s.clockUs = std::max(s.clockUs, due);
                return;
            }
            s.clockUs = at;
            /* What the game takes is what the recording holds, read back. */
            recording::took_input(at, s.held);
            for (Event &e : s.held) {
                note_input_read(s);
                s.input.push_back(std::move(e));
            }
            s.held.clear();
            return;
        }
        /* Nothing to do: sleep until input, the next timer, or the time the
           recording's lines are to be flushed. */
        if (backend().wait_event(std::min(due, recording::flush_deadline()), ev)) s.held.push_back(std::move(ev));
    }
}

bool matches(const MSG &m, HWND hwnd, UINT first, UINT last)
{
    if (m.message == WM_QUIT) return true;
    if (hwnd != nullptr && m.hwnd != hwnd && top_level_of(m.hwnd) != hwnd) return false;
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

} // namespace

uint64_t layer_now() { return by_moments() ? state().clockUs : backend().now_us(); }

MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return MSG{hwnd, message, wParam, lParam, DWORD(layer_now() / 1000), state().cursorScreen};
}

void remove_timers_of(HWND hwnd)
{
    std::erase_if(state().timers, [hwnd](const Timer &t) { return t.hwnd == hwnd; });
}

std::optional<uint64_t> timer_due(HWND hwnd, UINT id)
{
    Timer *t = find_timer(hwnd, id);
    return t ? std::optional<uint64_t>(t->dueUs) : std::nullopt;
}

std::optional<uint64_t> next_timer_due()
{
    uint64_t due = next_due();
    return due == UINT64_MAX ? std::nullopt : std::optional<uint64_t>(due);
}

} // namespace plat::wm

/* ------------------------------------------------------------------------ */
/* The program's face                                                       */
/* ------------------------------------------------------------------------ */

using namespace plat;
using namespace plat::wm;

BOOL GetMessage(MSG *msg, HWND hwnd, UINT first, UINT last)
{
    State &s = state();
    MSG m{};
    for (;;) {
        /* 1. Posted messages (the filters apply to posted messages, paints and timers). */
        auto it =
            std::find_if(s.posted.begin(), s.posted.end(), [&](const MSG &p) { return matches(p, hwnd, first, last); });
        if (it != s.posted.end()) {
            m = *it;
            s.posted.erase(it);
            break;
        }
        /* 2. Input, everything the backend has ready (by moments: what the
           last moment took). */
        Event ev;
        if (!by_moments()) {
            while (backend().wait_event(0, ev)) {
                note_input_read(s);
                s.input.push_back(std::move(ev));
            }
        }
        recheck_pointer();
        if (take_input(m)) break;
        /* 3. Paints, made while a window has an invalid part. */
        if (take_paint(m) && matches(m, hwnd, first, last)) break;
        /* What is on the screen is shown before timers run and before sleeping. */
        present_changed();
        flush_cursor();
        /* 4. Timers, only when nothing else is there. */
        if (take_due_timer(m, layer_now())) {
            if (matches(m, hwnd, first, last)) break;
            continue;
        }
        /* Handling input may have posted a message (a menu command) or left input
           over (the rest of a text): look again before sleeping. */
        if (!s.input.empty() ||
            std::any_of(s.posted.begin(), s.posted.end(), [&](const MSG &p) { return matches(p, hwnd, first, last); }))
            continue;
        /* Nothing to do: sleep until input or the next timer (by moments:
           on to the next moment). */
        if (by_moments()) {
            next_moment(s);
        } else if (backend().wait_event(next_due(), ev)) {
            note_input_read(s);
            s.input.push_back(std::move(ev));
        }
    }
    if (msg != nullptr) *msg = m;
    return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != nullptr && get(hwnd) == nullptr) return FALSE;
    state().posted.push_back(MSG{hwnd, message, wParam, lParam, DWORD(layer_now() / 1000), state().cursorScreen});
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return call_proc(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    state().posted.push_back(
        MSG{nullptr, WM_QUIT, WPARAM(exitCode), 0, DWORD(layer_now() / 1000), state().cursorScreen});
}

LRESULT DispatchMessage(const MSG *msg)
{
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER) {
        for (const Timer &t : state().timers) {
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc != nullptr) {
                TIMERPROC proc = t.proc;
                proc(msg->hwnd, WM_TIMER, UINT(msg->wParam), msg->time);
                return 0;
            }
        }
    }
    if (msg->hwnd == nullptr) return 0;
    return call_proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc)
{
    State &s = state();
    if (hwnd != nullptr && get(hwnd) == nullptr) return 0;
    if (hwnd == nullptr && find_timer(nullptr, id) == nullptr) id = s.nextTimerId++;
    uint64_t requested = uint64_t(elapseMs) * 1000u;
    uint64_t period = std::max<uint64_t>(kTickUs, round_up_to_tick(requested));
    uint64_t due = round_up_to_tick(layer_now() + requested);
    if (Timer *t = find_timer(hwnd, id)) {
        *t = Timer{hwnd, id, proc, period, due};
    } else {
        s.timers.push_back(Timer{hwnd, id, proc, period, due});
    }
    return hwnd == nullptr ? id : (id != 0 ? id : 1);
}

BOOL KillTimer(HWND hwnd, UINT id)
{
    auto &timers = state().timers;
    size_t before = timers.size();
    std::erase_if(timers, [&](const Timer &t) { return t.hwnd == hwnd && t.id == id; });
    return timers.size() != before;
}

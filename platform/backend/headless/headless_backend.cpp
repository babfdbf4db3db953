/*
 * DESCRIPTION: The headless backend (headless_backend.h): windows that are only
 * records, a virtual clock, queued input, and when asked a copy of what each
 * present showed. When the program waits with nothing due, wait_event hands
 * control to the idle hook, which plays the next part of the script.
 */
#include "headless_backend.h"

#include <cstring>

namespace plat::headless {

NativeId HeadlessBackend::create_window(const NativeWindowDesc &desc)
{
    NativeId id = ++lastId_;
    windows_[id] = Native{desc, false, Surface(), {}};
    return id;
}

void HeadlessBackend::show_window(NativeId id, bool shown)
{
    if (auto it = windows_.find(id); it != windows_.end()) it->second.shown = shown;
}

void HeadlessBackend::window_position(NativeId id, int &x, int &y)
{
    if (auto it = windows_.find(id); it != windows_.end()) {
        x = it->second.desc.x;
        y = it->second.desc.y;
    }
}

void HeadlessBackend::move_window(NativeId id, int x, int y)
{
    if (auto it = windows_.find(id); it != windows_.end()) {
        it->second.desc.x = x;
        it->second.desc.y = y;
    }
}

void HeadlessBackend::keep(Surface &kept, const Surface &from, std::span<const RECT> changed)
{
    if (kept.width != from.width || kept.height != from.height) kept = Surface(from.width, from.height, 0);
    for (const RECT &r : changed) {
        RECT c = intersect(r, RECT{0, 0, from.width, from.height});
        for (int y = c.top; y < c.bottom; ++y)
            std::memcpy(kept.row(y) + c.left, from.row(y) + c.left, size_t(c.right - c.left) * sizeof(uint32_t));
    }
}

void HeadlessBackend::present(NativeId id, const Surface &surface, std::span<const RECT> changed)
{
    ++presents_;
    if (!options_.keepPresented) return;
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    keep(it->second.presented, surface, changed);
    it->second.lastChanged.assign(changed.begin(), changed.end());
}

void HeadlessBackend::present_screen(const Surface &screen, std::span<const RECT> changed)
{
    ++presents_;
    if (!options_.keepPresented) return;
    keep(screen_, screen, changed);
    lastScreenChanged_.assign(changed.begin(), changed.end());
}

const Surface *HeadlessBackend::presented(NativeId id) const
{
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second.presented;
}

std::vector<RECT> HeadlessBackend::last_changed(NativeId id) const
{
    auto it = windows_.find(id);
    return it == windows_.end() ? std::vector<RECT>{} : it->second.lastChanged;
}

bool HeadlessBackend::pop(Event &out)
{
    if (events_.empty()) return false;
    out = std::move(events_.front());
    events_.pop_front();
    return true;
}

bool HeadlessBackend::wait_event(uint64_t deadline, Event &out)
{
    if (pop(out)) return true;
    if (now_ >= deadline) return false;
    if (!hook_) {
        /* Without a script nothing can come: a wait without a deadline is the end. */
        if (deadline == UINT64_MAX) throw ScriptEnded{};
        now_ = deadline;
        return false;
    }
    IdleHook hook = hook_; /* the hook may replace itself */
    if (!hook(deadline)) throw ScriptEnded{};
    if (now_ > deadline && !held_) now_ = deadline;
    held_ = false;
    /* Whatever the hook did (input, clock, a posted message), the loop looks again. */
    return pop(out);
}

} // namespace plat::headless

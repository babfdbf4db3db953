/*
 * DESCRIPTION: The buckets of the rate limit, refilled when next looked at.
 */
#include "hall/rate_limit.h"

#include <algorithm>

namespace hall {

bool RateLimit::take(const std::string &address, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    auto refilled = [&](const Bucket &b) {
        const double seconds = std::chrono::duration<double>(now - b.when).count();
        return std::min(size_, b.tokens + std::max(0.0, seconds) * perSecond_);
    };
    if (buckets_.size() >= kAddresses) {
        for (auto i = buckets_.begin(); i != buckets_.end();)
            i = refilled(i->second) >= size_ ? buckets_.erase(i) : std::next(i);
    }
    /* Still full: as many clients as that all sending now; a new one waits. */
    if (buckets_.size() >= kAddresses && buckets_.find(address) == buckets_.end()) return false;
    auto [it, added] = buckets_.try_emplace(address, Bucket{size_, now});
    Bucket &b = it->second;
    if (!added) b = Bucket{refilled(b), now};
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

} // namespace hall

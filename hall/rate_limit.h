/*
 * DESCRIPTION: A bucket of tokens per client address: each request takes one,
 * a bucket refills at a steady rate up to its size, and a client whose bucket
 * is empty is answered 429. Safe to call from any thread.
 */
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hall {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    /* PER_MINUTE requests a minute, as many at once. */
    explicit RateLimit(double perMinute) : perSecond_(perMinute / 60.0), size_(perMinute) {}
    /* Takes a token of ADDRESS's bucket; false when there is none. */
    bool take(const std::string &address, Clock::time_point now = Clock::now());
    /* Seconds until ADDRESS has a token again (the Retry-After of a 429). */
    long wait_seconds() const { return perSecond_ > 0 ? long(1.0 / perSecond_) + 1 : 60; }

private:
    struct Bucket {
        double tokens;
        Clock::time_point when;
    };
    /* A bound on the addresses remembered: past it, the full buckets are
       forgotten (they are as a new one would be). */
    static constexpr size_t kAddresses = 100000;

    double perSecond_, size_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace hall

#pragma once
// One download rate for all tasks together: a token bucket that the workers
// draw from after every read.
#include <windows.h>

#include <stdint.h>

#include <mutex>

class RateLimiter {
public:
    RateLimiter();
    // bytesPerSecond 0 = unlimited. Starts with an empty bucket.
    void SetLimit(uint64_t bytesPerSecond);
    uint64_t Limit() const;
    // Takes `bytes` just received; returns how long the caller should wait
    // before reading again, in milliseconds (0 when unlimited).
    DWORD Take(uint64_t bytes);

private:
    double Now() const;

    mutable std::mutex lock_;
    uint64_t rate_ = 0;
    double tokens_ = 0;  // may go negative: a debt paid by waiting
    double last_ = 0;    // seconds
    double frequency_ = 1;
};

RateLimiter& GlobalRateLimiter();

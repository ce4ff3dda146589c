#include "RateLimiter.h"

RateLimiter::RateLimiter() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = static_cast<double>(frequency.QuadPart);
}

double RateLimiter::Now() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency_;
}

void RateLimiter::SetLimit(uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> hold(lock_);
    rate_ = bytesPerSecond;
    tokens_ = 0;
    last_ = Now();
}

uint64_t RateLimiter::Limit() const {
    std::lock_guard<std::mutex> hold(lock_);
    return rate_;
}

DWORD RateLimiter::Take(uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    if (rate_ == 0) return 0;
    const double now = Now();
    const double rate = static_cast<double>(rate_);
    // A tenth of a second of unused allowance may be saved up, no more: an idle
    // pause must not turn into a burst above the limit.
    tokens_ += (now - last_) * rate;
    if (tokens_ > rate / 10) tokens_ = rate / 10;
    last_ = now;
    tokens_ -= static_cast<double>(bytes);
    if (tokens_ >= 0) return 0;
    const double wait = -tokens_ / rate * 1000.0;
    return wait > 60000 ? 60000 : static_cast<DWORD>(wait + 0.5);
}

RateLimiter& GlobalRateLimiter() {
    static RateLimiter limiter;
    return limiter;
}

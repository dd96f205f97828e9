#include "device/CTimer.h"

namespace lumo {

std::uint32_t TickCount() {
    return systemDeviceClock().TickCount();
}

void CTimer::Start(std::uint32_t durationMs) {
    start_ = clock_->TickCount();
    duration_ = durationMs;
    expired_ = false;
}

bool CTimer::Expired() {
    if (!expired_ && static_cast<std::uint32_t>(clock_->TickCount() - start_) > duration_)
        expired_ = true;
    return expired_;
}

std::uint32_t CTimer::Remaining() {
    if (Expired()) return 0;
    const std::uint32_t elapsed = clock_->TickCount() - start_;
    return elapsed >= duration_ ? 0 : duration_ - elapsed;
}

void WaitMs(std::uint32_t ms, DeviceClock& clock) {
    // Sleep until the timer has expired; the strict comparison of Expired() means the wait
    // is at least ms + 1 milliseconds of the tick counter.
    CTimer t(clock);
    t.Start(ms);
    while (!t.Expired())
        clock.Sleep(t.Remaining() + 1);
}

} // namespace lumo

#include "device/CTimer.h"

#include <chrono>
#include <thread>

namespace lumo {

std::uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CTimer::Start(std::uint32_t durationMs) {
    start_ = TickCount();
    duration_ = durationMs;
    expired_ = false;
}

bool CTimer::Expired() {
    if (!expired_ && static_cast<std::uint32_t>(TickCount() - start_) > duration_) expired_ = true;
    return expired_;
}

std::uint32_t CTimer::Remaining() {
    if (Expired()) return 0;
    const std::uint32_t elapsed = TickCount() - start_;
    return elapsed >= duration_ ? 0 : duration_ - elapsed;
}

void WaitMs(std::uint32_t ms) {
    // Sleep until the timer has expired; the strict comparison of Expired() means the wait
    // is at least ms + 1 milliseconds of the tick counter.
    CTimer t;
    t.Start(ms);
    while (!t.Expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(t.Remaining() + 1));
}

} // namespace lumo

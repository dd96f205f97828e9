/*
 * Implements the system's clock on the steady clock, real sleeps and capped waits, and hands out
 * one instance for the whole process.
 */
#include "device/DeviceClock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lumo {
namespace {

class SystemDeviceClock : public DeviceClock {
  public:
    std::uint32_t TickCount() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void Sleep(std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool WaitFor(std::uint32_t ms, const std::function<bool(std::uint32_t)>& wait) override {
        // One call runs one pass: ms 500 waits at most 10, ms 3 at most 3.
        return wait(std::min(ms, kPollPassMs));
    }
};

} // namespace

DeviceClock& systemDeviceClock() {
    static SystemDeviceClock clock;
    return clock;
}

} // namespace lumo

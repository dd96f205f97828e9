#pragma once
// Lets a live progress reading through to the screen at most 25 times a second, so a fast
// stream of reply lines does not spend its time repainting. The reading that completes an
// item always goes through, so a bar ends full.

#include <chrono>
#include <optional>

namespace lumo {

class ProgressThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{40}; // 25 per second

    // True when a reading taken at `now` is to be shown: the first one, a final one, or one
    // at least kInterval after the last shown.
    bool due(Clock::time_point now, bool final) {
        if (!final && last_ && now - *last_ < kInterval) return false;
        last_ = now;
        return true;
    }
    // A new item: its first reading shows at once.
    void reset() { last_.reset(); }

  private:
    std::optional<Clock::time_point> last_;
};

} // namespace lumo

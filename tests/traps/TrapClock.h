#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace fwtest {

// A clock that moves only when the test moves it: a back-off, a bound per
// second or a kept trap's time passes in one step, in the order the test
// sets.
class CTrapClock {
public:
    using Clock = std::chrono::steady_clock;

    Clock::time_point Now() const
    {
        return Clock::time_point(std::chrono::hours(1000)) + Clock::duration(m_offset.load());
    }
    void Advance(Clock::duration by) { m_offset += by.count(); }
    std::function<Clock::time_point()> Function() const
    {
        return [this] { return Now(); };
    }

private:
    std::atomic<Clock::rep> m_offset{0};
};

}  // namespace fwtest

// The time the program's limits are kept on: how long an item may take to
// open, how long a playing item may stand still, how often and how long its
// sound output is tried again. The program runs them on the system's clock;
// a test runs them on a clock it moves itself, so that "the limit has passed"
// is a step of the test, not a wait that a busy machine may stretch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace dorvella {

// A single-shot timer on the thread that made it.
class LimitTimer {
public:
    virtual ~LimitTimer() = default;
    // Fires once `ms` from now, unless stopped or started again first.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Milliseconds on a clock that never goes back.
    virtual std::int64_t nowMs() const = 0;
    // A stopped timer that runs `due` when it fires.
    virtual std::unique_ptr<LimitTimer> timer(std::function<void()> due) = 0;
};

// The system's monotonic clock and Qt's timers.
std::shared_ptr<TimerSource> systemTimers();

}  // namespace dorvella

/*
 * Keeps the program's limits on the system's clock. systemTimers returns a source whose nowMs
 * counts milliseconds since that source was made, using QElapsedTimer. Each timer it makes is a
 * single-shot QTimer that calls the given function on timeout.
 */
#include "timer_source.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

namespace dorvella {

namespace {

class SystemTimer final : public LimitTimer {
public:
    explicit SystemTimer(std::function<void()> due) {
        timer_.setSingleShot(true);
        // The lambda owns the moved function. The connection lasts as long as the QTimer member,
        // so it goes with the SystemTimer.
        QObject::connect(&timer_, &QTimer::timeout, [due = std::move(due)] { due(); });
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class SystemTimers final : public TimerSource {
public:
    SystemTimers() { clock_.start(); }
    // Counts from the start() in the constructor, so a new source reads about 0, not the time of
    // day.
    std::int64_t nowMs() const override { return clock_.elapsed(); }
    std::unique_ptr<LimitTimer> timer(std::function<void()> due) override {
        return std::make_unique<SystemTimer>(std::move(due));
    }

private:
    QElapsedTimer clock_;
};

}  // namespace

std::shared_ptr<TimerSource> systemTimers() {
    return std::make_shared<SystemTimers>();
}

}  // namespace dorvella

// The engine's limits on a clock the test moves, as GStreamer's own tests
// drive a GstTestClock: nothing fires until the test says that time has
// passed, and then everything that falls due on the way fires in order, each
// at its own time. A test that hangs an item says "the open limit has passed"
// instead of shortening a limit that a real item must also meet.
#pragma once

#include "core/timer_source.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TestClock final : public dorvella::TimerSource {
public:
    std::int64_t nowMs() const override { return now_; }

    std::unique_ptr<dorvella::LimitTimer> timer(std::function<void()> due) override {
        return std::make_unique<Timer>(this, std::move(due));
    }

    // Moves the clock `ms` forward, firing on the way each timer that falls
    // due, at its time, including those that firing starts.
    void advance(std::int64_t ms) {
        const std::int64_t end = now_ + ms;
        while (Timer* next = nextDue(end)) {
            now_ = next->dueAt_;
            next->active_ = false;
            next->due_();
        }
        now_ = end;
    }

    // How long until the next timer fires, if any is running.
    std::optional<std::int64_t> untilNext() const {
        const Timer* next = nextDue(INT64_MAX);
        if (!next) return std::nullopt;
        return next->dueAt_ - now_;
    }

private:
    class Timer final : public dorvella::LimitTimer {
    public:
        Timer(TestClock* clock, std::function<void()> due) : clock_(clock), due_(std::move(due)) {
            clock_->timers_.push_back(this);
        }
        ~Timer() override { std::erase(clock_->timers_, this); }
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;

        void start(int ms) override {
            dueAt_ = clock_->now_ + std::max(ms, 0);
            order_ = ++clock_->started_;
            active_ = true;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }

    private:
        friend class TestClock;
        TestClock* const clock_;
        const std::function<void()> due_;
        std::int64_t dueAt_ = 0;
        std::uint64_t order_ = 0;  // timers due at the same time fire in the order started
        bool active_ = false;
    };

    Timer* nextDue(std::int64_t until) const {
        Timer* next = nullptr;
        for (Timer* t : timers_) {
            if (!t->active_ || t->dueAt_ > until) continue;
            if (!next || t->dueAt_ < next->dueAt_ ||
                (t->dueAt_ == next->dueAt_ && t->order_ < next->order_))
                next = t;
        }
        return next;
    }

    std::int64_t now_ = 0;
    std::uint64_t started_ = 0;
    std::vector<Timer*> timers_;
};

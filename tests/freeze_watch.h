// Measures the longest time the user-interface thread went without running
// its event loop: a 20 ms precise timer notes how late each of its shots is.
// A freeze is judged against the pauses of an idle loop watched at the same
// time: a loaded machine pauses even that.
#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

class FreezeWatch {
public:
    FreezeWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
            ++shots_;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        shots_ = 0;
        timer_.start();
    }
    void stop() {
        timer_.stop();
        longest_ = std::max(longest_, clock_.elapsed() - last_);
    }
    qint64 longestMs() const { return longest_; }
    // How many times the event loop ran the timer since start().
    int shots() const { return shots_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int shots_ = 0;
};

// An event loop with nothing to do, on a thread of its own, watched over the
// same span as the user-interface thread: what the machine alone costs at that
// moment (a loaded machine pauses even an idle loop).
class IdleLoopWatch {
public:
    IdleLoopWatch() {
        anchor_.moveToThread(&thread_);
        thread_.start();
    }
    ~IdleLoopWatch() {
        if (watch_) stop();  // its timer is stopped on the thread it runs on
        thread_.quit();
        thread_.wait();
    }
    IdleLoopWatch(const IdleLoopWatch&) = delete;
    IdleLoopWatch& operator=(const IdleLoopWatch&) = delete;

    void start() {
        QMetaObject::invokeMethod(
            &anchor_,
            [this] {
                watch_ = std::make_unique<FreezeWatch>();
                watch_->start();
            },
            Qt::BlockingQueuedConnection);
    }
    void stop() {
        QMetaObject::invokeMethod(
            &anchor_,
            [this] {
                watch_->stop();
                longest_ = watch_->longestMs();
                watch_.reset();
            },
            Qt::BlockingQueuedConnection);
    }
    qint64 longestMs() const { return longest_; }

private:
    QThread thread_;
    QObject anchor_;  // lives on thread_: what runs there is queued to it
    std::unique_ptr<FreezeWatch> watch_;
    qint64 longest_ = 0;
};

// The longest freeze a check lets pass: five times the idle loop's longest
// pause, and never under `floorMs` (the work the loop does meanwhile).
inline qint64 freezeBound(qint64 idlePauseMs, qint64 floorMs) {
    return std::max(floorMs, 5 * idlePauseMs);
}

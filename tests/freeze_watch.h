// Measures the longest time the user-interface thread went without running
// its event loop: a 20 ms precise timer notes how late each of its shots is.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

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

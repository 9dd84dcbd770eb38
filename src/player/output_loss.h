// The sound output lost during an item, and the item's way back to it. The
// item keeps its place: a new pipeline goes on from where it was, tried on
// the desktop output again and again until the fallback time is over, then
// on the clocked output, so that the playlist keeps its time. Only time the
// item would have played counts towards the fallback: a pause does not. An
// output that comes back may end the item at once (a server woken from a
// freeze does): that end is the output's too, once an item.
// Plain state on the engine's thread; the engine makes the pipelines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace dorvella::player {

// The part of an item that the playlist may skip: it moves on at an item's
// last second, so an end within it is the item's own.
inline constexpr double kLastSecond = 1.0;

class OutputLoss {
public:
    explicit OutputLoss(std::int64_t fallbackMs) : fallbackMs_(fallbackMs) {}

    // Whether this item's output is away: it plays, or waits to, without it.
    bool lost() const { return lost_; }
    // Whether the current pipeline goes on from resumeAt() and is not open yet.
    bool reopening() const { return reopening_; }
    // Where the item goes on from when it is opened again.
    double resumeAt() const { return resumeAt_; }
    // Whether the next try is on the clocked output: the output has been away
    // longer than the fallback time, pauses not counted.
    bool fallBackAt(std::int64_t now) const { return awayFor(now) > fallbackMs_; }

    // The output failed or stopped answering at `now`. `at`: where the item
    // was, when it had got anywhere (playing or paused); otherwise it goes on
    // from where it was to go on from before.
    void failed(std::int64_t now, std::optional<double> at, bool running) {
        faultSeen_ = true;
        if (!lost_) {
            lost_ = true;
            awayMs_ = 0;
            runningSince_.reset();
        }
        if (at) resumeAt_ = *at;
        seekPending_ = false;
        reopening_ = false;
        setRunning(now, running);
    }

    // The item was paused or played again: the fallback clock stops and goes on.
    void setRunning(std::int64_t now, bool running) {
        if (!lost_) return;
        if (running && !runningSince_) runningSince_ = now;
        if (!running && runningSince_) {
            awayMs_ += now - *runningSince_;
            runningSince_.reset();
        }
    }

    // The output was seen holding the playing item at `at` seconds, its
    // position standing still: whatever it said after that was not heard.
    void held(double at) {
        faultSeen_ = true;
        if (!heardTo_) heardTo_ = at;
    }

    // Where the current pipeline was heard up to before its output held it.
    std::optional<double> heardTo() const { return heardTo_; }
    // The item is heard moving on again: its output answers.
    void heardAgain() { heardTo_.reset(); }

    // Where an item that reports its end at `position` of `length` seconds
    // goes on from, when that end is the output's: after an output fault in
    // this item, an end before its last second cuts it short. Once an item:
    // a reopened item that ends early again, or one whose length is not
    // known, has ended.
    std::optional<double> earlyEnd(double position, double length) {
        if (!faultSeen_ || earlyEndTaken_ || length <= 0.0) return std::nullopt;
        const double heard = heardTo_ ? std::min(*heardTo_, position) : position;
        if (heard >= length - kLastSecond) return std::nullopt;
        earlyEndTaken_ = true;
        return heard;
    }

    // A new pipeline is tried, from resumeAt(); `resumes`: the item had got
    // somewhere and goes on from there. On the clocked output the output
    // counts as found: no more tries for this item.
    void retry(bool clocked, bool resumes) {
        heardTo_.reset();  // the new pipeline is heard from where it starts
        reopening_ = resumes;
        if (clocked) lost_ = false;
    }

    // The pipeline in hand is let go of before it opened.
    void abandonReopening() { reopening_ = false; }

    // A seek with nothing open to take it: where to go on from. It lands
    // once the reopened pipeline is open.
    void seek(double seconds) {
        resumeAt_ = seconds;
        seekPending_ = reopening_;
    }

    // The reopened pipeline is open; `onDesktop`: on the desktop output, so
    // the sound is back. Returns where a seek made meanwhile goes.
    std::optional<double> opened(bool onDesktop) {
        reopening_ = false;
        if (onDesktop) lost_ = false;
        if (!std::exchange(seekPending_, false)) return std::nullopt;
        return resumeAt_;
    }

    // A new item, a stop, an end or a failure: nothing to go back to.
    void reset() { *this = OutputLoss(fallbackMs_); }

private:
    std::int64_t awayFor(std::int64_t now) const {
        return awayMs_ + (runningSince_ ? now - *runningSince_ : 0);
    }

    std::int64_t fallbackMs_;
    bool lost_ = false;
    bool reopening_ = false;
    bool seekPending_ = false;
    double resumeAt_ = 0.0;
    bool faultSeen_ = false;                    // the output failed or held the item
    bool earlyEndTaken_ = false;                // an early end was taken as the output's
    std::optional<double> heardTo_;             // the current pipeline was heard up to here
    std::int64_t awayMs_ = 0;                   // away while running, before runningSince_
    std::optional<std::int64_t> runningSince_;  // away and running since
};

}  // namespace dorvella::player

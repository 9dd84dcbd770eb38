// What the watchdog makes of each look at the current item's pipeline, every
// half second while it opens or plays, on the limits' clock: whether its
// position moves, and where it waits when it does not. The engine acts on the
// verdict. Plain state on the engine's thread.
#pragma once

#include "pipeline_port.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace dorvella::player {

class StillWatch {
public:
    StillWatch(std::int64_t stallLimitMs, std::int64_t outputHeldMs)
        : stallLimitMs_(stallLimitMs), outputHeldMs_(outputHeldMs) {}

    enum class Verdict {
        Fine,           // nothing to do
        Moving,         // the position moved since the last look
        SkippedAhead,   // it moved further than the time between the looks allows
        StillInOutput,  // standing still while the output holds it, within the limit
        OutputFrozen,   // the output has held it past the output's limit
        Stalled,        // standing still past the stall limit, waiting elsewhere
    };

    // Looks start afresh at an item that opens (only an output that holds it
    // counts) or plays (its position too).
    void restart(bool playing) {
        *this = StillWatch(stallLimitMs_, outputHeldMs_);
        playing_ = playing;
    }
    bool playing() const { return playing_; }
    // Where the item waited at the last look that asked.
    WaitsIn lastWait() const { return lastWait_; }

    // The position was moved on purpose: the next look starts from there.
    void moved() { lastPosition_.reset(); }

    // A look at `now` ms: the item is at `position` seconds; `waitsIn()`
    // tells where it waits, asked only when it may decide.
    template <typename WaitsInNow>
    Verdict look(std::int64_t now, double position, WaitsInNow waitsIn) {
        const std::int64_t since = now - std::exchange(lastLookAt_, now);
        if (!playing_) return lookAtOpening(now, waitsIn());
        if (!lastPosition_ || *lastPosition_ != position) {
            const bool first = !lastPosition_;
            const double moved = first ? 0.0 : position - *lastPosition_;
            lastPosition_ = position;
            stillSince_ = now;
            // A look comes late by a moment, never by the slack.
            if (!first && moved > double(since) / 1000.0 + kSkipSlack) return Verdict::SkippedAhead;
            return Verdict::Moving;
        }
        lastWait_ = waitsIn();
        if (lastWait_ == WaitsIn::Output)
            return now - stillSince_ >= outputHeldMs_ ? Verdict::OutputFrozen
                                                      : Verdict::StillInOutput;
        return now - stillSince_ > stallLimitMs_ ? Verdict::Stalled : Verdict::Fine;
    }

private:
    // How far a position may move beyond the time between two looks before
    // it counts as skipped.
    static constexpr double kSkipSlack = 0.5;

    Verdict lookAtOpening(std::int64_t now, WaitsIn where) {
        lastWait_ = where;
        if (where != WaitsIn::Output) {
            inOutputSince_.reset();
            return Verdict::Fine;
        }
        if (!inOutputSince_) inOutputSince_ = now;
        return now - *inOutputSince_ >= outputHeldMs_ ? Verdict::OutputFrozen
                                                      : Verdict::StillInOutput;
    }

    std::int64_t stallLimitMs_;
    std::int64_t outputHeldMs_;
    bool playing_ = false;
    WaitsIn lastWait_ = WaitsIn::Nothing;
    std::optional<double> lastPosition_;
    std::int64_t stillSince_ = 0;
    std::int64_t lastLookAt_ = 0;
    std::optional<std::int64_t> inOutputSince_;  // every look since found it in the output
};

}  // namespace dorvella::player

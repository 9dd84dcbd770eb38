// The calls that are inside one place of a pipeline right now (its file's
// reads, its sound output), each with the time it came in, and the rule that
// reads from them where the pipeline waits: a thread inside a read of the
// drive, or inside the output, is the evidence. Written on streaming
// threads, read on any.
#pragma once

#include "pipeline_port.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace dorvella::player {

class OpenCalls {
public:
    // Milliseconds on a clock that never goes back; the system's by default.
    using Clock = std::function<std::int64_t()>;

    explicit OpenCalls(Clock now = &steadyMs) : now_(std::move(now)) {}
    OpenCalls(const OpenCalls&) = delete;
    OpenCalls& operator=(const OpenCalls&) = delete;

    // One call inside, from enter() to its end.
    class Call {
    public:
        Call(OpenCalls* calls, std::uint64_t ticket) : calls_(calls), ticket_(ticket) {}
        ~Call() {
            if (calls_) calls_->leave(ticket_);
        }
        Call(Call&& other) noexcept
            : calls_(std::exchange(other.calls_, nullptr)), ticket_(other.ticket_) {}
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        Call& operator=(Call&&) = delete;

    private:
        OpenCalls* calls_;
        std::uint64_t ticket_;
    };

    [[nodiscard]] Call enter() {
        const std::int64_t at = now_();
        const std::lock_guard lock(mutex_);
        inside_.push_back({++lastTicket_, at});
        return Call(this, lastTicket_);
    }

    // How long the call inside the longest has been there; -1 when none is.
    // Each call is timed on its own: calls that overlap one after another
    // never add up to one long one.
    std::int64_t longestMs() const {
        const std::lock_guard lock(mutex_);
        if (inside_.empty()) return -1;
        std::int64_t first = inside_.front().second;
        for (const auto& [ticket, at] : inside_) first = std::min(first, at);
        return now_() - first;
    }

    bool any() const { return longestMs() >= 0; }

    static std::int64_t steadyMs() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

private:
    void leave(std::uint64_t ticket) {
        const std::lock_guard lock(mutex_);
        for (auto it = inside_.begin(); it != inside_.end(); ++it) {
            if (it->first != ticket) continue;
            inside_.erase(it);
            return;
        }
    }

    const Clock now_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, std::int64_t>> inside_;  // ticket, came in at
    std::uint64_t lastTicket_ = 0;
};

// A call into a playing sound output returns within a buffer's length (at
// most 0.2 s); one inside for this long waits on a server that does not answer.
inline constexpr std::int64_t kOutputCallLimitMs = 1000;

// What a pipeline's threads are inside at one moment: how long the longest
// call has been inside each place, -1 when none is.
struct CallsInside {
    std::int64_t sourceMs = -1;       // open, size, read or close of the file
    std::int64_t outputStateMs = -1;  // a state change of the sound output
    std::int64_t outputDataMs = -1;   // data, an event or a query into it
    // A sink of the output holds its first buffer until the pipeline plays:
    // the data call waits for the pipeline, not for the server.
    bool outputHoldsPreroll = false;
};

// Where a pipeline waits. A read wins, however short: an output that waits
// for data waits on the read, and a healthy read is never caught for long.
inline WaitsIn whereItWaits(const CallsInside& now) {
    if (now.sourceMs >= 0) return WaitsIn::Source;
    if (now.outputStateMs > kOutputCallLimitMs) return WaitsIn::Output;
    if (now.outputDataMs > kOutputCallLimitMs && !now.outputHoldsPreroll) return WaitsIn::Output;
    return WaitsIn::Nothing;
}

}  // namespace dorvella::player

#include "inhibit.h"

#include <windows.h>

namespace dorvella::platform {

namespace {

// The execution state belongs to the calling thread and lasts until changed
// or until the thread ends; it never holds back a shutdown or restart.
class ExecutionStateInhibitor final : public SleepInhibitor {
public:
    ~ExecutionStateInhibitor() override { release(); }

    void acquire(bool keepDisplayOn) override {
        EXECUTION_STATE state = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
        if (keepDisplayOn) state |= ES_DISPLAY_REQUIRED;
        // A refused change leaves the previous state in force.
        if (SetThreadExecutionState(state) != 0) held_ = true;
    }

    void release() override {
        if (!held_) return;
        SetThreadExecutionState(ES_CONTINUOUS);
        held_ = false;
    }

    Status status() const override { return held_ ? Status::Held : Status::Off; }

private:
    bool held_ = false;
};

}  // namespace

std::unique_ptr<SleepInhibitor> makeSleepInhibitor() {
    return std::make_unique<ExecutionStateInhibitor>();
}

}  // namespace dorvella::platform

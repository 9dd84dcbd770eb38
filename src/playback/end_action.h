// What happens after the last entry: shut down, restart, or stop the monitor,
// as chosen with the option buttons at that moment.
#pragma once

#include "core/faces.h"
#include "platform/power.h"

#include <QString>

#include <functional>
#include <memory>

namespace dorvella::playback {

// What the user is told when the computer could not be shut down or restarted.
QString endCommandFailure(platform::PowerAction action, const QString& why);

class EndAction {
public:
    using StartCommand = std::function<void(platform::PowerAction, platform::CommandFinished)>;

    EndAction(OptionFace& option1, OptionFace& option2, IntervalFace& timer1,
              StartCommand start = platform::startPowerCommand);
    ~EndAction();
    EndAction(const EndAction&) = delete;
    EndAction& operator=(const EndAction&) = delete;

    // Step 6 of the tick. The timer keeps running after a command, so a later
    // tick in the last second starts it again; but never while the one
    // started before is still running (it may be asking for a password).
    void run();

    // Whether a command started here has not ended yet.
    bool commandRunning() const { return running_; }

    // Called just before a power command starts: the window lets go of its
    // sleep inhibitor there, so that nothing of ours is held while the
    // shutdown or restart runs.
    std::function<void()> allowSleep;

    // Tells the user that a command could not be started or failed: one
    // notice at a time, until failureNoticeClosed(); later failures while it
    // is up change nothing.
    std::function<void(const QString& message)> reportFailure;
    void failureNoticeClosed() { noticeOpen_ = false; }

private:
    void start(platform::PowerAction action);
    void finished(platform::PowerAction action, const platform::CommandResult& result);

    OptionFace& Option1;
    OptionFace& Option2;
    IntervalFace& Timer1;
    StartCommand start_;
    bool running_ = false;
    bool noticeOpen_ = false;
    // Results that come back after this is gone are dropped.
    std::shared_ptr<EndAction*> self_;
};

}  // namespace dorvella::playback

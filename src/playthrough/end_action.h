// What happens after the last entry: shut down, restart, or stop the monitor,
// as chosen with the option buttons at that moment.
#pragma once

#include "awake.h"
#include "core/faces.h"
#include "end_of_playlist.h"
#include "platform/power.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace dorvella::playthrough {

// What the user is told when the computer could not be shut down or restarted.
QString endCommandFailure(platform::PowerAction action, const QString& why);

// Where that is told: a notice the user closes in their own time.
class FailureNotice {
public:
    // Shows `message` and returns at once; `closed` is called once the user
    // has closed it.
    virtual void show(const QString& message, std::function<void()> closed) = 0;

protected:
    ~FailureNotice() = default;
};

class EndAction final : public EndOfPlaylist {
public:
    using StartCommand = std::function<void(platform::PowerAction, platform::CommandFinished)>;

    // `stayAwake` lets go just before a command starts, so that nothing of
    // ours is held while the shutdown or restart runs. A command's result
    // comes back as an event, through the error frame of `origin` (the window).
    EndAction(OptionFace& option1, OptionFace& option2, IntervalFace& timer1, StayAwake& stayAwake,
              FailureNotice& notice, QObject& origin,
              StartCommand start = platform::startPowerCommand);
    ~EndAction();
    EndAction(const EndAction&) = delete;
    EndAction& operator=(const EndAction&) = delete;

    // Step 6 of the tick. The timer keeps running after a command, so a later
    // tick in the last second starts it again; but never while the one
    // started before is still running (it may be asking for a password).
    void run() override;

    // Whether a command started here has not ended yet.
    bool commandRunning() const { return running_; }

private:
    void start(platform::PowerAction action);
    // A failure is told once while its notice is up; later ones change nothing.
    void finished(platform::PowerAction action, const platform::CommandResult& result);

    OptionFace& Option1;
    OptionFace& Option2;
    IntervalFace& Timer1;
    StayAwake& stayAwake_;
    FailureNotice& notice_;
    QObject& origin_;
    StartCommand start_;
    bool running_ = false;
    bool noticeOpen_ = false;
    // Results and closed notices that come back after this is gone are dropped.
    std::shared_ptr<EndAction*> self_;
};

}  // namespace dorvella::playthrough

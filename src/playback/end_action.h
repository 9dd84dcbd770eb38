// What happens after the last entry: shut down, restart, or stop the monitor,
// as chosen with the option buttons at that moment.
#pragma once

#include "controls/simple.h"
#include "platform/power.h"

#include <functional>

namespace dorvella::playback {

class EndAction {
public:
    using StartCommand = std::function<bool(platform::PowerAction)>;

    EndAction(OptionButton& option1, OptionButton& option2, Timer& timer1,
              StartCommand start = platform::startPowerCommand);

    // Step 6 of the tick. A command that cannot be started shows nothing; the
    // timer keeps running, so the next tick in the last second tries again.
    void run();

    // Called just before a power command starts, in this order: `allowSleep`
    // (the window lets go of its sleep inhibitor there, so that nothing of
    // ours is held while the shutdown or restart runs), then `beforeCommand`
    // (free for other uses).
    std::function<void()> allowSleep;
    std::function<void()> beforeCommand;

private:
    void start(platform::PowerAction action);

    OptionButton& Option1;
    OptionButton& Option2;
    Timer& Timer1;
    StartCommand start_;
};

}  // namespace dorvella::playback

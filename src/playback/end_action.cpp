#include "end_action.h"

#include "controls/dispatch.h"

namespace dorvella::playback {

EndAction::EndAction(OptionButton& option1, OptionButton& option2, Timer& timer1,
                     StartCommand start)
    : Option1(option1), Option2(option2), Timer1(timer1), start_(std::move(start)) {}

void EndAction::start(platform::PowerAction action) {
    if (allowSleep) allowSleep();
    if (beforeCommand) beforeCommand();
    step([&] { start_(action); });
}

void EndAction::run() {
    if (Option1.value()) {
        start(platform::PowerAction::Shutdown);
    } else if (Option2.value()) {
        start(platform::PowerAction::Reboot);
    } else {
        step([&] { Timer1.setInterval(0); });
    }
}

}  // namespace dorvella::playback

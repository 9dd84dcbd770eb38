/*
 * Carries out the step after the last entry: the first option that is set starts a shutdown, the
 * second a restart, and with neither the timer's interval is set to 0 inside step. A running flag
 * lets only one command run at a time. A weak handle drops results that come back after this
 * object is gone, and failures are reported one notice at a time.
 */
#include "end_action.h"

#include "core/dispatch.h"

#include <QCoreApplication>

namespace dorvella::playback {

QString endCommandFailure(platform::PowerAction action, const QString& why) {
    const QString what =
        action == platform::PowerAction::Shutdown
            ? QCoreApplication::translate("EndAction", "The computer could not be shut down.")
            : QCoreApplication::translate("EndAction", "The computer could not be restarted.");
    // An empty reason gives the bare sentence; otherwise the reason follows after a blank line.
    return why.isEmpty() ? what : what + QStringLiteral("\n\n") + why;
}

// self_ points at this object and callbacks hold it only weakly, so once the destructor frees it
// their lock() fails and the result is ignored.
EndAction::EndAction(OptionFace& option1, OptionFace& option2, IntervalFace& timer1,
                     StartCommand start)
    : Option1(option1),
      Option2(option2),
      Timer1(timer1),
      start_(std::move(start)),
      self_(std::make_shared<EndAction*>(this)) {}

EndAction::~EndAction() = default;

void EndAction::start(platform::PowerAction action) {
    if (running_) return;  // one at a time: its prompt may still be open
    if (allowSleep) allowSleep();
    running_ = true;
    const std::weak_ptr<EndAction*> self = self_;
    // If start_ throws a RuntimeError, the handler clears running_, so a later tick may try again.
    trapped(
        [&] {
            start_(action, [self, action](const platform::CommandResult& result) {
                if (const auto alive = self.lock()) (*alive)->finished(action, result);
            });
        },
        [&](const RuntimeError&) { running_ = false; });
}

void EndAction::finished(platform::PowerAction action, const platform::CommandResult& result) {
    running_ = false;
    // A failure is reported only when no notice is open and a reporter is set.
    if (result.succeeded || noticeOpen_ || !reportFailure) return;
    noticeOpen_ = true;
    reportFailure(endCommandFailure(action, result.error));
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

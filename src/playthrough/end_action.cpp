/*
 * Carries out the end-of-playlist choice: a shutdown or restart through the injected start command
 * or, with neither option on, a zero interval for the timer. start lets the stay-awake go and
 * marks a command running; finished clears that mark and shows at most one failure notice until
 * the user closes it.
 */
#include "end_action.h"

#include "core/error_frame.h"

#include <QCoreApplication>

namespace dorvella::playthrough {

QString endCommandFailure(platform::PowerAction action, const QString& why) {
    const QString what =
        action == platform::PowerAction::Shutdown
            ? QCoreApplication::translate("EndAction", "The computer could not be shut down.")
            : QCoreApplication::translate("EndAction", "The computer could not be restarted.");
    // An empty reason leaves just the sentence; otherwise the reason follows after a blank line.
    return why.isEmpty() ? what : what + QStringLiteral("\n\n") + why;
}

EndAction::EndAction(OptionFace& option1, OptionFace& option2, IntervalFace& timer1,
                     StayAwake& stayAwake, FailureNotice& notice, QObject& origin,
                     StartCommand start)
    : Option1(option1),
      Option2(option2),
      Timer1(timer1),
      stayAwake_(stayAwake),
      notice_(notice),
      origin_(origin),
      start_(std::move(start)),
      self_(std::make_shared<EndAction*>(this)) {}

EndAction::~EndAction() = default;

void EndAction::start(platform::PowerAction action) {
    if (running_) return;  // one at a time: its prompt may still be open
    stayAwake_.beforeEndCommand();
    running_ = true;
    const std::weak_ptr<EndAction*> self = self_;
    trapped(
        [&] {
            // The callback keeps only a weak pointer; once this object is destroyed, self_ goes
            // with it, lock fails and the result is dropped.
            start_(action, [self, action](const platform::CommandResult& result) {
                if (const auto alive = self.lock()) {
                    EndAction& me = **alive;
                    inErrorFrame(&me.origin_, [&] { me.finished(action, result); });
                }
            });
        },
        [&](const RuntimeError&) { running_ = false; });
}

void EndAction::finished(platform::PowerAction action, const platform::CommandResult& result) {
    running_ = false;
    if (result.succeeded || noticeOpen_) return;
    noticeOpen_ = true;
    const std::weak_ptr<EndAction*> self = self_;
    notice_.show(endCommandFailure(action, result.error), [self] {
        if (const auto alive = self.lock()) (*alive)->noticeOpen_ = false;
    });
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

}  // namespace dorvella::playthrough

#include "power_chance.h"

#include "bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <optional>

namespace dorvella::platform {

namespace {

// How long logind may take to answer. The call is asynchronous and the bus
// is connected to off the user-interface thread (bus.h): this only bounds
// how long a question stays open before it counts as unanswered.
constexpr int kAnswerTimeoutMs = 5000;

QString methodFor(PowerAction action) {
    return action == PowerAction::Shutdown ? QStringLiteral("CanPowerOff")
                                           : QStringLiteral("CanReboot");
}

}  // namespace

struct PowerChanceQuestion::State {
    BusLink link{BusKind::System};
    std::optional<PowerAction> waiting;  // asked before the bus was connected
    std::uint64_t latest = 0;            // the question whose answer counts
};

PowerChanceQuestion::PowerChanceQuestion(QObject* parent)
    : QObject(parent), d_(std::make_unique<State>()) {
    connect(&d_->link, &BusLink::opened, this, [this] {
        if (const std::optional<PowerAction> action = std::exchange(d_->waiting, std::nullopt))
            ask(*action);
    });
    connect(&d_->link, &BusLink::failed, this, [this] {
        if (const std::optional<PowerAction> action = std::exchange(d_->waiting, std::nullopt))
            Q_EMIT answered(*action, PowerChance::Unknown);
    });
}

PowerChanceQuestion::~PowerChanceQuestion() = default;

void PowerChanceQuestion::ask(PowerAction action) {
    const std::uint64_t question = ++d_->latest;
    const QDBusConnection* bus = d_->link.connection();
    if (!bus) {
        // Asked once the bus answers; the connection is made elsewhere.
        d_->waiting = action;
        d_->link.open();
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kLogindService), QLatin1String(kLogindPath),
                                       QLatin1String(kLogindManager), methodFor(action));
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call, kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, action, question](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                if (question != d_->latest) return;  // a newer question was asked
                const QDBusPendingReply<QString> reply = *answer;
                Q_EMIT answered(action, reply.isError() ? PowerChance::Unknown
                                                        : powerChanceFrom(reply.value()));
            });
}

}  // namespace dorvella::platform

#include "inhibit.h"

#include "bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <optional>

namespace dorvella::platform {

namespace {

// How long an answer may take. Every call is asynchronous, and the buses are
// connected to off the user-interface thread (bus.h), so this only bounds how
// long a hold can stay "asked"; the window never waits for it.
constexpr int kAnswerTimeoutMs = 1500;

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString kWho = QStringLiteral("Dorvella");

class DbusInhibitor final : public SleepInhibitor {
public:
    // Once a bus is connected, whatever is still wanted is asked for.
    DbusInhibitor() {
        QObject::connect(&system_, &BusLink::opened, &context_, [this] {
            lockAsked_ = false;
            if (wanted_) askForSleepLock();
        });
        QObject::connect(&system_, &BusLink::failed, &context_, [this] { lockAsked_ = false; });
        QObject::connect(&session_, &BusLink::opened, &context_, [this] {
            screenAsked_ = false;
            followScreen();
        });
        QObject::connect(&session_, &BusLink::failed, &context_, [this] { screenAsked_ = false; });
    }

    // A cookie still on its way is let go by the screen saver itself when our
    // connection closes.
    ~DbusInhibitor() override { release(); }

    void acquire(bool keepDisplayOn) override {
        wanted_ = true;
        wantScreen_ = keepDisplayOn;
        askForSleepLock();
        followScreen();
    }

    void release() override {
        wanted_ = false;
        wantScreen_ = false;
        // logind ends the inhibitor when the last copy of its descriptor closes.
        lock_ = QDBusUnixFileDescriptor();
        followScreen();
    }

    Status status() const override {
        if (lock_.isValid()) return Status::Held;
        if (wanted_ && lockAsked_) return Status::Asking;
        return Status::Off;
    }

private:
    void askForSleepLock() {
        if (lock_.isValid() || lockAsked_) return;
        const QDBusConnection* bus = system_.connection();
        if (!bus) {
            // Asked for once the bus answers; the connection is made elsewhere.
            system_.open();
            lockAsked_ = system_.isOpening();
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(kLogindService), QLatin1String(kLogindPath),
            QLatin1String(kLogindManager), QStringLiteral("Inhibit"));
        // Idle suspend and the idle action only, as a blocking lock. Never
        // "shutdown": the end of the playlist may be a shutdown or restart.
        call << QStringLiteral("sleep:idle") << kWho << QStringLiteral("Playing a playlist")
             << QStringLiteral("block");
        lockAsked_ = true;
        watch(bus->asyncCall(call, kAnswerTimeoutMs), [this](QDBusPendingCallWatcher& answer) {
            lockAsked_ = false;
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = answer;
            // Refused or unanswered: go on without. Not wanted any more: the
            // descriptor closes with the answer.
            if (reply.isError() || !wanted_) return;
            lock_ = reply.value();
        });
    }

    // Holds the screen on while asked to, and lets it go otherwise.
    void followScreen() {
        if (!wantScreen_) {
            if (cookie_) unInhibitScreen(*cookie_);
            cookie_.reset();
            return;
        }
        if (cookie_ || screenAsked_) return;
        const QDBusConnection* bus = session_.connection();
        if (!bus) {
            session_.open();
            screenAsked_ = session_.isOpening();
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                           kScreenSaverInterface, QStringLiteral("Inhibit"));
        call << kWho << QStringLiteral("Playing a video");
        screenAsked_ = true;
        watch(bus->asyncCall(call, kAnswerTimeoutMs), [this](QDBusPendingCallWatcher& answer) {
            screenAsked_ = false;
            const QDBusPendingReply<uint> reply = answer;
            if (reply.isError()) return;
            if (wantScreen_ && !cookie_)
                cookie_ = reply.value();
            else
                unInhibitScreen(reply.value());
        });
    }

    void unInhibitScreen(uint cookie) {
        const QDBusConnection* bus = session_.connection();
        if (!bus) return;  // the bus is gone, and the screen saver forgot us with it
        QDBusMessage call =
            QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                           kScreenSaverInterface, QStringLiteral("UnInhibit"));
        call << cookie;
        bus->send(call);  // no answer awaited
    }

    template <typename Handler>
    void watch(const QDBusPendingCall& call, Handler handler) {
        auto* watcher = new QDBusPendingCallWatcher(call, &context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                         [handler](QDBusPendingCallWatcher* answer) {
                             answer->deleteLater();
                             handler(*answer);
                         });
    }

    // Declared before the context, so that answers still on their way are
    // dropped before the connections close.
    BusLink system_{BusKind::System};
    BusLink session_{BusKind::Session};
    QObject context_;

    bool wanted_ = false;
    bool wantScreen_ = false;
    bool lockAsked_ = false;
    bool screenAsked_ = false;
    QDBusUnixFileDescriptor lock_;
    std::optional<uint> cookie_;
};

}  // namespace

std::unique_ptr<SleepInhibitor> makeSleepInhibitor() {
    return std::make_unique<DbusInhibitor>();
}

}  // namespace dorvella::platform

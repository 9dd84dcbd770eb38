#include "inhibit.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <atomic>
#include <optional>

namespace dorvella::platform {

namespace {

// How long an answer may take. Every call is asynchronous, so this only
// bounds how long a hold can stay "asked"; the window never waits for it.
constexpr int kAnswerTimeoutMs = 1500;

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString kWho = QStringLiteral("Dorvella");

// Where the bus listens; empty when there is none to try. Read at each
// attempt so that a bus that comes later is found. The session bus is never
// started for us: without an address, only systemd's per-user bus is tried.
QString busAddress(QDBusConnection::BusType type) {
    if (type == QDBusConnection::SystemBus) {
        const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        return address.isEmpty() ? QStringLiteral("unix:path=/run/dbus/system_bus_socket")
                                 : address;
    }
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (runtime.isEmpty() || !QFileInfo::exists(socket)) return {};
    // An address value escapes every byte outside [-0-9A-Za-z_/.*].
    return QStringLiteral("unix:path=") +
           QString::fromLatin1(QFile::encodeName(socket).toPercentEncoding("/*", "~"));
}

// A connection of our own to one bus, opened when first needed (and again
// after it was lost) and closed with this object.
class BusLink {
public:
    explicit BusLink(QDBusConnection::BusType type) : type_(type) {}
    ~BusLink() { close(); }
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // The connection, or nothing where no bus is reachable. Connecting to a
    // local socket that is missing or refuses fails at once.
    const QDBusConnection* open() {
        if (connection_ && connection_->isConnected()) return &*connection_;
        close();
        const QString address = busAddress(type_);
        if (address.isEmpty()) return nullptr;
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("dorvella-inhibit-%1").arg(++serial);
        connection_ = QDBusConnection::connectToBus(address, name_);
        if (connection_->isConnected()) return &*connection_;
        close();
        return nullptr;
    }

    // The open connection, without trying to open one.
    const QDBusConnection* current() const {
        return connection_ && connection_->isConnected() ? &*connection_ : nullptr;
    }

private:
    void close() {
        connection_.reset();
        if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
        name_.clear();
    }

    QDBusConnection::BusType type_;
    QString name_;
    std::optional<QDBusConnection> connection_;
};

class DbusInhibitor final : public SleepInhibitor {
public:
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
        const QDBusConnection* bus = system_.open();
        if (!bus) return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            kLogindService, kLogindPath, kLogindInterface, QStringLiteral("Inhibit"));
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
        const QDBusConnection* bus = session_.open();
        if (!bus) return;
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
        const QDBusConnection* bus = session_.current();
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
    BusLink system_{QDBusConnection::SystemBus};
    BusLink session_{QDBusConnection::SessionBus};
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

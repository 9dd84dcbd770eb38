#include "bus.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace dorvella::platform {

namespace {

std::atomic<int> inFlight{0};
std::atomic<int> connecting{0};

// Runs `work` on a thread of its own, counted while it runs. Throws what
// starting a thread throws.
void onOwnThread(std::function<void()> work) {
    ++inFlight;
    try {
        std::thread([work = std::move(work)] {
            work();
            --inFlight;
        }).detach();
    } catch (...) {
        --inFlight;
        throw;
    }
}

// One attempt to connect, seen from the thread that closes it: QtDBus must
// not close a name while it is still connecting it on another thread (the
// connection it hands back would already be gone: seen as a crash).
class Attempt {
public:
    void connected() {
        const std::lock_guard lock(mutex_);
        connected_ = true;
        changed_.notify_all();
    }
    void waitConnected() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return connected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool connected_ = false;
};

// Closes the named connection on a thread of its own, once its attempt has
// connected or failed.
void closeLater(const QString& name, std::shared_ptr<Attempt> attempt) {
    try {
        onOwnThread([name, attempt = std::move(attempt)] {
            attempt->waitConnected();
            QDBusConnection::disconnectFromBus(name);
        });
    } catch (...) {
        // No thread: the connection stays open until the program ends.
    }
}

// Where the thread that connects hands its connection over: to the link on
// the user-interface thread for as long as it lives.
class Outbox {
public:
    explicit Outbox(QObject* link) : link_(link) {}
    void close() {
        const std::lock_guard lock(mutex_);
        link_ = nullptr;
    }
    // False once the link has gone: the caller keeps what it made.
    bool post(std::function<void()> deliver) {
        const std::lock_guard lock(mutex_);
        if (!link_) return false;
        QMetaObject::invokeMethod(link_, std::move(deliver), Qt::QueuedConnection);
        return true;
    }

private:
    std::mutex mutex_;
    QObject* link_;
};

}  // namespace

QString busAddress(BusKind kind) {
    if (kind == BusKind::System) {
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

int busWorkInFlight() {
    return inFlight.load();
}

int busConnectsInFlight() {
    return connecting.load();
}

struct BusLink::State {
    BusKind kind;
    QString name;  // of the connection made or being made; empty when none
    bool opening = false;
    std::optional<QDBusConnection> connection;
    std::shared_ptr<Outbox> outbox;
    std::shared_ptr<Attempt> attempt;  // of `name`
};

BusLink::BusLink(BusKind kind, QObject* parent) : QObject(parent), d_(std::make_unique<State>()) {
    d_->kind = kind;
    d_->outbox = std::make_shared<Outbox>(this);
}

BusLink::~BusLink() {
    d_->outbox->close();
    d_->connection.reset();
    // Also one still being made: closed once its thread has made it (that
    // thread also closes it, finding no link to take it; the second close
    // finds nothing).
    if (!d_->name.isEmpty()) closeLater(d_->name, d_->attempt);
}

void BusLink::open() {
    if (d_->opening || connection()) return;
    d_->connection.reset();
    if (!d_->name.isEmpty()) closeLater(d_->name, d_->attempt);
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("dorvella-bus-%1").arg(++serial);
    d_->name = name;
    d_->attempt = std::make_shared<Attempt>();
    d_->opening = true;
    ++connecting;
    try {
        onOwnThread([box = d_->outbox, attempt = d_->attempt, kind = d_->kind, name, link = this] {
            std::optional<QDBusConnection> made;
            const QString address = busAddress(kind);
            if (!address.isEmpty()) {
                QDBusConnection connection = QDBusConnection::connectToBus(address, name);
                if (connection.isConnected()) made = connection;
            }
            attempt->connected();
            --connecting;
            // On the link's thread, while it lives.
            const bool handedOver = box->post([link, name, made] {
                State& state = *link->d_;
                if (name != state.name) return;
                state.opening = false;
                if (!made) {
                    state.name.clear();
                    Q_EMIT link->failed();
                    return;
                }
                state.connection = made;
                Q_EMIT link->opened();
            });
            // A failed connection keeps its name until closed; one that no
            // link takes any more is closed here.
            if (!made || !handedOver) {
                made.reset();
                QDBusConnection::disconnectFromBus(name);
            }
        });
    } catch (...) {
        --connecting;
        d_->opening = false;
        d_->name.clear();
        d_->attempt.reset();
        QMetaObject::invokeMethod(this, &BusLink::failed, Qt::QueuedConnection);
    }
}

bool BusLink::isOpening() const {
    return d_->opening;
}

QDBusConnection* BusLink::connection() const {
    return d_->connection && d_->connection->isConnected() ? &*d_->connection : nullptr;
}

}  // namespace dorvella::platform

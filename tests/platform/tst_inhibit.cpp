// The Linux sleep inhibitor against stand-ins for systemd-logind and the
// screen saver, served on a private bus daemon started by the test; both bus
// addresses point at it, so nothing here reaches the real system services.
#include "platform/inhibit.h"
#include "platform/stub_programs.h"
#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using dorvella::platform::SleepInhibitor;
using Status = SleepInhibitor::Status;

namespace {

// One end of a pipe, closed with this object.
class PipeEnd {
public:
    explicit PipeEnd(int fd) : fd_(fd) {}
    ~PipeEnd() {
        if (fd_ >= 0) ::close(fd_);
    }
    PipeEnd(PipeEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    PipeEnd& operator=(PipeEnd&&) = delete;

    // For a read end: every copy of the write end has been closed.
    bool hungUp() const {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP) != 0;
    }

private:
    int fd_;
};

}  // namespace

// org.freedesktop.login1.Manager, as far as inhibitors go: like logind, it
// hands out the write end of a pipe and knows the lock is gone when the pipe
// hangs up.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Call {
        QString what, who, why, mode;
    };
    QList<Call> calls;
    std::vector<PipeEnd> locks;  // the read end of each lock handed out
    bool silent = false;         // never answers
    bool holding = false;        // answers when answerHeld() is called
    QList<QDBusMessage> unanswered;

    void reset() {
        calls.clear();
        locks.clear();
        silent = false;
        holding = false;
        unanswered.clear();
    }

    // Answers the calls held so far, as it would have at once, and the next at once.
    void answerHeld(const QDBusConnection& bus) {
        holding = false;
        for (const QDBusMessage& call : std::as_const(unanswered)) {
            const std::optional<QDBusUnixFileDescriptor> lock = handOut();
            bus.send(lock ? call.createReply(QVariant::fromValue(*lock))
                          : call.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
        }
        unanswered.clear();
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        calls.append({what, who, why, mode});
        if (silent || holding) {
            setDelayedReply(true);
            unanswered.append(message());
            return {};
        }
        const std::optional<QDBusUnixFileDescriptor> lock = handOut();
        if (!lock) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
            return {};
        }
        return *lock;
    }

private:
    std::optional<QDBusUnixFileDescriptor> handOut() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
        locks.emplace_back(ends[0]);
        const QDBusUnixFileDescriptor handedOut(ends[1]);  // a copy of its own
        ::close(ends[1]);
        return handedOut;
    }
};

// org.freedesktop.ScreenSaver: a cookie per inhibition, which ends with
// UnInhibit or when its owner leaves the bus.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList inhibitedBy;
    QList<uint> active;  // cookies not let go yet
    QList<uint> unknownCookies;
    bool silent = false;
    bool holding = false;  // answers when answerHeld() is called

    void reset() {
        inhibitedBy.clear();
        active.clear();
        owners_.clear();
        unknownCookies.clear();
        silent = false;
        holding = false;
        held_.clear();
    }

    // Answers the calls held so far, as it would have at once, and the next at once.
    void answerHeld(const QDBusConnection& bus) {
        holding = false;
        for (const QDBusMessage& call : std::as_const(held_))
            bus.send(call.createReply(grant(bus, call.service())));
        held_.clear();
    }

    void watchOwners(const QDBusConnection& bus) {
        watcher_.setConnection(bus);
        watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                &FakeScreenSaver::forget);
    }

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        Q_UNUSED(reason);
        inhibitedBy << application;
        if (silent || holding) {
            setDelayedReply(true);
            if (holding) held_ << message();
            return 0;
        }
        return grant(connection(), message().service());
    }
    void UnInhibit(uint cookie) {
        owners_.remove(cookie);
        if (!active.removeOne(cookie)) unknownCookies << cookie;
    }

private:
    uint grant(const QDBusConnection& bus, const QString& owner) {
        active << ++lastCookie_;
        owners_.insert(lastCookie_, owner);
        watcher_.addWatchedService(owner);
        // It may have left before this call was read.
        if (!bus.interface()->isServiceRegistered(owner)) forget(owner);
        return lastCookie_;
    }

    void forget(const QString& owner) {
        for (uint cookie : owners_.keys(owner)) {
            owners_.remove(cookie);
            active.removeOne(cookie);
        }
    }

    uint lastCookie_ = 100;
    QHash<uint, QString> owners_;
    QList<QDBusMessage> held_;
    QDBusServiceWatcher watcher_;
};

class TestInhibit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void asksForIdleSleepOnly_data();
    void asksForIdleSleepOnly();
    void keepsTheLockUntilLetGo_data();
    void keepsTheLockUntilLetGo();
    void screenFollowsVideo_data();
    void screenFollowsVideo();
    void noServiceNoHold_data();
    void noServiceNoHold();

private:
    // Answers already handled keep a copy of the lock until their deferred
    // deletion; run it, so that only what the inhibitor holds is left.
    static void dropSpentAnswers() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void registerServices(bool on);

    QTemporaryDir folder_;
    std::optional<private_bus::PrivateBus> bus_;
    QByteArray address_;
    std::optional<QDBusConnection> services_;
    FakeLogind logind_;
    FakeScreenSaver screenSaver_;
    std::optional<stub::EnvironmentGuard> systemBus_, sessionBus_;
    std::unique_ptr<SleepInhibitor> inhibitor_;
};

void TestInhibit::initTestCase() {
    QVERIFY(folder_.isValid());
    // A bus of its own, with no services to start on demand.
    bus_.emplace();
    QVERIFY2(bus_->error().isEmpty(), qPrintable(bus_->error()));
    address_ = bus_->address();

    services_ = QDBusConnection::connectToBus(QString::fromUtf8(address_),
                                              QStringLiteral("stand-in-services"));
    QVERIFY2(services_->isConnected(), qPrintable(services_->lastError().message()));
    QVERIFY(services_->registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(services_->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver_,
                                      QDBusConnection::ExportAllSlots));
    screenSaver_.watchOwners(*services_);
}

void TestInhibit::cleanupTestCase() {
    services_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-services"));
    QVERIFY(bus_ && bus_->stop());
}

void TestInhibit::registerServices(bool on) {
    for (const char* name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver"}) {
        if (on)
            QVERIFY(services_->registerService(QLatin1String(name)));
        else
            services_->unregisterService(QLatin1String(name));
    }
}

void TestInhibit::init() {
    logind_.reset();
    screenSaver_.reset();
    registerServices(true);
    systemBus_.emplace("DBUS_SYSTEM_BUS_ADDRESS", address_);
    sessionBus_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    inhibitor_ = dorvella::platform::makeSleepInhibitor();
}

void TestInhibit::cleanup() {
    // Gone, it holds nothing: every lock closed, every cookie given back.
    inhibitor_.reset();
    for (const PipeEnd& lock : logind_.locks) QTRY_VERIFY(lock.hungUp());
    QTRY_VERIFY(screenSaver_.active.isEmpty());
    sessionBus_.reset();
    systemBus_.reset();
}

void TestInhibit::asksForIdleSleepOnly_data() {
    QTest::addColumn<bool>("keepDisplayOn");
    QTest::newRow("audio") << false;
    QTest::newRow("video") << true;
}

void TestInhibit::asksForIdleSleepOnly() {
    QFETCH(bool, keepDisplayOn);
    inhibitor_->acquire(keepDisplayOn);
    QTRY_COMPARE(inhibitor_->status(), Status::Held);
    QCOMPARE(logind_.calls.size(), 1);
    const FakeLogind::Call& call = logind_.calls.first();
    // Idle suspend only, never "shutdown": the playlist may end in one.
    QCOMPARE(call.what, QStringLiteral("sleep:idle"));
    QCOMPARE(call.who, QStringLiteral("Dorvella"));
    QVERIFY(!call.why.isEmpty());
    QCOMPARE(call.mode, QStringLiteral("block"));
    if (keepDisplayOn) {
        QTRY_COMPARE(screenSaver_.active.size(), 1);
        QCOMPARE(screenSaver_.inhibitedBy, QStringList{QStringLiteral("Dorvella")});
    } else {
        QVERIFY(screenSaver_.inhibitedBy.isEmpty());
    }
}

void TestInhibit::keepsTheLockUntilLetGo_data() {
    QTest::addColumn<bool>("waitForAnswer");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("letGo");
    QTest::newRow("released") << true << "release" << true;
    QTest::newRow("destroyed") << true << "destroy" << true;
    QTest::newRow("asked again") << true << "acquire" << false;
    QTest::newRow("asked again for the screen") << true << "acquire screen" << false;
    QTest::newRow("released before the answer") << false << "release" << true;
    QTest::newRow("destroyed before the answer") << false << "destroy" << true;
    QTest::newRow("released and asked again before the answer")
        << false << "release, acquire" << false;
}

void TestInhibit::keepsTheLockUntilLetGo() {
    QFETCH(bool, waitForAnswer);
    QFETCH(QString, then);
    QFETCH(bool, letGo);
    logind_.holding = !waitForAnswer;
    inhibitor_->acquire(false);
    QCOMPARE(inhibitor_->status(), Status::Asking);
    if (waitForAnswer) {
        QTRY_COMPARE(inhibitor_->status(), Status::Held);
        dropSpentAnswers();
        QCOMPARE(logind_.locks.size(), std::size_t(1));
        QVERIFY(!logind_.locks.front().hungUp());
    } else {
        // The bus is connected to off this thread: the call reaches logind,
        // which holds its answer back.
        QTRY_COMPARE(logind_.calls.size(), 1);
        QCOMPARE(inhibitor_->status(), Status::Asking);
    }
    for (const QString& action : then.split(QStringLiteral(", "))) {
        if (action == QLatin1String("release")) inhibitor_->release();
        if (action == QLatin1String("destroy")) inhibitor_.reset();
        if (action == QLatin1String("acquire")) inhibitor_->acquire(false);
        if (action == QLatin1String("acquire screen")) inhibitor_->acquire(true);
    }
    logind_.answerHeld(*services_);
    QTRY_COMPARE(logind_.locks.size(), std::size_t(1));
    if (letGo) {
        QTRY_VERIFY(logind_.locks.front().hungUp());
        if (inhibitor_) QCOMPARE(inhibitor_->status(), Status::Off);
    } else {
        QTRY_COMPARE(inhibitor_->status(), Status::Held);
        dropSpentAnswers();
        QVERIFY(!logind_.locks.front().hungUp());
        inhibitor_->release();
        QTRY_VERIFY(logind_.locks.front().hungUp());
    }
    QCOMPARE(logind_.calls.size(), 1);  // one lock, asked for once
}

void TestInhibit::screenFollowsVideo_data() {
    QTest::addColumn<bool>("waitForCookie");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("lockKept");
    QTest::newRow("video gives way to audio") << true << "audio" << true;
    QTest::newRow("released") << true << "release" << false;
    QTest::newRow("destroyed") << true << "destroy" << false;
    QTest::newRow("audio before the answer") << false << "audio" << true;
    QTest::newRow("released before the answer") << false << "release" << false;
    QTest::newRow("destroyed before the answer") << false << "destroy" << false;
}

void TestInhibit::screenFollowsVideo() {
    QFETCH(bool, waitForCookie);
    QFETCH(QString, then);
    QFETCH(bool, lockKept);
    screenSaver_.holding = !waitForCookie;
    inhibitor_->acquire(true);
    if (waitForCookie)
        QTRY_COMPARE(screenSaver_.active.size(), 1);
    else
        QTRY_COMPARE(screenSaver_.inhibitedBy.size(), 1);  // the answer held back
    if (then == QLatin1String("audio")) inhibitor_->acquire(false);
    if (then == QLatin1String("release")) inhibitor_->release();
    if (then == QLatin1String("destroy")) inhibitor_.reset();
    screenSaver_.answerHeld(*services_);
    // The cookie handed out is given back, whenever it arrived.
    QTRY_COMPARE(screenSaver_.inhibitedBy.size(), 1);
    QTRY_VERIFY(screenSaver_.active.isEmpty());
    QVERIFY(screenSaver_.unknownCookies.isEmpty());
    if (lockKept) {
        QTRY_COMPARE(inhibitor_->status(), Status::Held);
        // Video again: the screen is held anew.
        inhibitor_->acquire(true);
        QTRY_COMPARE(screenSaver_.active.size(), 1);
        QCOMPARE(logind_.calls.size(), 1);
    }
}

void TestInhibit::noServiceNoHold_data() {
    QTest::addColumn<QByteArray>("address");  // empty: the private bus
    QTest::addColumn<bool>("services");
    QTest::addColumn<bool>("silent");
    const QByteArray nowhere =
        "unix:path=" + QFile::encodeName(folder_.filePath(QStringLiteral("none")));
    QTest::newRow("no bus") << nowhere << false << false;
    QTest::newRow("not a bus address") << QByteArray("nonsense") << false << false;
    QTest::newRow("bus without the services") << QByteArray() << false << false;
    QTest::newRow("services that never answer") << QByteArray() << true << true;
}

void TestInhibit::noServiceNoHold() {
    QFETCH(QByteArray, address);
    QFETCH(bool, services);
    QFETCH(bool, silent);
    if (!address.isEmpty()) {
        systemBus_.reset();
        sessionBus_.reset();
        systemBus_.emplace("DBUS_SYSTEM_BUS_ADDRESS", address);
        sessionBus_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
    }
    if (!services) registerServices(false);
    logind_.silent = silent;
    screenSaver_.silent = silent;

    inhibitor_->acquire(true);
    // Refused, unanswered or no bus to ask (which is found out off this
    // thread), the inhibitor gives up and holds nothing.
    QTRY_COMPARE_WITH_TIMEOUT(inhibitor_->status(), Status::Off, 10000);
    QCOMPARE(logind_.calls.size(), silent ? 1 : 0);
    QVERIFY(logind_.locks.empty());
    // Asking again goes to the bus again rather than waiting on the old answer.
    inhibitor_->release();
    inhibitor_->acquire(false);
    QCOMPARE(logind_.calls.size(), silent ? 1 : 0);
    if (silent) QTRY_COMPARE(logind_.calls.size(), 2);
    inhibitor_.reset();
}

QTEST_GUILESS_MAIN(TestInhibit)
#include "tst_inhibit.moc"

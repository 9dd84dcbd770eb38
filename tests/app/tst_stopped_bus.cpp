// The real window on a session bus (and system bus) whose daemon has stopped
// (SIGSTOP): a private dbus-daemon of the test's own. The window appears, a
// file plays and the window closes while the bus has still not answered, and
// the desktop's media controls come once it answers. On a real display the
// program keeps Qt's screen-reader bridge off the stopped bus, and the
// programs it starts do not inherit the address it gave the bridge; a bus
// that is only slow keeps the screen reader.
#include "mpris/mpris.h"
#include "platform/bus.h"
#include "private_bus.h"
#include "window_run.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>

#include <QElapsedTimer>

#include <algorithm>
#include <optional>

using namespace dorvella;
using dorvella::app::MainWindow;
using private_bus::Start;
using window_run::clocked;
using window_run::fixture;

Q_DECLARE_METATYPE(private_bus::Start)

namespace {

const QString kService = mpris::kMprisService;
const QString kClient = QStringLiteral("tst_stopped_bus client");
// Where the help picture is, from the window's client area (layout.h's
// twips at 15 to the pixel): its middle.
constexpr int kHelpX = (5505 + 240) / 15;
constexpr int kHelpY = (240 + 240) / 15;

// A bus that answers slowly, as a daemon on a loaded machine does: each
// connection is passed on to the daemon, and what the daemon says is held
// back until release().
class SlowBus : public QObject {
public:
    SlowBus(const QString& path, const QString& daemon) : daemon_(daemon) {
        QLocalServer::removeServer(path);
        listening_ = server_.listen(path);
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* client = server_.nextPendingConnection()) {
                auto* upstream = new QLocalSocket(client);
                upstream->connectToServer(daemon_);
                if (!upstream->waitForConnected(10000)) {
                    client->abort();
                    continue;
                }
                ++connections_;
                connect(client, &QLocalSocket::readyRead, upstream,
                        [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QLocalSocket::readyRead, client, [this, client, upstream] {
                    if (released_) client->write(upstream->readAll());
                });
                connect(client, &QLocalSocket::disconnected, upstream, &QLocalSocket::abort);
                connect(upstream, &QLocalSocket::disconnected, client, &QLocalSocket::abort);
                pairs_.append(std::pair(QPointer(client), QPointer(upstream)));
                upstream->write(client->readAll());
            }
        });
    }
    bool listening() const { return listening_; }
    int connections() const { return connections_; }
    void release() {
        released_ = true;
        for (const auto& [client, upstream] : pairs_)
            if (client && upstream) client->write(upstream->readAll());
    }

private:
    QString daemon_;
    QLocalServer server_;
    bool listening_ = false;
    bool released_ = false;
    int connections_ = 0;
    QList<std::pair<QPointer<QLocalSocket>, QPointer<QLocalSocket>>> pairs_;
};

}  // namespace

class TstStoppedBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void windowNeverWaitsForAStoppedBus();
    void programEndsWithoutWaitingForTheBus();
    void mediaControlsComeWhenTheBusAnswers();
    void windowAppearsOnADisplay_data();
    void windowAppearsOnADisplay();
    void helpViewerInheritsNoChangedAddress();
    void screenReaderStaysWithASlowBus();

private:
    void stop(bool stopped);
    // A display of the test's own; its name, or empty when it did not start.
    QString startDisplay(QProcess& display);
    // The program on `displayName`, its help viewer a stub that writes what
    // it inherited as AT_SPI_BUS_ADDRESS to viewerSaw().
    void startProgram(QProcess& program, const QString& displayName,
                      const QString& sessionBus = QString());
    bool shown(const QString& displayName, QString* window = nullptr) const;
    // How long the program took to show its window on `sessionBus`, and what
    // it wrote to standard error by the time it was ended; -1 if not shown.
    qint64 timeToShow(const QString& displayName, const QString& sessionBus, QByteArray* said);
    QString viewerSaw() const { return folder_.filePath(QStringLiteral("viewer-saw")); }
    // The window on the current folder, shown.
    void showWindow();

    QTemporaryDir folder_;
    QString xvfb_;
    QString xdotool_;
    std::optional<private_bus::PrivateBus> bus_;
    QString daemonPath_;  // the daemon's socket
    std::unique_ptr<QTemporaryDir> music_;
    std::unique_ptr<MainWindow> window_;
};

void TstStoppedBus::initTestCase() {
    QVERIFY(folder_.isValid());
    bus_.emplace();
    QVERIFY2(bus_->error().isEmpty(), qPrintable(bus_->error()));
    const QByteArray address = bus_->address();
    daemonPath_ =
        QString::fromUtf8(address).section(QStringLiteral("unix:path="), 1).section(u',', 0, 0);
    QVERIFY2(!daemonPath_.isEmpty(), address.constData());
    // The help viewer: a stub that tells what it inherited.
    QVERIFY(QDir().mkpath(folder_.filePath(QStringLiteral("stubs"))));
    QFile viewer(folder_.filePath(QStringLiteral("stubs/xdg-open")));
    QVERIFY(viewer.open(QIODevice::WriteOnly));
    viewer.write(
        QStringLiteral("#!/bin/sh\nprintf '%s' \"${AT_SPI_BUS_ADDRESS-unset}\" > '%1.new' && "
                       "/bin/mv '%1.new' '%1'\n")
            .arg(viewerSaw())
            .toUtf8());
    viewer.close();
    QVERIFY(viewer.setPermissions(viewer.permissions() | QFile::ExeOwner));
    // The test's own look at the bus, connected while it answers.
    QVERIFY(QDBusConnection::connectToBus(QString::fromUtf8(address), kClient).isConnected());
    // Both buses: the sleep lock asks the system bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // The display's programs, found before PATH goes.
    xvfb_ = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    qputenv("PATH", "/nonexistent");  // nothing here may reach a real power command
    // The window's close handler ends the loop; no second quit from Qt.
    QApplication::setQuitOnLastWindowClosed(false);
    media::warmUp();
}

void TstStoppedBus::cleanupTestCase() {
    // Let every connection still being made finish, so that the process ends at once.
    stop(false);
    QTRY_COMPARE_WITH_TIMEOUT(platform::busWorkInFlight(), 0, 30000);
    QDBusConnection::disconnectFromBus(kClient);
    QVERIFY(bus_ && bus_->stop());
}

void TstStoppedBus::init() {
    music_ = std::make_unique<QTemporaryDir>();
    QVERIFY(music_->isValid());
    QVERIFY(QFile::copy(fixture(QStringLiteral("short.wav")),
                        music_->filePath(QStringLiteral("short.wav"))));
    QDir::setCurrent(music_->path());  // the lists start here
    stop(true);
}

void TstStoppedBus::cleanup() {
    window_.reset();
    QDir::setCurrent(QDir::tempPath());
    music_.reset();
}

void TstStoppedBus::stop(bool stopped) {
    QVERIFY(bus_ && bus_->processId() > 0);
    QVERIFY(::kill(pid_t(bus_->processId()), stopped ? SIGSTOP : SIGCONT) == 0);
}

void TstStoppedBus::showWindow() {
    window_ = std::make_unique<MainWindow>(FileSystem::real(), clocked());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TstStoppedBus::windowNeverWaitsForAStoppedBus() {
    showWindow();
    // Shown while the connection to the bus is still being made.
    QVERIFY(platform::busWorkInFlight() > 0);

    // A file plays: added with a click and started by a tick.
    window_->timer1().setInterval(0);
    QVERIFY(browsing::waitForListings(window_->reader()));
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(
        window_run::clickEntry(file1, window_run::entryNamed(file1, QStringLiteral("short.wav"))));
    window_->Timer1_Timer();
    auto* wmp = window_->control<player::PlayerWidget>(QStringLiteral("wmp"));
    QTRY_VERIFY2_WITH_TIMEOUT(window_->player().now().state == player::EngineState::Playing,
                              qPrintable(wmp->statusText()), 10000);

    // The window closes, and goes, while the bus has still not answered.
    QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
    QCOMPARE(QCoreApplication::exec(), 0);
    window_.reset();
    QVERIFY(platform::busWorkInFlight() > 0);
}

void TstStoppedBus::programEndsWithoutWaitingForTheBus() {
    // The program as a child process: it plays the file, closes its window
    // and ends as the program does, the buses still stopped.
    QProcess child;
    child.setWorkingDirectory(music_->path());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CLOSE_PROBE), {});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    // Generous against a hang only.
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += child.readAllStandardOutput();
            return said.contains("ended:") || child.state() == QProcess::NotRunning;
        },
        120000));
    // QtDBus would hold the end for the connections being made, until
    // libdbus gives up on the bus after 25 s; the process ends well before.
    QVERIFY2(child.state() == QProcess::NotRunning || child.waitForFinished(10000),
             "the end of the process waited for the bus");
    said += child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(said).split(QLatin1Char('\n')),
             QStringList({"playing", "ended: Ready", ""}));
}

void TstStoppedBus::mediaControlsComeWhenTheBusAnswers() {
    showWindow();
    stop(false);
    // Only now: looking up a connection waits for QtDBus's own thread, which
    // waits for the bus while the window's connection is being made.
    const QDBusConnection client(kClient);
    QTRY_VERIFY_WITH_TIMEOUT(client.interface()->isServiceRegistered(kService), 30000);
    window_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!client.interface()->isServiceRegistered(kService), 10000);
}

QString TstStoppedBus::startDisplay(QProcess& display) {
    // Xvfb writes its number when it is ready.
    [this] {
        QVERIFY2(!xvfb_.isEmpty(), "Xvfb not found (Debian package xvfb)");
        QVERIFY2(!xdotool_.isEmpty(), "xdotool not found (Debian package xdotool)");
    }();
    if (xvfb_.isEmpty() || xdotool_.isEmpty()) return {};
    display.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    display.start(xvfb_,
                  // Without -noreset it starts afresh whenever its last client leaves,
                  // refusing connections meanwhile.
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24")});
    if (!display.waitForStarted()) return {};
    if (!QTest::qWaitFor([&] { return display.canReadLine(); }, 20000)) return {};
    return QLatin1Char(':') + QString::fromLatin1(display.readLine().trimmed());
}

void TstStoppedBus::startProgram(QProcess& program, const QString& displayName,
                                 const QString& sessionBus) {
    QFile::remove(viewerSaw());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("PATH"), folder_.filePath(QStringLiteral("stubs")));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    if (!sessionBus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(music_->path());
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), {});
    QVERIFY(program.waitForStarted());
}

bool TstStoppedBus::shown(const QString& displayName, QString* window) const {
    QProcess search;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    search.setProcessEnvironment(environment);
    search.start(xdotool_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^Dorvella")});
    if (!search.waitForFinished() || search.exitCode() != 0) return false;
    if (window) *window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0);
    return true;
}

qint64 TstStoppedBus::timeToShow(const QString& displayName, const QString& sessionBus,
                                 QByteArray* said) {
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    startProgram(program, displayName, sessionBus);
    // Generous against a hang only: Qt's bridge alone would hold the window
    // for 25 s or more on a stopped bus.
    qint64 took = -1;
    (void)QTest::qWaitFor(
        [&] {
            if (shown(displayName)) took = clock.elapsed();
            return took >= 0 || program.state() == QProcess::NotRunning;
        },
        60000);
    program.terminate();
    program.waitForFinished(10000);
    *said = program.readAllStandardError();
    return took;
}

void TstStoppedBus::windowAppearsOnADisplay_data() {
    QTest::addColumn<Start>("start");
    QTest::newRow("daemon in the foreground") << Start::Foreground;
    QTest::newRow("daemon forked, as dbus-launch starts it") << Start::Forked;
    QTest::newRow("socket-activated, its parent staying") << Start::SocketActivated;
}

// However the session bus's daemon was started, a stopped one holds the
// window no longer than a normal start takes: the same program on the same
// bus while it answers, measured here, with the suite's margin.
void TstStoppedBus::windowAppearsOnADisplay() {
    QFETCH(Start, start);
    private_bus::PrivateBus session(start);
    QVERIFY2(session.error().isEmpty(), qPrintable(session.error()));
    QProcess display;
    const QString name = startDisplay(display);
    QVERIFY(!name.isEmpty());
    const QString address = QString::fromUtf8(session.address());

    QByteArray said;
    const qint64 normal = timeToShow(name, address, &said);
    QVERIFY2(normal > 0, said.constData());
    QVERIFY2(!said.contains("the session bus does not answer"), said.constData());

    QVERIFY(::kill(pid_t(session.processId()), SIGSTOP) == 0);
    const qint64 stopped = timeToShow(name, address, &said);
    ::kill(pid_t(session.processId()), SIGCONT);
    qInfo("shown after %lld ms, %lld ms on an answering bus", stopped, normal);
    QVERIFY2(stopped > 0, said.constData());
    // The check's own limit is 5 s: a stop it did not find costs that much.
    QVERIFY2(stopped <= std::max<qint64>(5 * normal, 2500),
             qPrintable(QStringLiteral("%1 ms, a normal start %2 ms").arg(stopped).arg(normal)));
    QVERIFY2(said.contains("the session bus does not answer"), said.constData());
    display.terminate();
    QVERIFY(display.waitForFinished(10000));
}

void TstStoppedBus::helpViewerInheritsNoChangedAddress() {
    QProcess display;
    const QString name = startDisplay(display);
    QVERIFY(!name.isEmpty());
    QProcess program;
    startProgram(program, name);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(shown(name, &window) || program.state() == QProcess::NotRunning,
                             10000);
    QCOMPARE(program.state(), QProcess::Running);

    // The help picture opens the help viewer, a program of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name);
    QProcess click;
    click.setProcessEnvironment(environment);
    click.start(xdotool_, {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                           QStringLiteral("--window"), window, QString::number(kHelpX),
                           QString::number(kHelpY), QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY(click.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(viewerSaw()), 20000);
    QFile saw(viewerSaw());
    QVERIFY(saw.open(QIODevice::ReadOnly));
    QCOMPARE(saw.readAll(), QByteArray("unset"));

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // The window's bridge was kept off the bus all the same.
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(said.contains("the session bus does not answer"), said.constData());
    display.terminate();
    QVERIFY(display.waitForFinished(10000));
}

void TstStoppedBus::screenReaderStaysWithASlowBus() {
    stop(false);
    // Half a second: ten times what the check waited for once, and a tenth
    // of what it waits for now.
    SlowBus bus(folder_.filePath(QStringLiteral("slow-bus")), daemonPath_);
    QVERIFY(bus.listening());
    QProcess display;
    const QString name = startDisplay(display);
    QVERIFY(!name.isEmpty());
    QProcess program;
    startProgram(program, name,
                 QStringLiteral("unix:path=") + folder_.filePath(QStringLiteral("slow-bus")));
    QTRY_VERIFY_WITH_TIMEOUT(bus.connections() > 0 || program.state() == QProcess::NotRunning,
                             20000);
    QTimer::singleShot(500, &bus, [&bus] { bus.release(); });
    QTRY_VERIFY_WITH_TIMEOUT(shown(name) || program.state() == QProcess::NotRunning, 20000);
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(!said.contains("the session bus does not answer"), said.constData());
    display.terminate();
    QVERIFY(display.waitForFinished(10000));
}

QTEST_MAIN(TstStoppedBus)
#include "tst_stopped_bus.moc"

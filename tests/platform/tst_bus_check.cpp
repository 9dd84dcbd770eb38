// Whether the screen-reader bridge is kept off a session bus whose daemon
// has stopped, however the daemon was started: in the foreground, forked
// into the background (the process that listened has gone), or handed its
// socket by a parent that stays (socket activation: the process that
// listened is well). Each check runs in a probe process of its own, with a
// limit far longer than the test waits: only the stopped daemon, found as
// evidence, can end the wait in time. A bus that answers keeps the bridge.
#include "private_bus.h"

#include <QProcess>
#include <QTest>

#include <signal.h>

using private_bus::Start;

Q_DECLARE_METATYPE(private_bus::Start)

namespace {

// Longer than the test waits for the probe: a wait that ends is the evidence's.
constexpr int kProbeLimitMs = 600000;
constexpr int kProbeWaitMs = 60000;

}  // namespace

class TstBusCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stoppedDaemonIsFound_data();
    void stoppedDaemonIsFound();
};

void TstBusCheck::stoppedDaemonIsFound_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QByteArray>("decision");
    QTest::newRow("foreground, stopped") << Start::Foreground << true << QByteArray("off");
    QTest::newRow("forked, stopped") << Start::Forked << true << QByteArray("off");
    QTest::newRow("socket-activated, stopped")
        << Start::SocketActivated << true << QByteArray("off");
    QTest::newRow("forked, answering") << Start::Forked << false << QByteArray("kept");
    QTest::newRow("socket-activated, answering")
        << Start::SocketActivated << false << QByteArray("kept");
}

void TstBusCheck::stoppedDaemonIsFound() {
    QFETCH(Start, start);
    QFETCH(bool, stopped);
    QFETCH(QByteArray, decision);
    private_bus::PrivateBus bus(start);
    QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
    if (stopped) QVERIFY(::kill(pid_t(bus.processId()), SIGSTOP) == 0);

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QString::fromUtf8(bus.address()));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(BUS_CHECK_PROBE), {QString::number(kProbeLimitMs)});
    QVERIFY(probe.waitForStarted());
    const bool ended = probe.waitForFinished(kProbeWaitMs);
    if (!ended) probe.kill();
    if (stopped) ::kill(pid_t(bus.processId()), SIGCONT);
    QVERIFY2(ended, "the check waited on a stopped daemon it did not find");
    const QByteArray said = probe.readAllStandardOutput().trimmed();
    qInfo("%s", said.constData());
    QCOMPARE(said.split(' ').value(0), decision);
}

QTEST_GUILESS_MAIN(TstBusCheck)
#include "tst_bus_check.moc"

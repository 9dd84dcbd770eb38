// The power commands: systemctl found on PATH with "poweroff -i" or "reboot".
// Every start here reaches a stub on PATH, never the real systemctl.
#include "platform/power.h"
#include "platform/power_outcome.h"
#include "platform/stub_programs.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using dorvella::platform::CommandResult;
using dorvella::platform::PowerAction;

namespace {

using Outcome = PowerOutcome;

}  // namespace

class TestPower : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void commandForAction_data();
    void commandForAction();
    void startsSystemctlFromPath_data();
    void startsSystemctlFromPath();
    void notStartedWithoutSystemctl_data();
    void notStartedWithoutSystemctl();
    void failureComesBackWithItsFirstLine_data();
    void failureComesBackWithItsFirstLine();

private:
    std::optional<QTemporaryDir> emptyFolder_;
    std::optional<stub::EnvironmentGuard> path_;
};

void TestPower::initTestCase() {
    // First of all: PATH holds nothing but an empty folder, so that no test
    // can reach the real systemctl; each test points it at its own stub.
    emptyFolder_.emplace();
    QVERIFY(emptyFolder_->isValid());
    path_.emplace("PATH", QFile::encodeName(emptyFolder_->path()));
    QVERIFY(QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty());
}

void TestPower::cleanupTestCase() {
    path_.reset();
    emptyFolder_.reset();
}

void TestPower::commandForAction_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("shutdown, not held back by inhibitors")
        << PowerAction::Shutdown << QStringList{QStringLiteral("poweroff"), QStringLiteral("-i")};
    QTest::newRow("reboot, not forced")
        << PowerAction::Reboot << QStringList{QStringLiteral("reboot")};
}

void TestPower::commandForAction() {
    QFETCH(PowerAction, action);
    QFETCH(QStringList, arguments);
    const dorvella::platform::ProcessCommand command = dorvella::platform::powerCommand(action);
    // A bare name: found on PATH when started.
    QCOMPARE(command.program, QStringLiteral("systemctl"));
    QCOMPARE(command.arguments, arguments);
}

void TestPower::startsSystemctlFromPath_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("shutdown") << PowerAction::Shutdown << QStringLiteral("poweroff -i");
    QTest::newRow("reboot") << PowerAction::Reboot << QStringLiteral("reboot");
}

void TestPower::startsSystemctlFromPath() {
    QFETCH(PowerAction, action);
    QFETCH(QString, recorded);
    const QTemporaryDir stubs;
    QVERIFY(stubs.isValid());
    QVERIFY(stub::writeScript(stubs.path(), QStringLiteral("systemctl"), stub::kRecordLine));
    const QString record = stubs.filePath(QStringLiteral("record.txt"));
    const stub::EnvironmentGuard recordVariable(stub::kRecordVariable, QFile::encodeName(record));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(stubs.path()));
    const QString stubProgram = stubs.filePath(QStringLiteral("systemctl"));
    // Never go on unless the stub is what PATH finds.
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("systemctl")), stubProgram);

    Outcome outcome;
    outcome.start(action);
    QCOMPARE(outcome.calls, 0);  // never waited for

    // The stub wrote the record, so it was the stub that ran, once.
    QTRY_COMPARE(stub::recordedLines(record), QStringList{recorded});
    QTRY_COMPARE(outcome.calls, 1);
    QVERIFY(outcome.result->succeeded);
}

void TestPower::notStartedWithoutSystemctl_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::newRow("shutdown") << PowerAction::Shutdown;
    QTest::newRow("reboot") << PowerAction::Reboot;
}

void TestPower::notStartedWithoutSystemctl() {
    QFETCH(PowerAction, action);
    // PATH is the empty folder of initTestCase.
    QVERIFY(QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty());

    for (int attempt = 0; attempt < 2; ++attempt) {
        // Nothing went wrong for good: the next attempt fails just the same.
        Outcome outcome;
        outcome.start(action);
        QCOMPARE(outcome.calls, 0);  // reported from the event loop, as any other outcome
        QTRY_COMPARE(outcome.calls, 1);
        QVERIFY(!outcome.result->succeeded);
        QCOMPARE(outcome.result->error, QStringLiteral("systemctl was not found"));
    }
}

void TestPower::failureComesBackWithItsFirstLine_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused, with words") << QByteArray(
                                                "#!/bin/sh\necho >&2\necho 'Access denied' >&2\n"
                                                "echo 'second line' >&2\nexit 1\n")
                                         << QStringLiteral("Access denied");
    QTest::newRow("refused, silent")
        << QByteArray("#!/bin/sh\nexit 4\n") << QStringLiteral("systemctl ended with exit code 4");
    QTest::newRow("killed") << QByteArray("#!/bin/sh\nkill -9 $$\n")
                            << QStringLiteral("systemctl stopped unexpectedly");
    QTest::newRow("words on success are no failure")
        << QByteArray("#!/bin/sh\necho note >&2\n") << QString();
}

void TestPower::failureComesBackWithItsFirstLine() {
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    const QTemporaryDir stubs;
    QVERIFY(stubs.isValid());
    QVERIFY(stub::writeScript(stubs.path(), QStringLiteral("systemctl"), script));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(stubs.path()));

    Outcome outcome;
    outcome.start(PowerAction::Shutdown);
    QTRY_COMPARE(outcome.calls, 1);
    QCOMPARE(outcome.result->succeeded, error.isEmpty());
    QCOMPARE(outcome.result->error, error);
}

QTEST_GUILESS_MAIN(TestPower)
#include "tst_power.moc"

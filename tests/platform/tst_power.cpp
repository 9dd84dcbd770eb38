// The power commands: systemctl found on PATH with "poweroff -i" or "reboot".
// Every start here reaches a stub on PATH, never the real systemctl.
#include "platform/power.h"
#include "platform/stub_programs.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using dorvella::platform::PowerAction;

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

    QVERIFY(dorvella::platform::startPowerCommand(action));

    // The stub wrote the record, so it was the stub that ran, once.
    QTRY_COMPARE(stub::recordedLines(record), QStringList{recorded});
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

    QVERIFY(!dorvella::platform::startPowerCommand(action));
    // Nothing went wrong for good: the next attempt fails just the same.
    QVERIFY(!dorvella::platform::startPowerCommand(action));
}

QTEST_GUILESS_MAIN(TestPower)
#include "tst_power.moc"

// The Windows power commands: the system folder's Shutdown.exe, started with
// the exact command lines. Every start here reaches the recording stub that
// the tests' Wine prefix has in place of Shutdown.exe; the test checks that
// first and starts nothing anywhere else.
#include "platform/power.h"
#include "platform/power_outcome.h"
#include "platform/stub_programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <optional>

using dorvella::platform::CommandResult;
using dorvella::platform::PowerAction;

namespace {

using Outcome = PowerOutcome;

QString systemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return QString::fromWCharArray(folder, static_cast<int>(length));
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program started under Wine on a loaded machine took up to about a
// second; the bound keeps a wide margin over that.
constexpr int kStartBound = 30000;

}  // namespace

class TestPower : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void commandForAction_data();
    void commandForAction();
    void startsSystemShutdownWithExactLine_data();
    void startsSystemShutdownWithExactLine();
    void refusalComesBackWithItsFirstLine_data();
    void refusalComesBackWithItsFirstLine();
};

void TestPower::initTestCase() {
    // First of all: the Shutdown.exe of the system folder must be the stub,
    // byte for byte, or no test here may start it.
    const QByteArray stub = contents(QStringLiteral(SHUTDOWN_STUB));
    QVERIFY2(!stub.isEmpty(), SHUTDOWN_STUB " cannot be read");
    const QString shutdown = systemFolder() + QStringLiteral("\\Shutdown.exe");
    QVERIFY2(contents(shutdown) == stub,
             qPrintable(shutdown + QStringLiteral(" is not the test stub: nothing is started")));
}

void TestPower::commandForAction_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::addColumn<QString>("commandLine");
    // Two blanks after the name; a restart is never forced.
    QTest::newRow("shutdown, forced")
        << PowerAction::Shutdown << QStringLiteral("Shutdown.exe  /s /f /t 0");
    QTest::newRow("reboot, not forced")
        << PowerAction::Reboot << QStringLiteral("Shutdown.exe  /r /t 0");
}

void TestPower::commandForAction() {
    QFETCH(PowerAction, action);
    QFETCH(QString, commandLine);
    const dorvella::platform::ProcessCommand command = dorvella::platform::powerCommand(action);
    // The full path in the system folder: never searched for.
    QCOMPARE(command.program, systemFolder() + QStringLiteral("\\Shutdown.exe"));
    QCOMPARE(command.commandLine, commandLine);
    QCOMPARE(command.windowStyle, dorvella::platform::window_style::kMinimizedWithFocus);
    QVERIFY(command.arguments.isEmpty());
}

void TestPower::startsSystemShutdownWithExactLine_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("shutdown") << PowerAction::Shutdown
                              << QStringLiteral("Shutdown.exe  /s /f /t 0");
    QTest::newRow("reboot") << PowerAction::Reboot << QStringLiteral("Shutdown.exe  /r /t 0");
}

void TestPower::startsSystemShutdownWithExactLine() {
    QFETCH(PowerAction, action);
    QFETCH(QString, recorded);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString record = QDir::toNativeSeparators(folder.filePath(QStringLiteral("record.txt")));
    const stub::EnvironmentGuard recordVariable(stub::kRecordVariable, record.toLocal8Bit());

    Outcome outcome;
    outcome.start(action);
    QCOMPARE(outcome.calls, 0);  // never waited for

    // The line as the program itself reads it, blanks included: once.
    QTRY_COMPARE_WITH_TIMEOUT(stub::recordedLines(record), QStringList{recorded}, kStartBound);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kStartBound);
    QVERIFY(outcome.result->succeeded);
    QCOMPARE(outcome.result->error, QString());
}

void TestPower::refusalComesBackWithItsFirstLine_data() {
    QTest::addColumn<PowerAction>("action");
    QTest::newRow("shutdown") << PowerAction::Shutdown;
    QTest::newRow("reboot") << PowerAction::Reboot;
}

void TestPower::refusalComesBackWithItsFirstLine() {
    QFETCH(PowerAction, action);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString record = QDir::toNativeSeparators(folder.filePath(QStringLiteral("record.txt")));
    const stub::EnvironmentGuard recordVariable(stub::kRecordVariable, record.toLocal8Bit());
    const stub::EnvironmentGuard refusal("DORVELLA_STUB_FAIL", "Access is denied.(5)");

    Outcome outcome;
    outcome.start(action);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, kStartBound);
    QCOMPARE(stub::recordedLines(record).size(), 1);
    QVERIFY(!outcome.result->succeeded);
    QCOMPARE(outcome.result->error, QStringLiteral("Access is denied.(5)"));
}

QTEST_GUILESS_MAIN(TestPower)
#include "tst_power_windows.moc"

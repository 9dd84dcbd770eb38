// The end-of-playlist action: which command the options choose, one command
// at a time, and a failure told to the user once. The commands run against
// stand-ins, or against a stub `systemctl` alone on PATH, never the real one.
#include "platform/stub_programs.h"
#include "playthrough/end_action.h"
#include "stand_in_controls.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace dorvella;
using platform::CommandFinished;
using platform::CommandResult;
using platform::PowerAction;

namespace {

// Nothing to hold: the end action only has it let go.
class NoInhibitor : public platform::SleepInhibitor {
public:
    void acquire(bool) override {}
    void release() override {}
    Status status() const override { return Status::Off; }
};

// Keeps what it was told, and closes when the test says so.
class Notice : public playthrough::FailureNotice {
public:
    QStringList shown;
    void show(const QString& message, std::function<void()> closed) override {
        shown << message;
        closed_ = std::move(closed);
    }
    void close() { std::exchange(closed_, nullptr)(); }

private:
    std::function<void()> closed_;
};

// What the end action is given besides the controls.
struct Surroundings {
    NoInhibitor inhibitor;
    playthrough::StayAwake awake{inhibitor};
    Notice notice;
    // Whose error frame the results come back through.
    QObject origin;
};

struct Rig : Surroundings {
    explicit Rig(const QString& option)
        : option1(option == QLatin1String("Option1")), option2(option == QLatin1String("Option2")) {
        timer1.setInterval(500);
    }
    // One of the three is chosen; the third ("do nothing") is neither of these.
    stand_in::Option option1, option2;
    stand_in::Timer timer1;
    // The commands started, each with what it is told when it ends.
    std::vector<std::pair<PowerAction, CommandFinished>> started;
    playthrough::EndAction action{
        option1,
        option2,
        timer1,
        awake,
        notice,
        origin,
        [this](PowerAction a, CommandFinished done) { started.emplace_back(a, std::move(done)); }};
};

// The end action as the window makes it, starting the real power commands
// (against whatever stub is first on PATH), with Option1 (shut down) chosen.
struct ShutdownRig : Surroundings {
    stand_in::Option option1{true}, option2;
    stand_in::Timer timer1;
    playthrough::EndAction action{option1, option2, timer1, awake, notice, origin};
};

}  // namespace

class TstEndAction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void oneCommandAtATime_data();
    void oneCommandAtATime();
    void failureIsToldOnceAtATime();
    void doNothingStopsTheTimer();
    void slowRefusalIsTriedAgainOneAtATime();
    void realCommandAgainstAStub();
    void missingCommandGivesOneNotice();
};

void TstEndAction::initTestCase() {
    // Nothing here may reach a real power command.
    qputenv("PATH", "/nonexistent");
}

void TstEndAction::oneCommandAtATime_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<PowerAction>("command");
    QTest::newRow("Shutdown") << "Option1" << PowerAction::Shutdown;
    QTest::newRow("Reboot") << "Option2" << PowerAction::Reboot;
}

void TstEndAction::oneCommandAtATime() {
    QFETCH(QString, option);
    QFETCH(PowerAction, command);
    Rig rig(option);
    rig.action.run();
    QCOMPARE(rig.started.size(), size_t(1));
    QCOMPARE(rig.started.front().first, command);
    QVERIFY(rig.action.commandRunning());

    // Later ticks in the last second while it runs (a password prompt may be up).
    rig.action.run();
    rig.action.run();
    QCOMPARE(rig.started.size(), size_t(1));
    QVERIFY(rig.timer1.isRunning());

    // Ended well: the next tick that meets the condition starts it again.
    rig.started.front().second(CommandResult{true, {}});
    QVERIFY(!rig.action.commandRunning());
    rig.action.run();
    QCOMPARE(rig.started.size(), size_t(2));
    QVERIFY(rig.notice.shown.isEmpty());
}

void TstEndAction::failureIsToldOnceAtATime() {
    Rig rig(QStringLiteral("Option2"));
    rig.action.run();
    rig.started.back().second(CommandResult{false, QStringLiteral("Access denied")});
    QCOMPARE(rig.notice.shown,
             QStringList{QStringLiteral("The computer could not be restarted.\n\nAccess denied")});

    // Tried again on a later tick; a failure while the notice is up adds none.
    rig.action.run();
    QCOMPARE(rig.started.size(), size_t(2));
    rig.started.back().second(CommandResult{false, QStringLiteral("Access denied")});
    QCOMPARE(rig.notice.shown.size(), 1);

    // Once the user has closed it, the next failure is told again.
    rig.notice.close();
    rig.action.run();
    rig.started.back().second(CommandResult{false, QStringLiteral("systemctl was not found")});
    QCOMPARE(rig.notice.shown.size(), 2);
    QCOMPARE(rig.notice.shown.last(),
             QStringLiteral("The computer could not be restarted.\n\nsystemctl was not found"));
}

void TstEndAction::doNothingStopsTheTimer() {
    Rig rig(QStringLiteral("Option3"));
    rig.timer1.setInterval(500);
    rig.action.run();
    QVERIFY(rig.started.empty());
    QVERIFY(!rig.timer1.isRunning());
    QVERIFY(rig.notice.shown.isEmpty());
}

void TstEndAction::slowRefusalIsTriedAgainOneAtATime() {
    Rig rig(QStringLiteral("Option1"));
    // Four attempts of a command that thinks a while and then refuses; every
    // tick in the last second of the last entry comes while each one runs.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        rig.action.run();
        QCOMPARE(rig.started.size(), size_t(attempt));
        for (int tick = 0; tick < 6; ++tick) rig.action.run();
        QCOMPARE(rig.started.size(), size_t(attempt));  // no overlap
        QVERIFY(rig.action.commandRunning());
        rig.started.back().second(CommandResult{false, QStringLiteral("Access denied")});
        QVERIFY(!rig.action.commandRunning());
    }
    for (const auto& [action, done] : rig.started) QCOMPARE(action, PowerAction::Shutdown);
    QCOMPARE(rig.notice.shown,
             QStringList{QStringLiteral("The computer could not be shut down.\n\nAccess denied")});
}

void TstEndAction::realCommandAgainstAStub() {
    if (!DORVELLA_POWER_STUB_ON_PATH) QSKIP("The power command cannot be stubbed on PATH here");
    // A systemctl that records its start, then waits until the test lets it go
    // (a gate file appears) and refuses.
    QTemporaryDir stubs;
    QVERIFY(stubs.isValid());
    const QByteArray script =
        "#!/bin/sh\n"
        "echo \"start $*\" >> \"$DORVELLA_STUB_RECORD\"\n"
        "while [ ! -e \"$DORVELLA_STUB_RECORD.gate\" ]; do /bin/sleep 0.02; done\n"
        "echo 'Access denied' >&2\n"
        "exit 1\n";
    QVERIFY(stub::writeScript(stubs.path(), QStringLiteral("systemctl"), script));
    const QString record = stubs.filePath(QStringLiteral("record"));
    const QString gate = record + QStringLiteral(".gate");
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(stubs.path()));
    const stub::EnvironmentGuard recordVariable(stub::kRecordVariable, QFile::encodeName(record));
    const auto letGo = [&gate] {
        QFile open(gate);
        return open.open(QIODevice::WriteOnly);
    };
    // Whatever happens, no copy is left waiting.
    const std::unique_ptr<const QString, void (*)(const QString*)> release(
        &gate, [](const QString* file) { QFile(*file).open(QIODevice::WriteOnly); });

    ShutdownRig rig;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        rig.action.run();
        QTRY_COMPARE(stub::recordedLines(record).size(), attempt);
        // Ticks while it waits start nothing more, and it is still running.
        for (int tick = 0; tick < 3; ++tick) {
            rig.action.run();
            QCoreApplication::processEvents();
        }
        QVERIFY(rig.action.commandRunning());
        QVERIFY(letGo());
        QTRY_VERIFY(!rig.action.commandRunning());
        QVERIFY(QFile::remove(gate));
    }
    QCOMPARE(stub::recordedLines(record), QStringList({QStringLiteral("start poweroff -i"),
                                                       QStringLiteral("start poweroff -i")}));
    QCOMPARE(rig.notice.shown,
             QStringList{QStringLiteral("The computer could not be shut down.\n\nAccess denied")});
}

void TstEndAction::missingCommandGivesOneNotice() {
    if (!DORVELLA_POWER_STUB_ON_PATH) QSKIP("The power command cannot be stubbed on PATH here");
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(empty.path()));
    ShutdownRig rig;
    for (int tick = 0; tick < 3; ++tick) {
        rig.action.run();
        QTRY_VERIFY(!rig.action.commandRunning());
    }
    QCOMPARE(rig.notice.shown,
             QStringList{QStringLiteral(
                 "The computer could not be shut down.\n\nsystemctl was not found")});
}

QTEST_GUILESS_MAIN(TstEndAction)
#include "tst_end_action.moc"

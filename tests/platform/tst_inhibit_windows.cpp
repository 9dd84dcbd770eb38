// Keeping the computer awake on Windows: the thread's execution state as the
// system holds it after each request and release.
#include "platform/inhibit.h"

#include <QTest>

#include <windows.h>

using dorvella::platform::makeSleepInhibitor;
using dorvella::platform::SleepInhibitor;

namespace {

// The thread's execution state now. The call that reads it also sets it, so
// the state read is put straight back.
EXECUTION_STATE executionState() {
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state | ES_CONTINUOUS);
    return state;
}

constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE kAwakeAndLit = kAwake | ES_DISPLAY_REQUIRED;

}  // namespace

class TstInhibit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void acquireHolds_data();
    void acquireHolds();
    void releaseLetsGo_data();
    void releaseLetsGo();
};

void TstInhibit::init() {
    SetThreadExecutionState(ES_CONTINUOUS);
}

void TstInhibit::acquireHolds_data() {
    QTest::addColumn<QList<bool>>("requests");  // keepDisplayOn, one per acquire()
    QTest::addColumn<quint32>("state");
    QTest::newRow("awake") << QList<bool>{false} << quint32(kAwake);
    QTest::newRow("awake, screen on") << QList<bool>{true} << quint32(kAwakeAndLit);
    QTest::newRow("screen let go while held") << QList<bool>{true, false} << quint32(kAwake);
    QTest::newRow("screen asked while held") << QList<bool>{false, true} << quint32(kAwakeAndLit);
}

void TstInhibit::acquireHolds() {
    QFETCH(QList<bool>, requests);
    QFETCH(quint32, state);
    const auto inhibitor = makeSleepInhibitor();
    QCOMPARE(inhibitor->status(), SleepInhibitor::Status::Off);
    for (const bool keepDisplayOn : requests) inhibitor->acquire(keepDisplayOn);
    QCOMPARE(inhibitor->status(), SleepInhibitor::Status::Held);
    QCOMPARE(quint32(executionState()), state);
}

void TstInhibit::releaseLetsGo_data() {
    QTest::addColumn<bool>("keepDisplayOn");
    QTest::addColumn<bool>("byDestruction");
    QTest::newRow("release") << true << false;
    QTest::newRow("release, screen not asked") << false << false;
    QTest::newRow("destroyed while held") << true << true;
}

void TstInhibit::releaseLetsGo() {
    QFETCH(bool, keepDisplayOn);
    QFETCH(bool, byDestruction);
    auto inhibitor = makeSleepInhibitor();
    inhibitor->acquire(keepDisplayOn);
    QCOMPARE(inhibitor->status(), SleepInhibitor::Status::Held);
    if (byDestruction) {
        inhibitor.reset();
    } else {
        inhibitor->release();
        QCOMPARE(inhibitor->status(), SleepInhibitor::Status::Off);
        inhibitor->release();  // twice is harmless
    }
    // Nothing asked of the system any more.
    QCOMPARE(quint32(executionState()), quint32(ES_CONTINUOUS));
}

QTEST_GUILESS_MAIN(TstInhibit)
#include "tst_inhibit_windows.moc"

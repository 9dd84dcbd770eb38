// The calls inside a place of a pipeline, timed on a clock the test moves,
// and the rule that reads from them where the pipeline waits.
#include "player/open_calls.h"

#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using namespace dorvella::player;

// Registers WaitsIn with Qt's meta-type system, so QTest can store it in a data column and QFETCH
// can read it back.
Q_DECLARE_METATYPE(WaitsIn)

class TstOpenCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longestCallIsTimedOnItsOwn_data();
    void longestCallIsTimedOnItsOwn();
    void whereAPipelineWaits_data();
    void whereAPipelineWaits();
};

// Each row is a script of calls entering and leaving on one clock. The expected value is the age
// in ms of the oldest call still inside, or -1 when no call is inside.
void TstOpenCalls::longestCallIsTimedOnItsOwn_data() {
    // Steps: "enter" a call, "leave N" (the Nth call entered, from 1),
    // "wait N" ms.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("longestMs");

    QTest::newRow("none inside") << QStringList{"wait 5000"} << qint64(-1);
    QTest::newRow("one inside") << QStringList{"enter", "wait 1500"} << qint64(1500);
    QTest::newRow("one that left") << QStringList{"enter", "wait 1500", "leave 1"} << qint64(-1);
    // A streaming thread's calls one after another, each overlapping a query
    // from another thread: never one call inside for long.
    QTest::newRow("overlapping short calls never add up")
        << QStringList{"enter",    "wait 100", "enter", "wait 100", "leave 1", "enter",
                       "wait 100", "leave 2",  "enter", "wait 100", "leave 3"}
        << qint64(100);
    // Call 1 enters at 0 and call 2 at 500. Call 1 leaves at 1000. At 1200, call 2 has been inside
    // for 700 ms, not the 1200 ms since the first enter.
    QTest::newRow("the oldest still inside counts, not the first to come")
        << QStringList{"enter", "wait 500", "enter", "wait 500", "leave 1", "wait 200"}
        << qint64(700);
    // Call 1 never leaves, so at 2200 it is the oldest call inside. Call 3 left after its 2000 ms,
    // so it no longer counts.
    QTest::newRow("a long call beside short ones")
        << QStringList{"enter",   "wait 100", "enter",     "wait 100",
                       "leave 2", "enter",    "wait 2000", "leave 3"}
        << qint64(2200);
}

void TstOpenCalls::longestCallIsTimedOnItsOwn() {
    QFETCH(QStringList, steps);
    QFETCH(qint64, longestMs);

    std::int64_t now = 0;
    // The clock reads a local counter, so time moves only when a "wait" step adds to now.
    OpenCalls calls([&now] { return now; });
    // Leaving is done by resetting the slot's optional, which ends that Call. Slots are never
    // erased, so "leave N" always names the Nth call entered.
    std::vector<std::optional<OpenCalls::Call>> entered;
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        if (words[0] == "enter") {
            entered.emplace_back(calls.enter());
        } else if (words[0] == "leave") {
            entered.at(std::size_t(words[1].toInt() - 1)).reset();
        } else if (words[0] == "wait") {
            now += words[1].toLongLong();
        } else {
            QFAIL(qPrintable("unknown step: " + step));
        }
    }
    QCOMPARE(qint64(calls.longestMs()), longestMs);
    // any() must be true whenever an age is reported, including a call that is 0 ms old.
    QCOMPARE(calls.any(), longestMs >= 0);
}

// Each row gives the age in ms of the open read, the output state change and the output data call,
// with -1 meaning none. It also says whether the sink holds its first buffer, and where the
// pipeline is expected to wait.
void TstOpenCalls::whereAPipelineWaits_data() {
    QTest::addColumn<qint64>("sourceMs");
    QTest::addColumn<qint64>("outputStateMs");
    QTest::addColumn<qint64>("outputDataMs");
    QTest::addColumn<bool>("holdsPreroll");
    QTest::addColumn<WaitsIn>("where");

    const qint64 none = -1;
    // This is the smallest age that counts against the output. The row at exactly
    // kOutputCallLimitMs still expects Nothing.
    const qint64 past = kOutputCallLimitMs + 1;
    QTest::newRow("nothing inside") << none << none << none << false << WaitsIn::Nothing;
    QTest::newRow("a read, however young") << qint64(0) << none << none << false << WaitsIn::Source;
    QTest::newRow("data into the output, past a call's time")
        << none << none << past << false << WaitsIn::Output;
    QTest::newRow("data into the output, within a call's time")
        << none << none << qint64(kOutputCallLimitMs) << false << WaitsIn::Nothing;
    // Holding the first buffer excuses a data call of any age. The next two rows show it does not
    // excuse a state change.
    QTest::newRow("the output holds its first buffer until the pipeline plays")
        << none << none << qint64(60000) << true << WaitsIn::Nothing;
    QTest::newRow("a state change of the output, past a call's time")
        << none << past << none << false << WaitsIn::Output;
    QTest::newRow("a state change of the output while its sink holds the first buffer")
        << none << past << qint64(60000) << true << WaitsIn::Output;
    // The output waits for data, the data for the read.
    QTest::newRow("a read and an output call both open")
        << qint64(10) << past << qint64(60000) << false << WaitsIn::Source;
    // An open read wins even while the sink holds its first buffer.
    QTest::newRow("after a seek: the sink waits for its first buffer, the read hangs")
        << qint64(25000) << none << qint64(25000) << true << WaitsIn::Source;
}

void TstOpenCalls::whereAPipelineWaits() {
    QFETCH(qint64, sourceMs);
    QFETCH(qint64, outputStateMs);
    QFETCH(qint64, outputDataMs);
    QFETCH(bool, holdsPreroll);
    QFETCH(WaitsIn, where);
    // The braced fields follow the columns in order: source, output state, output data, preroll.
    QCOMPARE(whereItWaits({sourceMs, outputStateMs, outputDataMs, holdsPreroll}), where);
}

QTEST_GUILESS_MAIN(TstOpenCalls)
#include "tst_open_calls.moc"

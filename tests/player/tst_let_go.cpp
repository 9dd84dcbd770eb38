// The pipelines let go of, on stand-ins and a clock the test moves: each
// counts against what one of its threads is inside at the moment it is
// asked (a read of its drive, the sound output), and against nothing
// otherwise, however long it takes to end.
#include "player/let_go.h"
#include "player/mailbox.h"
#include "player/stand_in_pipeline.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

using namespace dorvella::player;

class TstLetGo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachCountsAgainstWhatItWaitsOn_data();
    void eachCountsAgainstWhatItWaitsOn();
};

void TstLetGo::eachCountsAgainstWhatItWaitsOn_data() {
    // Steps: "let go /a" (a new pipeline of a file on drive /a, retired, its
    // thread running on), then for pipeline N: "pN reads", "pN read returns",
    // "pN in the output", "pN changes the output's state", "pN holds preroll",
    // "pN output returns", "pN ends" (its thread ends); "wait N" ms.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("refusalOnA");  // for the next item on /a
    QTest::addColumn<bool>("holdOutput");
    QTest::addColumn<int>("held");  // threads not ended

    const QString driveA = "its drive is not responding (earlier items on it are stuck)";
    const QString drives = "the drives of earlier items are not responding";
    const QString output = "the sound output is not responding (earlier items are stuck in it)";

    QTest::newRow("ending slowly, inside nothing, for a long time")
        << QStringList{"let go /a", "let go /a", "let go /a", "wait 600000"} << "" << false << 3;
    QTest::newRow("inside a read of the drive: counts at once")
        << QStringList{"let go /a", "p1 reads", "let go /a", "p2 reads"} << driveA << false << 2;
    QTest::newRow("a read that returned no longer counts")
        << QStringList{"let go /a", "p1 reads",   "let go /a",
                       "p2 reads",  "wait 60000", "p2 read returns"}
        << "" << false << 2;
    QTest::newRow("reads on another drive do not count against this one")
        << QStringList{"let go /b", "p1 reads", "let go /b", "p2 reads"} << "" << false << 2;
    QTest::newRow("inside the output: never the drive's")
        << QStringList{"let go /a", "p1 in the output", "let go /a", "p2 in the output",
                       "wait 1500"}
        << "" << true << 2;
    QTest::newRow("a call into the output counts once past a call's time")
        << QStringList{"let go /a", "p1 in the output", "wait 1000"} << "" << false << 1;
    QTest::newRow("a sink that holds its first buffer waits for no server")
        << QStringList{"let go /a", "p1 in the output", "p1 holds preroll", "wait 60000"} << ""
        << false << 1;
    QTest::newRow("a state change of the output that does not return")
        << QStringList{"let go /a", "p1 changes the output's state", "wait 1500"} << "" << true
        << 1;
    // After a seek the sink waits for its first buffer inside the output, as
    // the read hangs: the drive's.
    QTest::newRow("a read and the output both open: the read")
        << QStringList{"let go /a",        "p1 in the output", "p1 reads",  "let go /a",
                       "p2 in the output", "p2 reads",         "wait 60000"}
        << driveA << false << 2;
    QTest::newRow("ended threads leave")
        << QStringList{"let go /a", "p1 reads", "let go /a", "p2 reads", "p1 ends"} << "" << false
        << 1;
    QTest::newRow("the bound for the program counts reads on every drive")
        << QStringList{"let go /b", "p1 reads", "let go /c", "p2 reads", "let go /d", "p3 reads"}
        << drives << false << 3;
    QTest::newRow("and the output's waits")
        << QStringList{"let go /b", "p1 in the output", "let go /c", "p2 in the output",
                       "let go /d", "p3 reads",         "wait 1500"}
        << output << true << 3;
}

void TstLetGo::eachCountsAgainstWhatItWaitsOn() {
    QFETCH(QStringList, steps);
    QFETCH(QString, refusalOnA);
    QFETCH(bool, holdOutput);
    QFETCH(int, held);

    QObject context;
    const auto mailbox =
        std::make_shared<Mailbox>(&context, [](std::uint64_t, Run, const Report&) {});
    const auto clock = std::make_shared<TestClock>();
    QStringList commands;
    std::vector<std::shared_ptr<StandInPipeline>> made;
    LetGoPipelines letGone(2, 3);  // two a drive, three in all
    for (const QString& step : steps) {
        QStringList words = step.split(' ');
        if (words[0] == "wait") {
            clock->advance(words[1].toLongLong());
            continue;
        }
        if (step.startsWith("let go ")) {
            auto pipeline = std::make_shared<StandInPipeline>(made.size() + 1, AudioOutput::Desktop,
                                                              mailbox, &commands, clock);
            pipeline->stuck = true;
            pipeline->retire();
            made.push_back(pipeline);
            letGone.add(pipeline, words[2]);
            continue;
        }
        StandInPipeline& p = *made.at(std::size_t(words.takeFirst().mid(1).toInt() - 1));
        const QString verb = words.join(' ');
        if (verb == "reads")
            p.reads();
        else if (verb == "read returns")
            p.readsReturn();
        else if (verb == "in the output")
            p.writesToOutput();
        else if (verb == "changes the output's state")
            p.changesOutputState();
        else if (verb == "holds preroll")
            p.holdsPreroll = true;
        else if (verb == "output returns")
            p.outputReturns();
        else if (verb == "ends")
            p.endThread();
        else
            QFAIL(qPrintable("unknown step: " + step));
    }
    letGone.forgetEnded();

    QCOMPARE(letGone.refusal("/a"), refusalOnA);
    QCOMPARE(letGone.holdOutput(), holdOutput);
    QCOMPARE(letGone.size(), held);
}

QTEST_GUILESS_MAIN(TstLetGo)
#include "tst_let_go.moc"

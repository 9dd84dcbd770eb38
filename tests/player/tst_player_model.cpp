// The player's model as its listeners hear it: each change told once and
// whole, a new entry never told with what the item before left, and the
// items that finished told after the state they came to. The model plays
// through stand-in pipelines whose reports a test plays, on a clock it moves;
// the end-to-end tests play real files through it.
#include "player/engine_events.h"
#include "player/player_model.h"
#include "player/stand_in_pipeline.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace dorvella::player;

namespace {

// A model whose pipelines are stand-ins.
struct Rig {
    Rig() : clock(std::make_shared<TestClock>()), made(clock), model(options(), made.factory()) {}

    EngineOptions options() const {
        EngineOptions chosen;
        chosen.audio = AudioOutput::Clocked;
        chosen.driveOf = [](const QString& path) { return path.section(QLatin1Char('/'), 0, 1); };
        chosen.timers = clock;
        return chosen;
    }

    // What the latest pipeline does, then what it posted, delivered: "length 2"
    // (the length it reads), "opened", "told" (its length changed), "frame",
    // "ended", "failed", "at 1" (the position it reads); "wait 1000" moves the
    // clock on.
    void play(const QStringList& steps) {
        for (const QString& line : steps) {
            const QString verb = line.section(QLatin1Char(' '), 0, 0);
            const double number = line.section(QLatin1Char(' '), 1).toDouble();
            if (verb == "wait") {
                clock->advance(qint64(number));
                continue;
            }
            QVERIFY2(!made.pipelines.empty(), qPrintable(line));
            StandInPipeline& pipeline = made.latest();
            if (verb == "length")
                pipeline.duration_ = number;
            else if (verb == "at")
                pipeline.position_ = number;
            else if (verb == "opened")
                pipeline.report(Report::Kind::Opened);
            else if (verb == "told")
                pipeline.report(Report::Kind::DurationChanged);
            else if (verb == "frame")
                pipeline.showsFrame();
            else if (verb == "ended")
                pipeline.report(Report::Kind::Ended);
            else if (verb == "failed")
                pipeline.report(Report::Kind::Failed, 0, QStringLiteral("bad file"));
            else
                QFAIL(qPrintable(QStringLiteral("unknown step: ") + line));
            QCoreApplication::sendPostedEvents();
        }
    }

    const std::shared_ptr<TestClock> clock;
    StandInPipelines made;
    PlayerModel model;
};

// What a listener keeps of each value told.
QString line(const PlayerState& now) {
    QString text = media::nameOf(now.state);
    if (now.duration) text += QStringLiteral(" %1 s").arg(*now.duration >= 0.5 ? "known" : "0");
    if (now.hasVideo) text += QStringLiteral(" video");
    return text;
}

// Every value `model` tells, from the moment this is made.
struct Told {
    explicit Told(const PlayerModel& model) {
        QObject::connect(&model, &PlayerModel::changed, &context,
                         [this](const PlayerState& now) { values << now; });
    }
    QStringList lines() const {
        QStringList out;
        for (const PlayerState& now : values) out << line(now);
        return out;
    }
    QObject context;
    QList<PlayerState> values;
};

const QString kSong = QStringLiteral("/music/a song.wav");

}  // namespace

class TstPlayerModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openingToPlayingIsToldOnce_data();
    void openingToPlayingIsToldOnce();
    void newEntryIsNeverToldWithTheOneBefore_data();
    void newEntryIsNeverToldWithTheOneBefore();
    void finishedComesAfterItsState_data();
    void finishedComesAfterItsState();
    void volumeAndMuteAreTold();
    void commandsNotOfferedChangeNothing();
};

void TstPlayerModel::openingToPlayingIsToldOnce_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("its length known as it opens")
        << QStringList{"length 2", "opened"} << QStringList{"Opening", "Playing known s"};
    QTest::newRow("its length told once it plays")
        << QStringList{"opened", "length 2", "told"}
        << QStringList{"Opening", "Playing", "Playing known s"};
    // Its first frame is a change of its own.
    QTest::newRow("a video: its first frame as it opens")
        << QStringList{"length 2", "frame", "opened"}
        << QStringList{"Opening", "Opening video", "Playing known s video"};
    QTest::newRow("broken") << QStringList{"failed"} << QStringList{"Opening", "Failed 0 s"};
    QTest::newRow("never opens") << QStringList{"wait 10000"}
                                 << QStringList{"Opening", "Failed 0 s"};
}

// The engine changes the length and the state in one call; the model tells
// them together, so the desktop and the transport hear one change.
void TstPlayerModel::openingToPlayingIsToldOnce() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    Rig rig;
    const Told heard(rig.model);
    rig.model.setUrl(kSong);
    rig.play(steps);
    QCOMPARE(heard.lines(), told);
    for (const PlayerState& now : heard.values) {
        QCOMPARE(now.item, std::uint64_t(1));
        QCOMPARE(now.path, kSong);
        QCOMPARE(now.name, QStringLiteral("a song.wav"));
    }
    // What was told last is what it is.
    QCOMPARE(rig.model.now(), heard.values.last());
}

void TstPlayerModel::newEntryIsNeverToldWithTheOneBefore_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("next");
    // A video clears its frame as it is let go of: the first thing the
    // engine does when the next entry is put.
    QTest::newRow("video, then audio") << "/films/a.mp4" << true << "/music/b.wav";
    QTest::newRow("video, then video") << "/films/a.mp4" << true << "/films/b.avi";
    QTest::newRow("audio, then the same file") << kSong << false << kSong;
    QTest::newRow("video, then nothing") << "/films/a.mp4" << true << "";
}

void TstPlayerModel::newEntryIsNeverToldWithTheOneBefore() {
    QFETCH(QString, before);
    QFETCH(bool, video);
    QFETCH(QString, next);
    Rig rig;
    rig.model.setUrl(before);
    rig.play({"length 3", "opened", "at 0.5"});
    if (video) rig.play({"frame"});
    QCOMPARE(rig.model.now().hasVideo, video);
    const Told heard(rig.model);
    rig.model.setUrl(next);
    if (!next.isEmpty()) rig.play({"length 2", "opened"});
    QVERIFY(!heard.values.isEmpty());
    // Told at once: the entry put, and nothing of the item before.
    const PlayerState first = heard.values.first();
    QCOMPARE(first.path, next);
    QCOMPARE(first.item, next.isEmpty() ? std::uint64_t(1) : std::uint64_t(2));
    QCOMPARE(line(first), next.isEmpty() ? QStringLiteral("Empty") : QStringLiteral("Opening"));
    QVERIFY(!first.hasVideo);
    for (const PlayerState& now : heard.values) QCOMPARE(now.path, next);
}

void TstPlayerModel::finishedComesAfterItsState_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<ItemOutcome>("outcome");
    QTest::addColumn<EngineState>("state");
    QTest::newRow("ended") << QStringList{"length 1", "opened", "ended"} << ItemOutcome::Ended
                           << EngineState::Ended;
    QTest::newRow("failed") << QStringList{"failed"} << ItemOutcome::Failed << EngineState::Failed;
    QTest::newRow("failed while playing") << QStringList{"length 1", "opened", "failed"}
                                          << ItemOutcome::Failed << EngineState::Failed;
    QTest::newRow("never opens") << QStringList{"wait 10000"} << ItemOutcome::Failed
                                 << EngineState::Failed;
}

// The monitor and the window hear an item finish once its state is told, so
// what shows is already what it came to.
void TstPlayerModel::finishedComesAfterItsState() {
    QFETCH(QStringList, steps);
    QFETCH(ItemOutcome, outcome);
    QFETCH(EngineState, state);
    Rig rig;
    const Told heard(rig.model);
    QList<EngineState> toldAtFinish;
    connect(&rig.model, &PlayerModel::itemFinished, this, [&](ItemOutcome finished) {
        QCOMPARE(finished, outcome);
        toldAtFinish << (heard.values.isEmpty() ? EngineState::Empty : heard.values.last().state);
    });
    rig.model.setUrl(kSong);
    rig.play(steps);
    QCOMPARE(toldAtFinish, QList<EngineState>{state});
}

// Told as they change, and given to the pipeline of each item put.
void TstPlayerModel::volumeAndMuteAreTold() {
    Rig rig;
    QCOMPARE(rig.model.now().volume, 50);
    QVERIFY(!rig.model.now().muted);
    const Told heard(rig.model);
    rig.model.setVolume(30);
    rig.model.setVolume(30);  // no change, nothing told
    rig.model.setMuted(true);
    QCOMPARE(heard.values.size(), 2);
    QCOMPARE(heard.values[0].volume, 30);
    QVERIFY(!heard.values[0].muted);
    QCOMPARE(heard.values[1].volume, 30);
    QVERIFY(heard.values[1].muted);
    rig.model.setUrl(kSong);
    QCOMPARE(rig.made.latest().settings.volume, 30);
    QVERIFY(rig.made.latest().settings.muted);
    rig.model.setVolume(70);
    QCOMPARE(rig.made.commands.last(), QStringLiteral("p1 volume 70 muted"));
    QCOMPARE(heard.values.last().volume, 70);
}

void TstPlayerModel::commandsNotOfferedChangeNothing() {
    Rig rig;
    const Told heard(rig.model);
    QSignalSpy seeks(&rig.model, &PlayerModel::seeked);
    rig.model.playPause();
    rig.model.play();
    rig.model.pause();
    rig.model.stop();
    rig.model.seek(1.0);
    rig.model.setUrl(QString());  // nothing loaded: nothing to unload
    QVERIFY(heard.values.isEmpty());
    QVERIFY(seeks.isEmpty());
    QVERIFY(rig.made.pipelines.empty());
    QCOMPARE(rig.model.now().state, EngineState::Empty);
}

QTEST_GUILESS_MAIN(TstPlayerModel)
#include "tst_player_model.moc"

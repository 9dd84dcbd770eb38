// The player's model as its listeners hear it: each change told once and
// whole, a new entry never told with what the item before left, and the
// items that finished told after the state they came to. Real files, clocked
// audio.
#include "player/engine_events.h"
#include "player/media.h"
#include "player/player_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace dorvella::player;

namespace {

// What a listener keeps of each value told.
QString line(const PlayerState& now) {
    QString text = media::nameOf(now.state);
    if (now.duration) text += QStringLiteral(" %1 s").arg(*now.duration >= 0.5 ? "known" : "0");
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

}  // namespace

class TstPlayerModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { media::warmUp(); }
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
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("told");
    const QStringList opensPlaying{"Opening", "Playing known s"};
    QTest::newRow("wav") << "sample.wav" << opensPlaying;
    QTest::newRow("au") << "sample.au" << opensPlaying;
    QTest::newRow("broken mp3") << "broken.mp3" << QStringList{"Opening", "Failed 0 s"};
}

// The engine tells the length and the state one after the other; the model
// tells them together, so the desktop and the transport hear one change.
void TstPlayerModel::openingToPlayingIsToldOnce() {
    QFETCH(QString, file);
    QFETCH(QStringList, told);
    PlayerModel model(media::clocked());
    const Told heard(model);
    model.setUrl(media::path(file));
    MEDIA_WAIT_OPENED(model);
    QCOMPARE(heard.lines(), told);
    for (const PlayerState& now : heard.values) {
        QCOMPARE(now.entry, std::uint64_t(1));
        QCOMPARE(now.path, media::path(file));
        QCOMPARE(now.name, file);
    }
}

void TstPlayerModel::newEntryIsNeverToldWithTheOneBefore_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("next");
    // A video clears its frame as it is let go of: the first thing the
    // engine says when the next entry is put.
    QTest::newRow("video, then audio") << "sample.mp4"
                                       << "sample.wav";
    QTest::newRow("video, then video") << "sample.mp4"
                                       << "sample.avi";
    QTest::newRow("audio, then the same file") << "sample.wav"
                                               << "sample.wav";
    QTest::newRow("video, then nothing") << "sample.mp4"
                                         << "";
}

void TstPlayerModel::newEntryIsNeverToldWithTheOneBefore() {
    QFETCH(QString, before);
    QFETCH(QString, next);
    PlayerModel model(media::clocked());
    model.setUrl(media::path(before));
    QTRY_VERIFY_WITH_TIMEOUT(model.position() > 0.2, 20000);
    const Told heard(model);
    const QString nextPath = next.isEmpty() ? QString() : media::path(next);
    model.setUrl(nextPath);
    if (!next.isEmpty()) MEDIA_WAIT_OPENED(model);
    QVERIFY(!heard.values.isEmpty());
    // Told at once: the entry put, and nothing of the item before.
    const PlayerState first = heard.values.first();
    QCOMPARE(first.path, nextPath);
    QCOMPARE(first.entry, next.isEmpty() ? std::uint64_t(1) : std::uint64_t(2));
    QCOMPARE(line(first), next.isEmpty() ? QStringLiteral("Empty") : QStringLiteral("Opening"));
    QVERIFY(!first.hasVideo);
    for (const PlayerState& now : heard.values) QCOMPARE(now.path, nextPath);
}

void TstPlayerModel::finishedComesAfterItsState_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<ItemOutcome>("outcome");
    QTest::addColumn<EngineState>("state");
    QTest::newRow("ended") << "short.wav" << ItemOutcome::Ended << EngineState::Ended;
    QTest::newRow("failed") << "broken.mp3" << ItemOutcome::Failed << EngineState::Failed;
    QTest::newRow("missing") << "no such file.wav" << ItemOutcome::Failed << EngineState::Failed;
}

// The monitor and the window hear an item finish once its state is told, so
// what shows is already what it came to.
void TstPlayerModel::finishedComesAfterItsState() {
    QFETCH(QString, file);
    QFETCH(ItemOutcome, outcome);
    QFETCH(EngineState, state);
    PlayerModel model(media::clocked());
    const Told heard(model);
    QList<EngineState> toldAtFinish;
    connect(&model, &PlayerModel::itemFinished, this, [&](ItemOutcome finished) {
        QCOMPARE(finished, outcome);
        toldAtFinish << (heard.values.isEmpty() ? EngineState::Empty : heard.values.last().state);
    });
    model.setUrl(media::path(file));
    QTRY_VERIFY_WITH_TIMEOUT(!toldAtFinish.isEmpty(), 20000);
    QCOMPARE(toldAtFinish, QList<EngineState>{state});
}

void TstPlayerModel::volumeAndMuteAreTold() {
    PlayerModel model(media::clocked());
    QCOMPARE(model.now().volume, 50);
    QVERIFY(!model.now().muted);
    const Told heard(model);
    model.setVolume(30);
    model.setVolume(30);  // no change, nothing told
    model.setMuted(true);
    QCOMPARE(heard.values.size(), 2);
    QCOMPARE(heard.values[0].volume, 30);
    QVERIFY(!heard.values[0].muted);
    QCOMPARE(heard.values[1].volume, 30);
    QVERIFY(heard.values[1].muted);
}

void TstPlayerModel::commandsNotOfferedChangeNothing() {
    PlayerModel model(media::clocked());
    const Told heard(model);
    QSignalSpy seeks(&model, &PlayerModel::seeked);
    model.playPause();
    model.play();
    model.pause();
    model.stop();
    model.seek(1.0);
    model.setUrl(QString());  // nothing loaded: nothing to unload
    QVERIFY(heard.values.isEmpty());
    QVERIFY(seeks.isEmpty());
    QCOMPARE(model.now().state, EngineState::Empty);
}

QTEST_MAIN(TstPlayerModel)
#include "tst_player_model.moc"

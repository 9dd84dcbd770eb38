// The engine adapter on its own: the file addresses it hands to GStreamer,
// and the video frames it hands back.
#include "freeze_watch.h"
#include "platform/filename.h"
#include "platform/hung_drive.h"
#include "player/engine.h"
#include "player/engine_events.h"
#include "player/hung_file.h"
#include "player/media.h"
#include "player/midi/smf_writer.h"
#include "player/wav.h"
#include "test_clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace dorvella::player;

namespace {

QByteArray bytesOf(const QString& file) {
    QFile f(media::path(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The engine's limits on a clock the test moves: an item that hangs fails
// when the test says the limit has passed, and a real item beside it is never
// held to a limit by a busy machine.
EngineOptions onClock(const std::shared_ptr<TestClock>& clock) {
    EngineOptions options = media::clocked();
    options.timers = clock;
    return options;
}

// A call that waited on a hung file would never return; one that does not
// wait returns within milliseconds even on a loaded machine (the worst seen
// under the sanitizers beside stress-ng was well under 100 ms).
constexpr qint64 kReturnsAtOnceMs = 5000;

// The highest position read while the item plays, sampled as often as the
// event loop allows: the stream's own time, which a busy machine delays but
// never moves on.
class HighestPosition {
public:
    explicit HighestPosition(const Engine* engine) {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this, engine] { highest_ = std::max(highest_, engine->position()); });
        timer_.start(5);
    }
    double seconds() const { return highest_; }

private:
    QTimer timer_;
    double highest_ = 0.0;
};

// Track 0 slows from 120 to 60 quarter notes a minute after one quarter note;
// track 1's note starts after two quarter notes (1.5 s) and ends one later
// (2.5 s). GStreamer's own parser reports and plays 3 s.
QByteArray tempoChangeSong() {
    using namespace media::midi;
    return song(1, 96,
                {tempo(0, 500000) + tempo(96, 1000000) + endOfTrack(0),
                 after(0, {0xc0, 0}) + after(192, {0x90, 60, 100}) + after(96, {0x80, 60, 0}) +
                     endOfTrack(0)});
}
constexpr double kTempoChangeSongLength = 2.5;

QString writtenSong(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString file = dir.filePath(QStringLiteral("song.mid"));
    return media::midi::write(file, bytes) ? file : QString();
}

}  // namespace

class TstEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { media::warmUp(); }
    void fileUriEscapesTheNameBytes_data();
    void fileUriEscapesTheNameBytes();
    void eventsTellEachChangeOnceInOrder_data();
    void eventsTellEachChangeOnceInOrder();
    void videoFramesComeBackWithTheirShape_data();
    void videoFramesComeBackWithTheirShape();
    void framesFollowEachNewItem();
    void openReturnsAtOnceWhileTheFileHangs();
    void slowStoragePlaysFromItsStart();
    void itemThatNeverOpensFailsAtTheLimit_data();
    void itemThatNeverOpensFailsAtTheLimit();
    void itemWhoseDriveStopsAnsweringFails();
    void stuckPipelinesAreBoundedPerDrive();
    void aLinkToADeadDriveIsBlamedOnThatDrive();
    void destroyingWhileStuckReturnsAtOnce();
    void videoFramesComeAtTheAreasSize_data();
    void videoFramesComeAtTheAreasSize();
    void midiPlaysForItsTempoMapsLength();
    void midiSeekLandsByTheTempoMap();
    void damagedMidiFailsWithItsReason();
};

void TstEngine::fileUriEscapesTheNameBytes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("uri");
    QTest::newRow("plain") << "/media/song.mp3"
                           << "file:///media/song.mp3";
    QTest::newRow("space") << "/media/a song.mp3"
                           << "file:///media/a%20song.mp3";
    QTest::newRow("hash") << "/media/#1.mp3"
                          << "file:///media/%231.mp3";
    // An escape that is already in the name stays literal.
    QTest::newRow("percent") << "/media/100%41.mp3"
                             << "file:///media/100%2541.mp3";
    QTest::newRow("question mark") << "/media/why?.mp3"
                                   << "file:///media/why%3F.mp3";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/media/é 日.mp3")
                               << "file:///media/%C3%A9%20%E6%97%A5.mp3";
    // A name that is not UTF-8: its own bytes, escaped.
    QTest::newRow("Latin-1 bytes") << dorvella::platform::nameFromDisk("/media/caf\xe9 song.mp3")
                                   << "file:///media/caf%E9%20song.mp3";
    QTest::newRow("empty") << ""
                           << "";
}

void TstEngine::fileUriEscapesTheNameBytes() {
    QFETCH(QString, path);
    QFETCH(QString, uri);
    QCOMPARE(fileUri(path), uri);
}

void TstEngine::eventsTellEachChangeOnceInOrder_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("played to its end")
        << "short.wav"
        << QStringList{"Opening", "duration 1", "Playing", "Ended", "finished Ended"};
    QTest::newRow("cannot be decoded")
        << "broken.mp3" << QStringList{"Opening", "duration 0", "Failed", "finished Failed"};
    QTest::newRow("missing") << "no such file.mp3"
                             << QStringList{"Opening", "duration 0", "Failed", "finished Failed"};
    // Refused within the call that put it: only where it ended up is told.
    QTest::newRow("no address") << "" << QStringList{"duration 0", "Failed", "finished Failed"};
}

// What changed, in order, each once: the duration before the state it came
// with, and the item's finish after both; the failure's reason with Failed only.
void TstEngine::eventsTellEachChangeOnceInOrder() {
    QFETCH(QString, file);
    QFETCH(QStringList, events);
    Engine engine(media::clocked());
    QStringList told;
    QStringList reasons;
    const media::EngineChanges changes(
        &engine, [&](std::optional<double> seconds) { told << media::lengthLine(seconds); },
        [&](EngineState state, const QString& reason) {
            told << media::nameOf(state);
            reasons << reason;
        });
    connect(&engine, &Engine::itemFinished, this, [&](ItemOutcome outcome) {
        told << QStringLiteral("finished ") + media::nameOf(outcome);
    });
    engine.open(file.isEmpty() ? QString() : media::path(file));
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty() && told.last().startsWith(QLatin1String("finished")),
                             10000);
    QCOMPARE(told, events);
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        const bool failed = i == reasons.size() - 1 && told.contains(QStringLiteral("Failed"));
        QCOMPARE(reasons[i], failed ? engine.errorText() : QString());
    }
    QVERIFY(!engine.errorText().isEmpty() || !told.contains(QStringLiteral("Failed")));
}

void TstEngine::videoFramesComeBackWithTheirShape_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");  // empty: no video
    QTest::newRow("mp4") << "sample.mp4" << QSize(160, 120);
    QTest::newRow("avi") << "sample.avi" << QSize(160, 120);
    QTest::newRow("mp3") << "sample.mp3" << QSize();
}

void TstEngine::videoFramesComeBackWithTheirShape() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    Engine engine(media::clocked());
    int frames = 0;
    connect(&engine, &Engine::frameChanged, this, [&] {
        if (!engine.frame().image.isNull()) ++frames;
    });
    engine.open(media::path(file));
    MEDIA_WAIT_OPENED(engine);
    QCOMPARE(engine.state(), EngineState::Playing);
    QTRY_VERIFY(engine.position() > 0.5);
    if (size.isEmpty()) {
        QVERIFY(engine.frame().image.isNull());
        QCOMPARE(frames, 0);
        return;
    }
    QVERIFY(frames > 1);
    const VideoFrame frame = engine.frame();
    QCOMPARE(frame.image.size(), size);
    // In the format the window paints without converting it.
    QCOMPARE(frame.image.format(), QImage::Format_RGB32);
    QVERIFY(qAbs(frame.aspect - double(size.width()) / size.height()) < 1e-9);
    // The test pattern is colourful, not a blank buffer.
    QVERIFY(frame.image.pixelColor(size.width() / 8, size.height() / 4) != QColor(Qt::black));
    engine.stop();
    QVERIFY(engine.frame().image.isNull());
}

void TstEngine::framesFollowEachNewItem() {
    Engine engine(media::clocked());
    int frames = 0;
    connect(&engine, &Engine::frameChanged, this, [&] {
        if (!engine.frame().image.isNull()) ++frames;
    });
    for (const char* file : {"sample.mp4", "sample.avi", "sample.mp4"}) {
        if (frames > 0) {
            // Without running the event loop, wait for a new frame of the item
            // playing: its announcement is then queued when the next is put.
            // Frames come every 40 ms; the bound only ends a wait that failed.
            const qint64 shown = engine.frame().image.cacheKey();
            QElapsedTimer clock;
            clock.start();
            while (engine.frame().image.cacheKey() == shown && clock.elapsed() < 30000)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QVERIFY(engine.frame().image.cacheKey() != shown);
        }
        engine.open(media::path(QLatin1String(file)));
        frames = 0;
        QTRY_VERIFY2(frames > 3, file);
        QCOMPARE(engine.state(), EngineState::Playing);
    }
}

void TstEngine::openReturnsAtOnceWhileTheFileHangs() {
    HungFile hung;
    QVERIFY(hung.ok());
    const auto clock = std::make_shared<TestClock>();
    Engine engine(onClock(clock));
    QElapsedTimer took;
    took.start();
    engine.open(hung.path());
    QVERIFY2(took.elapsed() < kReturnsAtOnceMs, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(engine.state(), EngineState::Opening);
    QCOMPARE(engine.duration(), std::nullopt);
    QCOMPARE(engine.position(), 0.0);
    // The event loop goes on meanwhile.
    FreezeWatch watch;
    watch.start();
    QTRY_VERIFY(watch.shots() >= 20);
    QCOMPARE(engine.state(), EngineState::Opening);
}

// The drive answers just before the open limit: the item plays from its start.
void TstEngine::slowStoragePlaysFromItsStart() {
    HungFile hung;
    QVERIFY(hung.ok());
    const auto clock = std::make_shared<TestClock>();
    Engine engine(onClock(clock));
    const media::Finishes finished(&engine);
    engine.open(hung.path());
    QTRY_VERIFY(hung.readerWaiting());
    clock->advance(kOpenLimitMs - 1);
    QCOMPARE(engine.state(), EngineState::Opening);
    hung.feed(bytesOf(QStringLiteral("sample.wav")));
    QTRY_VERIFY_WITH_TIMEOUT(engine.state() != EngineState::Opening, 20000);
    QCOMPARE(engine.state(), EngineState::Playing);
    QVERIFY2(engine.position() < 0.5, qPrintable(QString::number(engine.position())));
    QTRY_VERIFY(engine.duration().value_or(0.0) > 1.9);
    QVERIFY(engine.duration().value_or(0.0) < 2.1);
    QTRY_VERIFY(engine.position() > 0.5);
    QCOMPARE(finished.failures(), std::uint64_t(0));
}

void TstEngine::itemThatNeverOpensFailsAtTheLimit_data() {
    QTest::addColumn<QString>("next");  // played afterwards on a fresh pipeline
    QTest::newRow("then a wav") << "sample.wav";
    QTest::newRow("then a video") << "sample.mp4";
}

void TstEngine::itemThatNeverOpensFailsAtTheLimit() {
    QFETCH(QString, next);
    HungFile hung;
    QVERIFY(hung.ok());
    const auto clock = std::make_shared<TestClock>();
    Engine engine(onClock(clock));
    const media::Finishes finished(&engine);
    engine.open(hung.path());
    QTRY_VERIFY(hung.readerWaiting());
    clock->advance(kOpenLimitMs - 1);
    QCOMPARE(engine.state(), EngineState::Opening);
    clock->advance(1);
    QCOMPARE(engine.state(), EngineState::Failed);
    QCOMPARE(finished.failures(), std::uint64_t(1));
    QCOMPARE(engine.errorText(),
             QStringLiteral("it did not open within 10 seconds; its drive may not be responding"));
    QCOMPARE(engine.duration(), std::optional<double>(0.0));
    QCOMPARE(engine.abandoned(), 1);  // its thread is still stuck in the open

    engine.open(media::path(next));
    MEDIA_WAIT_OPENED(engine);
    QCOMPARE(engine.state(), EngineState::Playing);
    QTRY_VERIFY(engine.position() > 0.5);
    QCOMPARE(finished.failures(), std::uint64_t(1));

    // Once the storage answers, the abandoned pipeline goes, and nothing of
    // it reaches the item playing now.
    QTRY_VERIFY(hung.pulse() && engine.abandoned() == 0);
    QCOMPARE(engine.state(), EngineState::Playing);
    QCOMPARE(finished.failures(), std::uint64_t(1));
}

// Its first 3 s come, then the drive stops answering with the file held open.
void TstEngine::itemWhoseDriveStopsAnsweringFails() {
    HungFile hung;
    QVERIFY(hung.ok());
    hung.feed(media::wav(40, 3));
    const auto clock = std::make_shared<TestClock>();
    // Beside it, on the same clock, an item paused by the user: never given
    // up, however long.
    Engine paused(onClock(clock));
    paused.open(media::path(QStringLiteral("sample.wav")));
    MEDIA_WAIT_OPENED(paused);
    paused.pause();

    Engine engine(onClock(clock));
    const media::Finishes finished(&engine);
    engine.open(hung.path());
    MEDIA_WAIT_OPENED(engine);
    QVERIFY2(engine.state() == EngineState::Playing, qPrintable(engine.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 2.5, 20000);
    // Time passes quickly: a look of the watchdog at each turn of the event
    // loop, so that only a position that no longer moves adds up to the limit.
    QTRY_VERIFY_WITH_TIMEOUT((clock->advance(500), engine.state() == EngineState::Failed), 60000);
    QCOMPARE(engine.errorText(), QStringLiteral("its drive stopped answering"));
    QCOMPARE(finished.failures(), std::uint64_t(1));
    QCOMPARE(engine.abandoned(), 1);  // its reader is still stuck
    QCOMPARE(paused.state(), EngineState::Paused);

    engine.open(media::path(QStringLiteral("sample.wav")));
    MEDIA_WAIT_OPENED(engine);
    QCOMPARE(engine.state(), EngineState::Playing);
    QTRY_VERIFY(engine.position() > 0.5);

    // The drive answers again: the stalled pipeline lets go of everything and
    // leaves, and nothing of it reaches the item playing now.
    hung.release();
    QTRY_COMPARE(engine.abandoned(), 0);
    QCOMPARE(engine.state(), EngineState::Playing);
    QCOMPARE(finished.failures(), std::uint64_t(1));
}

// Hung items on one drive use up that drive's bound only: an item on another
// drive still plays.
void TstEngine::stuckPipelinesAreBoundedPerDrive() {
    HungFile first, second, third;
    QVERIFY(first.ok() && second.ok() && third.ok());
    const auto clock = std::make_shared<TestClock>();
    EngineOptions options = onClock(clock);
    options.maxAbandonedPerDrive = 2;
    // The hung files stand for one network drive, the test's media for another
    // (wherever the source tree lies, /tmp included).
    const QStringList onShare{first.path(), second.path(), third.path()};
    options.driveOf = [onShare](const QString& path) {
        return onShare.contains(path) ? QStringLiteral("share") : QStringLiteral("local");
    };
    Engine engine(options);
    const media::Finishes finished(&engine);
    for (const HungFile* hung : {&first, &second}) {
        engine.open(hung->path());
        QTRY_VERIFY(hung->readerWaiting());
        clock->advance(kOpenLimitMs);
        QCOMPARE(engine.state(), EngineState::Failed);
    }
    QCOMPARE(engine.abandoned(), 2);
    // Both are still inside their open on the share: an item past the
    // drive's bound is refused at once instead of leaving one more behind.
    engine.open(third.path());
    QCOMPARE(engine.state(), EngineState::Failed);
    QVERIFY2(engine.errorText().contains(QStringLiteral("its drive is not responding")),
             qPrintable(engine.errorText()));
    QCOMPARE(finished.failures(), std::uint64_t(3));
    QCOMPARE(engine.abandoned(), 2);

    engine.open(media::path(QStringLiteral("sample.wav")));
    MEDIA_WAIT_OPENED(engine);
    QCOMPARE(engine.state(), EngineState::Playing);

    // Once a stuck open returns, the drive takes items again.
    QTRY_VERIFY(first.pulse() && engine.abandoned() == 1);
    engine.open(third.path());
    QCOMPARE(engine.state(), EngineState::Opening);
}

// `~/Music/nas -> /mnt/nas`, the share dead: items reached through the link
// count against the share, never against the local disk the link lies on.
void TstEngine::aLinkToADeadDriveIsBlamedOnThatDrive() {
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || ::geteuid() != 0)
        QSKIP("no FUSE file system may be mounted here");
    QTemporaryDir tmp;
    const QString share = tmp.filePath(QStringLiteral("nas"));
    const QString music = tmp.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(share) && QDir().mkpath(music));
    QVERIFY(QFile::copy(media::path(QStringLiteral("sample.wav")),
                        music + QStringLiteral("/local.wav")));
    QVERIFY(QFile::link(QStringLiteral("../nas"), music + QStringLiteral("/nas")));
    const HungDrive drive(QStringLiteral(HUNG_FS_SCRIPT), share);
    if (!drive.mounted()) QSKIP("the FUSE file system did not start (python3-fusepy?)");

    const auto clock = std::make_shared<TestClock>();
    Engine engine(onClock(clock));  // the platform's drives, links resolved
    const media::Finishes finished(&engine);
    for (int stuck = 1; stuck <= kMaxAbandonedPerDrive; ++stuck) {
        engine.open(music + QStringLiteral("/nas/song %1.wav").arg(stuck));
        QTRY_COMPARE(HungFile::opensWaiting(music + QStringLiteral("/nas/")), stuck);
        clock->advance(kOpenLimitMs);
        QCOMPARE(engine.state(), EngineState::Failed);
    }
    QCOMPARE(engine.abandoned(), kMaxAbandonedPerDrive);

    // The share is refused at once; the local disk beside the link plays.
    engine.open(music + QStringLiteral("/nas/one more.wav"));
    QCOMPARE(engine.state(), EngineState::Failed);
    QVERIFY2(engine.errorText().contains(QStringLiteral("its drive is not responding")),
             qPrintable(engine.errorText()));
    engine.open(music + QStringLiteral("/local.wav"));
    MEDIA_WAIT_OPENED(engine);
    QVERIFY2(engine.state() == EngineState::Playing, qPrintable(engine.errorText()));
    QCOMPARE(finished.failures(), std::uint64_t(kMaxAbandonedPerDrive + 1));
}

void TstEngine::destroyingWhileStuckReturnsAtOnce() {
    HungFile hung;
    QVERIFY(hung.ok());
    auto engine = std::make_unique<Engine>(onClock(std::make_shared<TestClock>()));
    engine->open(hung.path());
    QCOMPARE(engine->state(), EngineState::Opening);
    QTRY_VERIFY(hung.readerWaiting());
    QElapsedTimer took;
    took.start();
    engine.reset();
    QVERIFY2(took.elapsed() < kReturnsAtOnceMs, qPrintable(QString::number(took.elapsed())));
}

void TstEngine::videoFramesComeAtTheAreasSize_data() {
    QTest::addColumn<QSize>("area");  // in device pixels
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("wider area, set before") << QSize(200, 100) << false;
    QTest::newRow("taller area, set before") << QSize(100, 200) << false;
    QTest::newRow("same shape, larger") << QSize(320, 240) << false;
    QTest::newRow("wider area, set while playing") << QSize(200, 100) << true;
    QTest::newRow("smaller, set while playing") << QSize(81, 47) << true;
}

// The sample's picture is 160 x 120 (4:3); it comes scaled to the area, the
// rest of the area black.
void TstEngine::videoFramesComeAtTheAreasSize() {
    QFETCH(QSize, area);
    QFETCH(bool, whilePlaying);
    Engine engine(media::clocked());
    if (!whilePlaying) engine.setVideoSize(area);
    engine.open(media::path(QStringLiteral("sample.mp4")));
    MEDIA_WAIT_OPENED(engine);
    QCOMPARE(engine.state(), EngineState::Playing);
    if (whilePlaying) {
        QTRY_COMPARE(engine.frame().image.size(), QSize(160, 120));
        engine.setVideoSize(area);
    }
    QTRY_COMPARE(engine.frame().image.size(), area);
    const VideoFrame frame = engine.frame();
    QVERIFY(qAbs(frame.aspect - double(area.width()) / area.height()) < 1e-9);
    const QSize picture = QSize(4, 3).scaled(area, Qt::KeepAspectRatio);
    const int left = (area.width() - picture.width()) / 2;
    const int top = (area.height() - picture.height()) / 2;
    const QImage& image = frame.image;
    QVERIFY(image.pixelColor(left + picture.width() / 8, top + picture.height() / 4) !=
            QColor(Qt::black));
    if (left > 2) QCOMPARE(image.pixelColor(left / 2, area.height() / 2), QColor(Qt::black));
    if (top > 2) QCOMPARE(image.pixelColor(area.width() / 2, top / 2), QColor(Qt::black));
}

void TstEngine::midiPlaysForItsTempoMapsLength() {
    QTemporaryDir dir;
    const QString file = writtenSong(dir, tempoChangeSong());
    QVERIFY(!file.isEmpty());
    Engine engine(media::clocked());
    const media::Finishes finished(&engine);
    engine.open(file);
    MEDIA_WAIT_OPENED(engine);
    QCOMPARE(engine.state(), EngineState::Playing);
    const HighestPosition highest(&engine);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(engine.duration().has_value());
    QVERIFY2(std::fabs(*engine.duration() - kTempoChangeSongLength) < 0.01,
             qPrintable(QString::number(*engine.duration())));
    QTRY_VERIFY_WITH_TIMEOUT(finished.endings() == 1, 20000);
    // Played at the clock's pace, never faster, and ended at the tempo map's
    // length: the stream's time never went on to the 3 s the parser of the
    // media framework would play (up to 0.13 s past the end is read at the end).
    const double took = double(clock.elapsed()) / 1000;
    QVERIFY2(took > kTempoChangeSongLength - 0.3, qPrintable(QString::number(took)));
    QVERIFY2(highest.seconds() < kTempoChangeSongLength + 0.25,
             qPrintable(QString::number(highest.seconds())));
    QCOMPARE(finished.failures(), std::uint64_t(0));
}

void TstEngine::midiSeekLandsByTheTempoMap() {
    QTemporaryDir dir;
    const QString file = writtenSong(dir, tempoChangeSong());
    QVERIFY(!file.isEmpty());
    Engine engine(media::clocked());
    const media::Finishes finished(&engine);
    engine.open(file);
    MEDIA_WAIT_OPENED(engine);
    QTRY_VERIFY(engine.position() > 0.1);
    engine.seek(2.0);
    QTRY_VERIFY(engine.position() >= 2.0);
    QVERIFY2(engine.position() < 2.3, qPrintable(QString::number(engine.position())));
    // From 2 s it plays the tempo map's last half second, not the parser's last second.
    const HighestPosition highest(&engine);
    QTRY_VERIFY_WITH_TIMEOUT(finished.endings() == 1, 20000);
    QVERIFY2(highest.seconds() < kTempoChangeSongLength + 0.25,
             qPrintable(QString::number(highest.seconds())));
}

void TstEngine::damagedMidiFailsWithItsReason() {
    QTemporaryDir dir;
    const QByteArray whole = tempoChangeSong();
    const QString file = writtenSong(dir, whole.left(whole.size() - 5));
    QVERIFY(!file.isEmpty());
    Engine engine(media::clocked());
    const media::Finishes finished(&engine);
    engine.open(file);
    QTRY_VERIFY_WITH_TIMEOUT(finished.failures() == 1, 10000);
    QVERIFY2(
        engine.errorText().contains(QLatin1String("MIDI file cannot be played: it is cut short")),
        qPrintable(engine.errorText()));
}

QTEST_MAIN(TstEngine)
#include "tst_engine.moc"

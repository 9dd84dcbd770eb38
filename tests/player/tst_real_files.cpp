// Files written the way other tools write them (tests/data/media/real/make.sh):
// each tells its length, or that it does not know it yet, and plays to its end.
#include "player/engine.h"
#include "player/engine_events.h"
#include "player/media.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace dorvella::player;

namespace {

// How long a plain wav takes to open on this machine now, from the put until
// the engine has left Opening; stopped again after.
qint64 plainOpenMs(Engine& engine) {
    QElapsedTimer clock;
    clock.start();
    engine.open(media::path(QStringLiteral("sample.wav")));
    if (!QTest::qWaitFor([&] { return !media::opening(engine); }, 10000)) return kOpenLimitMs;
    const qint64 took = clock.elapsed();
    engine.stop();
    return took;
}

}  // namespace

class TstRealFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { media::warmUp(); }
    void lengthTold_data();
    void lengthTold();
    void whatCannotPlay_data();
    void whatCannotPlay();
};

void TstRealFiles::lengthTold_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("length");     // what it holds, in seconds
    QTest::addColumn<bool>("toldLater");    // it plays a while with its length unknown
    QTest::addColumn<double>("endsAfter");  // played to its end after at most this long
    // clang-format off
    QTest::newRow("mp3 CBR without Xing")   << "real/cbr-noxing.mp3"   << 3.056 << true  << 3.5;
    QTest::newRow("mp3 VBR without Xing")   << "real/vbr-noxing.mp3"   << 3.056 << true  << 3.5;
    QTest::newRow("mp3 with 150 kB cover")  << "real/cover.mp3"        << 3.056 << false << 3.5;
    QTest::newRow("mp4 index last")         << "real/index-last.mp4"   << 3.0   << false << 3.5;
    QTest::newRow("m4a index last")         << "real/index-last.m4a"   << 3.0   << false << 3.5;
    QTest::newRow("mp4 fragmented")         << "real/fragmented.mp4"   << 3.046 << false << 3.5 ;
    QTest::newRow("m4a fragmented")         << "real/fragmented.m4a"   << 3.046 << false << 3.5;
    QTest::newRow("wav sizes unknown")      << "real/unknown-size.wav" << 3.0   << false << 3.5;
    QTest::newRow("au size unknown")        << "real/unknown-size.au"  << 3.0   << false << 3.5;
    // The data chunk is the last: the missing pad byte does not matter.
    QTest::newRow("wav odd data, no pad") << "real/odd-unpadded.wav" << 1.0 << false << 1.5;
    QTest::newRow("wav named .mp3")         << "real/wav-inside.mp3"   << 3.0   << false << 3.5;
    // Its index promises 3 s; the file holds about half: it ends early.
    QTest::newRow("mp4 cut short")          << "real/cut.mp4"          << 3.0   << false << 2.3;
    // clang-format on
}

// The length, once told, is right within 0.1 s, and until then it is unknown,
// never 0; the item plays to its end (no sooner than 0.5 s before its length,
// but for the cut one) without failing. A length refined while the item plays
// may move away (variable bit rate: the parser's estimate, 3.41 s here).
void TstRealFiles::lengthTold() {
    QFETCH(QString, file);
    QFETCH(double, length);
    QFETCH(bool, toldLater);
    QFETCH(double, endsAfter);
    Engine engine(media::clocked());
    QList<double> told;
    QStringList toldAt;  // for the log: each length and the position it came at
    bool playedUnknown = false;
    // Timed from the moment it plays to the moment it is told ended: how long
    // the open takes is no part of it (a loaded machine takes a second).
    QElapsedTimer clock;
    qint64 playingAt = -1, endedAt = -1;
    const media::EngineChanges changes(
        &engine,
        [&](std::optional<double> seconds) {
            if (!seconds) return;
            told << *seconds;
            toldAt << QStringLiteral("%1 at %2")
                          .arg(*seconds, 0, 'f', 3)
                          .arg(engine.position(), 0, 'f', 2);
        },
        [&](EngineState state, const QString&) {
            if (state == EngineState::Playing && !engine.duration()) playedUnknown = true;
            if (state == EngineState::Playing && playingAt < 0) playingAt = clock.elapsed();
            if (state == EngineState::Ended && endedAt < 0) endedAt = clock.elapsed();
        });
    clock.start();
    engine.open(media::path(file));
    QTRY_VERIFY_WITH_TIMEOUT(engine.state() != EngineState::Opening, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(engine.state() == EngineState::Ended, 10000);
    QVERIFY(playingAt >= 0 && endedAt >= playingAt);
    const double played = double(endedAt - playingAt) / 1000.0;
    qInfo("%s: lengths told %s; played %.2f s", qPrintable(file),
          qPrintable(toldAt.join(QStringLiteral(", "))), played);

    QVERIFY(!told.isEmpty());
    QVERIFY2(!told.contains(0.0), "a length not known yet was told as 0");
    QCOMPARE(playedUnknown, toldLater);
    QVERIFY2(qAbs(told.first() - length) < 0.1, qPrintable(QString::number(told.first())));
    QVERIFY2(played < endsAfter + 1.0, qPrintable(QString::number(played)));
    if (endsAfter >= length) QVERIFY2(played > length - 0.5, qPrintable(QString::number(played)));
}

void TstRealFiles::whatCannotPlay_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");  // the state it comes to, with the reason
    // sox writes the RIFX form when asked for big-endian samples.
    QTest::newRow("big-endian RIFX wav") << "real/rifx.wav"
                                         << "Failed (Could not determine type of stream.)";
}

// The limits of GStreamer 1.22 that docs/formats.md lists, as the user meets
// them: the item fails at once with the reason shown. If a newer GStreamer
// plays them, this says docs/formats.md is out of date.
void TstRealFiles::whatCannotPlay() {
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    Engine engine(media::clocked());
    // A plain file's open on this machine now, before and after: where that
    // takes seconds, "at once" takes longer too.
    const qint64 plainBefore = plainOpenMs(engine);
    QElapsedTimer clock;
    clock.start();
    engine.open(media::path(file));
    QTRY_VERIFY_WITH_TIMEOUT(
        engine.state() == EngineState::Failed || engine.state() == EngineState::Ended, 10000);
    const qint64 took = clock.elapsed();
    QCOMPARE(media::stateLine(engine.state(), engine.errorText()), outcome);
    const qint64 plain = std::max(plainBefore, plainOpenMs(engine));
    qInfo("%s failed in %lld ms; a plain file opens in %lld ms", qPrintable(file),
          static_cast<long long>(took), static_cast<long long>(plain));
    // Failing at the open limit instead would take the whole 10 s: half of
    // that, or five plain opens where those are slower, tells the two apart
    // (a loaded machine took 900 ms and more where an idle one takes 50).
    const qint64 bound = std::max<qint64>(kOpenLimitMs / 2, 5 * plain);
    if (bound >= kOpenLimitMs)
        QSKIP(qPrintable(
            QStringLiteral("a plain file takes %1 ms to open here: at once cannot be told from the "
                           "open limit")
                .arg(plain)));
    QVERIFY2(
        took < bound,
        qPrintable(
            QStringLiteral("failed in %1 ms; a plain file opens in %2 ms").arg(took).arg(plain)));
}

QTEST_MAIN(TstRealFiles)
#include "tst_real_files.moc"

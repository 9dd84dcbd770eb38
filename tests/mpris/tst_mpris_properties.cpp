// What the desktop's media controls tell for each state of the player: the
// mapping alone, without a bus or media (tst_mpris drives the controls on a bus).
#include "mpris/mpris_properties.h"

#include <QDBusObjectPath>
#include <QTest>

using namespace dorvella;
using player::EngineState;
using player::PlayerState;

// Checks how a player state and an entry map to the properties and metadata the media controls
// tell, with no bus and no media. Each row of stateToProperties_data builds a PlayerState at
// volume 40 and pairs it with the expected status, play/pause, seek and length. stateToProperties
// feeds each row with entry 3 to playerProperties and checks every key it tells. The other two
// tests check the metadata alone, for nothing loaded and for the rounding of the length.
// Q_DECLARE_METATYPE lets PlayerState be a test column.
Q_DECLARE_METATYPE(dorvella::player::PlayerState)

class TstMprisProperties : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stateToProperties_data();
    void stateToProperties();
    void nothingLoadedHasNoTrack();
    void lengthInMicroseconds();
};

void TstMprisProperties::stateToProperties_data() {
    QTest::addColumn<PlayerState>("now");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("canPlayPause");
    QTest::addColumn<bool>("canSeek");
    QTest::addColumn<qlonglong>("length");  // microseconds; -1: not told
    // Volume is 40 in every row, so Volume must be told as 0.4 in each; a length of -1 means the
    // metadata must have no mpris:length at all.
    const auto row = [](const char* name, EngineState state, std::optional<double> duration,
                        const char* status, bool canPlayPause, bool canSeek, qlonglong length) {
        PlayerState now;
        now.state = state;
        now.duration = duration;
        now.volume = 40;
        QTest::newRow(name) << now << QString::fromLatin1(status) << canPlayPause << canSeek
                            << length;
    };
    row("nothing loaded", EngineState::Empty, std::nullopt, "Stopped", false, false, -1);
    // Told as playing at once, its length not yet: it is not known.
    row("opening", EngineState::Opening, std::nullopt, "Playing", false, false, -1);
    row("playing", EngineState::Playing, 245.5, "Playing", true, true, 245500000);
    // A zero duration counts as no length: the item plays, yet it can't seek and no length is
    // told.
    row("playing, no length", EngineState::Playing, 0.0, "Playing", true, false, -1);
    row("paused", EngineState::Paused, 12.0, "Paused", true, true, 12000000);
    // Stopped and ended keep the length they had but can't seek.
    row("stopped", EngineState::Stopped, 12.0, "Stopped", true, false, 12000000);
    row("ended", EngineState::Ended, 12.0, "Stopped", true, false, 12000000);
    row("failed", EngineState::Failed, 0.0, "Stopped", false, false, -1);
}

void TstMprisProperties::stateToProperties() {
    QFETCH(PlayerState, now);
    QFETCH(QString, status);
    QFETCH(bool, canPlayPause);
    QFETCH(bool, canSeek);
    QFETCH(qlonglong, length);
    // Entry 3 must become the track id /org/dorvella/entry/3, and the space and # in its path must
    // come out escaped in the url as %20 and %23.
    const mpris::MprisEntry entry{QStringLiteral("a #1.mp3"), QStringLiteral("/music/a #1.mp3"), 3};
    const QVariantMap told = mpris::playerProperties(now, entry);

    // QVariantMap keys come sorted, hence the alphabetical list; exactly these six keys may be
    // told.
    QCOMPARE(told.keys(), (QStringList{"CanPause", "CanPlay", "CanSeek", "Metadata",
                                       "PlaybackStatus", "Volume"}));
    QCOMPARE(told.value("PlaybackStatus").toString(), status);
    QCOMPARE(told.value("CanPlay").toBool(), canPlayPause);
    QCOMPARE(told.value("CanPause").toBool(), canPlayPause);
    QCOMPARE(told.value("CanSeek").toBool(), canSeek);
    QCOMPARE(told.value("Volume").toDouble(), 0.4);
    const QVariantMap metadata = told.value("Metadata").toMap();
    QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
             QStringLiteral("/org/dorvella/entry/3"));
    QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("a #1.mp3"));
    QCOMPARE(metadata.value("xesam:url").toString(), QStringLiteral("file:///music/a%20%231.mp3"));
    QCOMPARE(metadata.contains("mpris:length"), length >= 0);
    if (length >= 0) QCOMPARE(metadata.value("mpris:length").toLongLong(), length);
}

void TstMprisProperties::nothingLoadedHasNoTrack() {
    // A default entry with nothing loaded must give the track id alone, the MPRIS NoTrack path.
    const QVariantMap metadata = mpris::metadata(PlayerState{}, mpris::MprisEntry{});
    QCOMPARE(metadata.keys(), QStringList{"mpris:trackid"});
    QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

// Rounded to the nearest microsecond, not cut.
void TstMprisProperties::lengthInMicroseconds() {
    const mpris::MprisEntry entry{QStringLiteral("a"), QStringLiteral("/a"), 1};
    PlayerState playing;
    playing.state = EngineState::Playing;
    // 2.0000006 s is 2000000.6 microseconds: rounding gives 2000001, where cutting would give
    // 2000000.
    playing.duration = 2.0000006;
    const QVariantMap metadata = mpris::metadata(playing, entry);
    QCOMPARE(metadata.value("mpris:length").toLongLong(), qlonglong(2000001));
}

QTEST_MAIN(TstMprisProperties)
#include "tst_mpris_properties.moc"

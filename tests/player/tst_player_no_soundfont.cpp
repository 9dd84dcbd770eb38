// Run with XDG_DATA_DIRS naming an empty folder, so the MIDI synthesizer
// finds no soundfont: the player must say so rather than blame a plug-in.
#include "player/media.h"
#include "player/player_model.h"
#include "player/player_widget.h"

#include <QTest>

using namespace dorvella::player;

class TstPlayerNoSoundfont : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void midiFailsNamingTheMissingSoundfont();
};

void TstPlayerNoSoundfont::midiFailsNamingTheMissingSoundfont() {
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    player.setUrl(media::path(QStringLiteral("sample.mid")));
    QTRY_COMPARE(finished.failures(), std::uint64_t(1));
    QCOMPARE(player.duration(), 0.0);
    QCOMPARE(player.currentPosition(), 0.0);
    QCOMPARE(view.statusText(),
             QStringLiteral("Cannot play this file: no General MIDI soundfont is installed"));

    // Other formats are not affected.
    player.setUrl(media::path(QStringLiteral("sample.wav")));
    MEDIA_WAIT_OPENED(player);
    QCOMPARE(finished.failures(), std::uint64_t(1));
    QCOMPARE(view.statusText(), QStringLiteral("Playing"));
}

QTEST_MAIN(TstPlayerNoSoundfont)
#include "tst_player_no_soundfont.moc"

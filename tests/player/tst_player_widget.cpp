// The player `wmp` as the playback monitor and the user see it: what it
// reports while nothing is loaded, while an item plays, after an item failed
// or ended, and what its own controls do. Real files, real time.
#include "core/runtime.h"
#include "player/media.h"
#include "player/player_model.h"
#include "player/player_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace dorvella;
using namespace dorvella::player;
using dorvella::playthrough::kNoMediaError;
using dorvella::playthrough::PlayerFace;

namespace {

using Count = std::uint64_t;

// Drives a PlayerModel through real media files in real time, with a PlayerWidget attached, and
// checks what a listener and the user see: the length and position read through PlayerFace, the
// widget's status and time texts, which controls are enabled, their names, focus order and icons,
// and the pixels of its video area. Each test function makes its own model and view, most with a
// media::Finishes that counts failures and endings. Most put a url with setUrl, wait for it to
// open, play, fail or end, then read the results back. The helpers here turn a thrown RuntimeError
// into its number, time the position against the wall clock and compare lengths within 0.2 s, and
// Until chooses which outcome a first item is waited for before a second is put.
int durationError(PlayerFace& player) {
    // duration is called only for its throw: a RuntimeError gives its number, any other exception
    // passes on and fails the test, and 0 means it returned a value.
    try {
        player.duration();
    } catch (const RuntimeError& error) {
        return error.number();
    }
    return 0;
}

// Waits until the position has moved on by `span` seconds; empty when that
// took about as long on the wall clock, else what went wrong.
QString realTimeFault(PlayerFace& player, double span) {
    // The position is read once, then the wall clock starts, so both spans are measured from about
    // the same moment; after 5000 ms without the span reached, the position is reported as stuck.
    const double from = player.currentPosition();
    QElapsedTimer clock;
    clock.start();
    if (!QTest::qWaitFor([&] { return player.currentPosition() >= from + span; }, 5000))
        return QStringLiteral("the position stayed at %1 s").arg(player.currentPosition());
    const double moved = player.currentPosition() - from;
    const double took = double(clock.elapsed()) / 1000.0;
    // The position and the wall clock may differ by 0.3 s: for a span of 1.0, moving 1.02 s in
    // 1.25 s passes (0.23 apart), while moving 1.0 s in 1.4 s fails.
    if (std::abs(moved - took) > 0.3)
        return QStringLiteral("the position moved %1 s in %2 s").arg(moved).arg(took);
    return {};
}

// Lengths and positions from the decoders are compared within 0.2 s either way: near(2.1, 2.0)
// holds, near(2.25, 2.0) does not.
bool near(double actual, double expected) {
    return std::abs(actual - expected) <= 0.2;
}

// The tests never show their view here, so any visible top-level widget means the player opened a
// window of its own.
bool anyWindowShown() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->isVisible(); });
}

// Which outcome newUrlReplacesWhatPlayed waits for on its first item before it puts the second.
enum class Until { Playing, Failed, Ended };

}  // namespace

// Lets Until be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Until)

class TstPlayerWidget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test function and so before any model is made.
    void initTestCase() { media::warmUp(); }
    void nothingLoaded_data();
    void nothingLoaded();
    void playsEveryFormat_data();
    void playsEveryFormat();
    void unplayableItemFails_data();
    void unplayableItemFails();
    void endedItemStopsAtItsBeginning_data();
    void endedItemStopsAtItsBeginning();
    void oddNamesPlay_data();
    void oddNamesPlay();
    void newUrlReplacesWhatPlayed_data();
    void newUrlReplacesWhatPlayed();
    void transportButtonsWorkFromTheKeyboard_data();
    void transportButtonsWorkFromTheKeyboard();
    void seekBarMovesThePosition_data();
    void seekBarMovesThePosition();
    void volumeAndMuteFollowTheirControls_data();
    void volumeAndMuteFollowTheirControls();
    void everyControlIsNamedAndFocusable();
    void videoIsDrawnWithItsShapeKept_data();
    void videoIsDrawnWithItsShapeKept();
    void stateChangesReuseTheIcons();
};

void TstPlayerWidget::nothingLoaded_data() {
    QTest::addColumn<QStringList>("urls");  // put before looking
    // Each row puts its urls in order, waiting after each, and then everything must read as empty.
    QTest::newRow("at start") << QStringList{};
    QTest::newRow("empty string at start") << QStringList{QString()};
    QTest::newRow("empty string after playing")
        << QStringList{media::path("sample.wav"), QString()};
    QTest::newRow("empty string after a failure")
        << QStringList{media::path("broken.mp3"), QString()};
    // A second empty url, with nothing loaded, must still leave the player Ready and count no
    // ending.
    QTest::newRow("empty string twice")
        << QStringList{media::path("sample.wav"), QString(), QString()};
}

void TstPlayerWidget::nothingLoaded() {
    QFETCH(QStringList, urls);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    for (const QString& url : urls) {
        player.setUrl(url);
        MEDIA_WAIT_OPENED(player);
    }
    // With nothing loaded, duration throws kNoMediaError rather than returning 0; a failed item,
    // by contrast, reads 0.0 in unplayableItemFails.
    QCOMPARE(durationError(player), kNoMediaError);
    QCOMPARE(player.currentPosition(), 0.0);
    QCOMPARE(view.statusText(), QStringLiteral("Ready"));
    QCOMPARE(view.timeText(), QString());
    // With nothing loaded there is nothing to seek or play, so both controls are off.
    QVERIFY(!view.findChild<QSlider*>("seek")->isEnabled());
    QVERIFY(!view.findChild<QToolButton*>("playPause")->isEnabled());
    // Unloading an item that played or failed is not an ending.
    QCOMPARE(finished.endings(), Count(0));
}

void TstPlayerWidget::playsEveryFormat_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("length");
    QTest::newRow("mp3") << "sample.mp3" << 3.0;
    QTest::newRow("mp4") << "sample.mp4" << 2.0;
    QTest::newRow("wav") << "sample.wav" << 2.0;
    QTest::newRow("m4a") << "sample.m4a" << 3.0;
    QTest::newRow("avi") << "sample.avi" << 2.0;
    // A MIDI file needs a soundfont to play; tst_player_no_soundfont covers the case with none.
    QTest::newRow("mid") << "sample.mid" << 2.0;
    QTest::newRow("au") << "sample.au" << 3.0;
    QTest::newRow("snd") << "sample.snd" << 2.0;
}

void TstPlayerWidget::playsEveryFormat() {
    QFETCH(QString, file);
    QFETCH(double, length);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    player.setUrl(media::path(file));
    // Known as soon as the item has opened.
    MEDIA_WAIT_OPENED(player);
    // The length is known once opened and within 0.2 s of the row's: a 3.0 s mp3 may read 2.8 to
    // 3.2.
    QVERIFY2(near(player.duration(), length), qPrintable(QString::number(player.duration())));
    QCOMPARE(finished.failures(), Count(0));
    QCOMPARE(view.statusText(), QStringLiteral("Playing"));
    // One second of play must take about one second of wall clock.
    const QString fault = realTimeFault(player, 1.0);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Current time 0:01 to 0:09, total 0:02 or 0:03, which covers every row's length; retried
    // until the widget's text catches up with the position.
    QTRY_VERIFY(QRegularExpression(QStringLiteral("^0:0[1-9] / 0:0[23]$"))
                    .match(view.timeText())
                    .hasMatch());
}

void TstPlayerWidget::unplayableItemFails_data() {
    QTest::addColumn<QString>("before");  // played first, or empty
    QTest::addColumn<QString>("file");
    QTest::newRow("missing") << ""
                             << "no such file.mp3";
    QTest::newRow("zero bytes") << ""
                                << "empty.mp3";
    QTest::newRow("random bytes") << ""
                                  << "broken.mp3";
    QTest::newRow("text named .mid") << ""
                                     << "text.mid";
    QTest::newRow("folder") << ""
                            << "";
    QTest::newRow("random bytes after a playing item") << "sample.mp3"
                                                       << "broken.mp3";
    QTest::newRow("missing after a playing item") << "sample.mp4"
                                                  << "no such file.mp4";
}

void TstPlayerWidget::unplayableItemFails() {
    QFETCH(QString, before);
    QFETCH(QString, file);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    // A row with a before item plays it past 0.2 s first, so the failing put replaces an item that
    // is really playing.
    if (!before.isEmpty()) {
        player.setUrl(media::path(before));
        QTRY_VERIFY(player.currentPosition() > 0.2);
    }
    player.setUrl(media::path(file));
    // Exactly one failure, and no ending: the item it replaced counts as neither.
    QTRY_COMPARE(finished.failures(), Count(1));
    // After a failure, duration reads 0.0 rather than throwing as it does with nothing loaded.
    QCOMPARE(player.duration(), 0.0);
    QCOMPARE(player.currentPosition(), 0.0);
    QCOMPARE(finished.endings(), Count(0));
    const QString prefix = QStringLiteral("Cannot play this file: ");
    // The status must start with the prefix and carry some reason after it, whatever words the
    // backend gives.
    QVERIFY2(view.statusText().startsWith(prefix), qPrintable(view.statusText()));
    QVERIFY(view.statusText().size() > prefix.size());
    QVERIFY(!anyWindowShown());
}

void TstPlayerWidget::endedItemStopsAtItsBeginning_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("length");
    QTest::addColumn<QString>("time");
    // short.wav is 1 s long, so once ended its time reads 0:00 / 0:01.
    QTest::newRow("wav") << "short.wav" << 1.0 << "0:00 / 0:01";
    QTest::newRow("mp4") << "sample.mp4" << 2.0 << "0:00 / 0:02";
    QTest::newRow("mid") << "sample.mid" << 2.0 << "0:00 / 0:02";
}

void TstPlayerWidget::endedItemStopsAtItsBeginning() {
    QFETCH(QString, file);
    QFETCH(double, length);
    QFETCH(QString, time);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    player.setUrl(media::path(file));
    QCOMPARE(finished.endings(), Count(0));
    // 6000 ms, over QTRY's default 5000, gives the 2 s rows room for a slow start.
    QTRY_COMPARE_WITH_TIMEOUT(finished.endings(), Count(1), 6000);
    // Ended means stopped at the start: the position is back at 0 while the length stays known.
    QCOMPARE(player.currentPosition(), 0.0);
    QVERIFY2(near(player.duration(), length), qPrintable(QString::number(player.duration())));
    QCOMPARE(finished.failures(), Count(0));
    QCOMPARE(view.statusText(), QStringLiteral("Media ended"));
    QCOMPARE(view.timeText(), time);
    // Stopped, ready to play again.
    auto* play = view.findChild<QToolButton*>("playPause");
    QCOMPARE(play->accessibleName(), QStringLiteral("Play"));
    QVERIFY(play->isEnabled());
}

void TstPlayerWidget::oddNamesPlay_data() {
    QTest::addColumn<QString>("name");     // of the file in a fresh folder
    QTest::addColumn<QString>("pattern");  // the path put, %1 being the folder
    QTest::newRow("spaces") << "a name with spaces.wav"
                            << "%1/a name with spaces.wav";
    QTest::newRow("hash") << "#1 take #2.wav"
                          << "%1/#1 take #2.wav";
    // Put as a plain path, the name must reach the file with its percent signs as written, not
    // read as escapes.
    QTest::newRow("percent") << "100% %41.wav"
                             << "%1/100% %41.wav";
    QTest::newRow("question mark") << "why?.wav"
                                   << "%1/why?.wav";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Ünïcødé – 日本語.wav")
                               << QString::fromUtf8("%1/Ünïcødé – 日本語.wav");
    QTest::newRow("all at once") << QString::fromUtf8("é #?% x.wav")
                                 << QString::fromUtf8("%1/é #?% x.wav");
    QTest::newRow("doubled separator") << "name.wav"
                                       << "%1//name.wav";
    // The folder starts with a separator: a root path with two of them.
    QTest::newRow("doubled separator first") << "name.wav"
                                             << "/%1/name.wav";
}

void TstPlayerWidget::oddNamesPlay() {
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    // A fresh folder for each row, so names never clash; QTemporaryDir removes it and the copy
    // when the test returns.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::copy(media::path("sample.wav"), folder.filePath(name)));
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    // arg fills only the lowest-numbered marker: in "%1/100% %41.wav" that is %1, so %41 stays as
    // written.
    player.setUrl(pattern.arg(folder.path()));
    MEDIA_WAIT_OPENED(player);
    QCOMPARE(finished.failures(), Count(0));
    QVERIFY(near(player.duration(), 2.0));
    QTRY_VERIFY(player.currentPosition() > 0.3);
}

void TstPlayerWidget::newUrlReplacesWhatPlayed_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<Until>("until");
    QTest::addColumn<QString>("second");
    QTest::addColumn<double>("length");
    QTest::newRow("another file") << "sample.mp3" << Until::Playing << "sample.wav" << 2.0;
    // Putting the path already playing must start it again from the beginning.
    QTest::newRow("the same file") << "sample.mp3" << Until::Playing << "sample.mp3" << 3.0;
    QTest::newRow("after a failure") << "broken.mp3" << Until::Failed << "sample.wav" << 2.0;
    QTest::newRow("after a missing file")
        << "no such file.mp3" << Until::Failed << "sample.mp4" << 2.0;
    QTest::newRow("after an end") << "short.wav" << Until::Ended << "sample.mp3" << 3.0;
}

void TstPlayerWidget::newUrlReplacesWhatPlayed() {
    QFETCH(QString, first);
    QFETCH(Until, until);
    QFETCH(QString, second);
    QFETCH(double, length);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    player.setUrl(media::path(first));
    switch (until) {
        case Until::Playing:
            QTRY_VERIFY(player.currentPosition() >= 1.0);
            break;
        case Until::Failed:
            QTRY_COMPARE(finished.failures(), Count(1));
            break;
        case Until::Ended:
            QTRY_COMPARE(finished.endings(), Count(1));
            break;
    }
    // The counts are taken once the first item has settled, so the second put must add neither a
    // failure nor an ending.
    const Count failures = finished.failures();
    const Count endings = finished.endings();
    // Started just before the put, so it bounds how far the new item can have played.
    QElapsedTimer sincePut;
    sincePut.start();
    player.setUrl(media::path(second));
    MEDIA_WAIT_OPENED(player);
    QCOMPARE(view.statusText(), QStringLiteral("Playing"));
    QVERIFY(near(player.duration(), length));
    // From its start: no further on than the time since the put, however
    // long a loaded machine took to get here.
    const double at = player.currentPosition();
    const double since = double(sincePut.elapsed()) / 1000.0;
    // With 0.1 s of slack: if getting here took 0.4 s, the position may be at most 0.5 s, while a
    // position left from the first item would be 1 s or more in the Playing rows.
    QVERIFY2(at < since + 0.1,
             qPrintable(QStringLiteral("at %1 s, %2 s after the put").arg(at).arg(since)));
    QCOMPARE(finished.failures(), failures);
    QCOMPARE(finished.endings(), endings);
    const QString fault = realTimeFault(player, 0.5);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstPlayerWidget::transportButtonsWorkFromTheKeyboard_data() {
    QTest::addColumn<QStringList>("buttons");  // each gets a Space key press
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("moving");
    QTest::newRow("pause") << QStringList{"playPause"} << "Paused" << false << false;
    QTest::newRow("resume") << QStringList{"playPause", "playPause"} << "Playing" << false << true;
    QTest::newRow("stop") << QStringList{"stop"} << "Stopped" << true << false;
    QTest::newRow("play after stop")
        << QStringList{"stop", "playPause"} << "Playing" << true << true;
}

void TstPlayerWidget::transportButtonsWorkFromTheKeyboard() {
    QFETCH(QStringList, buttons);
    QFETCH(QString, status);
    QFETCH(bool, atStart);
    QFETCH(bool, moving);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    player.setUrl(media::path("sample.mp3"));
    // Played past 0.5 s first, so a pause, which keeps the position, can be told from a stop,
    // which returns it under 0.3 s.
    QTRY_VERIFY(player.currentPosition() >= 0.5);
    QElapsedTimer sincePress;
    for (const QString& name : buttons) {
        auto* button = view.findChild<QToolButton*>(name);
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        // Restarted on each press, so since counts from the last one.
        sincePress.start();
        QTest::keyClick(button, Qt::Key_Space);
        MEDIA_WAIT_OPENED(player);  // playing after a stop opens the file again
    }
    QCOMPARE(view.statusText(), status);
    QVERIFY(near(player.duration(), 3.0));
    // Moving from the start, it is no further on than the time since the
    // press, however long a loaded machine took to get here.
    const double at = player.currentPosition();
    const double since = double(sincePress.elapsed()) / 1000.0;
    // After stop then play the position is under since + 0.1; after a bare stop, under 0.3 s;
    // otherwise the 0.5 s already reached must be kept.
    if (atStart)
        QVERIFY2(at < (moving ? since + 0.1 : 0.3),
                 qPrintable(QStringLiteral("at %1 s, %2 s after the press").arg(at).arg(since)));
    else
        QVERIFY(player.currentPosition() >= 0.5);
    if (moving) {
        const QString fault = realTimeFault(player, 0.5);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    QCOMPARE(finished.failures(), Count(0));
    QCOMPARE(finished.endings(), Count(0));
}

void TstPlayerWidget::seekBarMovesThePosition_data() {
    QTest::addColumn<int>("key");      // 0: drag the handle to `dragTo`
    QTest::addColumn<int>("dragTo");   // milliseconds
    QTest::addColumn<double>("low");   // the position right after, at least
    QTest::addColumn<double>("high");  // and at most
    QTest::addColumn<bool>("ends");
    // The slider counts milliseconds, so a drag to 2000 must land between 1.95 and 2.3 s.
    QTest::newRow("drag") << 0 << 2000 << 1.95 << 2.3 << false;
    QTest::newRow("right arrow") << int(Qt::Key_Right) << 0 << 1.2 << 2.4 << false;
    QTest::newRow("home") << int(Qt::Key_Home) << 0 << 0.0 << 0.3 << false;
    // End, like a drag to 3100 ms past the 3 s length, ends the item, which then reads position 0.
    QTest::newRow("end") << int(Qt::Key_End) << 0 << 0.0 << 0.0 << true;
    QTest::newRow("drag to the end") << 0 << 3100 << 0.0 << 0.0 << true;
}

void TstPlayerWidget::seekBarMovesThePosition() {
    QFETCH(int, key);
    QFETCH(int, dragTo);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, ends);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    const media::Finishes finished(&player);
    player.setUrl(media::path("sample.mp3"));
    auto* seek = view.findChild<QSlider*>("seek");
    QVERIFY(seek);
    // The slider is waited for too, so a key step starts from a value that has followed the play.
    QTRY_VERIFY(player.currentPosition() >= 0.5 && seek->value() >= 500);
    QVERIFY(seek->isEnabled());
    if (key) {
        QTest::keyClick(seek, Qt::Key(key));
    } else {
        // While the handle is held down, the time text must follow the handle, not the item.
        seek->setSliderDown(true);
        seek->setSliderPosition(dragTo);
        // While dragging, the time shows where the item would go.
        QCOMPARE(view.timeText(),
                 QStringLiteral("0:%1 / 0:03").arg(dragTo / 1000, 2, 10, QChar('0')));
        seek->setSliderDown(false);
    }
    if (ends) {
        QTRY_COMPARE(finished.endings(), Count(1));
        QCOMPARE(player.currentPosition(), 0.0);
        QCOMPARE(view.statusText(), QStringLiteral("Media ended"));
        return;
    }
    const double at = player.currentPosition();
    QVERIFY2(at >= low && at <= high, qPrintable(QString::number(at)));
    QCOMPARE(view.statusText(), QStringLiteral("Playing"));
    const QString fault = realTimeFault(player, 0.5);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(finished.endings(), Count(0));
}

void TstPlayerWidget::volumeAndMuteFollowTheirControls_data() {
    QTest::addColumn<QStringList>("presses");  // "control:key" pairs
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    // 50 is the volume before any press.
    QTest::newRow("as designed") << QStringList{} << 50 << false;
    // One right arrow moves the volume slider by 5, from 50 to 55.
    QTest::newRow("louder") << QStringList{"volume:right"} << 55 << false;
    QTest::newRow("silent") << QStringList{"volume:home"} << 0 << false;
    QTest::newRow("full") << QStringList{"volume:end"} << 100 << false;
    QTest::newRow("muted") << QStringList{"mute:space"} << 50 << true;
    QTest::newRow("unmuted") << QStringList{"mute:space", "mute:space"} << 50 << false;
}

void TstPlayerWidget::volumeAndMuteFollowTheirControls() {
    QFETCH(QStringList, presses);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    const QHash<QString, Qt::Key> keys{{"right", Qt::Key_Right},
                                       {"home", Qt::Key_Home},
                                       {"end", Qt::Key_End},
                                       {"space", Qt::Key_Space}};
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    for (const QString& press : presses) {
        const QStringList parts = press.split(':');
        // Looked up as a QWidget, so the same line finds the slider and the button.
        auto* control = view.findChild<QWidget*>(parts[0]);
        QVERIFY(control);
        QTest::keyClick(control, keys.value(parts[1]));
    }
    // The model and the slider must agree.
    QCOMPARE(player.now().volume, volume);
    QCOMPARE(view.findChild<QSlider*>("volume")->value(), volume);
    QCOMPARE(player.now().muted, muted);
    QCOMPARE(view.findChild<QToolButton*>("mute")->accessibleName(),
             muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    // The setting outlives the item: a newly put item plays with it.
    player.setUrl(media::path("short.wav"));
    QCOMPARE(player.now().volume, volume);
    QCOMPARE(player.now().muted, muted);
}

void TstPlayerWidget::everyControlIsNamedAndFocusable() {
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    player.setUrl(media::path("sample.mp3"));  // everything enabled
    MEDIA_WAIT_OPENED(player);
    // All eight must carry an accessible name; video, status and time need not take focus.
    const QStringList controls{"video",     "status", "time", "seek",
                               "playPause", "stop",   "mute", "volume"};
    for (const QString& name : controls) {
        auto* control = view.findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(name));
    }
    for (const QString& name : QStringList{"seek", "playPause", "stop", "mute", "volume"}) {
        auto* control = view.findChild<QWidget*>(name);
        QVERIFY2(control->focusPolicy() & Qt::TabFocus, qPrintable(name));
        QVERIFY2(control->isEnabled(), qPrintable(name));
    }
    // Tab goes through them in the order they are seen.
    QStringList order;
    // Walks the focus chain from seek and keeps the first four widgets that take Tab, stopping at
    // four or at a null.
    for (QWidget* at = view.findChild<QWidget*>("seek")->nextInFocusChain(); at && order.size() < 4;
         at = at->nextInFocusChain())
        if (at->focusPolicy() & Qt::TabFocus) order << at->objectName();
    QCOMPARE(order, (QStringList{"playPause", "stop", "mute", "volume"}));
}

void TstPlayerWidget::videoIsDrawnWithItsShapeKept_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("video");
    QTest::newRow("mp4") << "sample.mp4" << true;
    QTest::newRow("avi") << "sample.avi" << true;
    QTest::newRow("mp3") << "sample.mp3" << false;
}

void TstPlayerWidget::videoIsDrawnWithItsShapeKept() {
    QFETCH(QString, file);
    QFETCH(bool, video);
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    view.resize(251, 212);  // its rectangle on the main window
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* area = view.findChild<QWidget*>("video");
    QVERIFY(area);
    const QColor black(Qt::black);
    // Grabs the area afresh on each call and reads the pixel at fractions of its size; 0.0 and 1.0
    // are its first and last column or row.
    const auto pixel = [area](double x, double y) {
        const QImage image = area->grab().toImage();
        return image.pixelColor(int(x * (image.width() - 1)), int(y * (image.height() - 1)));
    };
    // Black before any item is put.
    QCOMPARE(pixel(0.5, 0.5), black);
    player.setUrl(media::path(file));
    QTRY_VERIFY(player.currentPosition() > 0.5);
    if (!video) {
        QCOMPARE(pixel(0.5, 0.5), black);
        return;
    }
    // Waits for the first frame to reach the area.
    QTRY_VERIFY(pixel(0.5, 0.3) != black);
    // 4:3 in a wider area: black bars left and right, none above or below.
    QVERIFY(area->width() * 3 > area->height() * 4);
    QCOMPARE(pixel(0.0, 0.3), black);
    QCOMPARE(pixel(1.0, 0.3), black);
    // The share of the width in each side bar, the picture being height * 4 / 3 wide and centred:
    // an area 251 by 150 has a picture 200 wide, so left = 0.5 - 200 / 251 / 2, about 0.10.
    const double left = 0.5 - (area->height() * 4.0 / 3.0) / area->width() / 2.0;
    // 0.03 in from each side of the picture keeps the check off its edge.
    QVERIFY(pixel(left + 0.03, 0.3) != black);
    QVERIFY(pixel(1.0 - left - 0.03, 0.3) != black);
    // Stopped: the area is black again.
    QTest::keyClick(view.findChild<QToolButton*>("stop"), Qt::Key_Space);
    QTRY_COMPARE(pixel(0.5, 0.3), black);
}

// Each standard icon asked for anew gets new pixmaps in Qt's pixmap cache,
// which then grows with every item played: the buttons show the same few
// icons throughout.
void TstPlayerWidget::stateChangesReuseTheIcons() {
    PlayerModel player(media::clocked());
    PlayerWidget view(player);
    auto* playPause = view.findChild<QToolButton*>("playPause");
    auto* mute = view.findChild<QToolButton*>("mute");
    // Equal cache keys mean the same icon contents are shown again rather than a new icon.
    const qint64 play = playPause->icon().cacheKey();
    const qint64 volume = mute->icon().cacheKey();
    player.setUrl(media::path(QStringLiteral("sample.mp3")));
    MEDIA_WAIT_OPENED(player);
    QCOMPARE(view.statusText(), QStringLiteral("Playing"));
    const qint64 pause = playPause->icon().cacheKey();
    // Playing swaps the play icon for the pause icon.
    QVERIFY(pause != play);
    mute->click();
    const qint64 muted = mute->icon().cacheKey();
    QVERIFY(muted != volume);
    // Two rounds: the second shows that the icons from the first come back, not new ones.
    for (int round = 0; round < 2; ++round) {
        playPause->click();
        QCOMPARE(view.statusText(), QStringLiteral("Paused"));
        QCOMPARE(playPause->icon().cacheKey(), play);
        playPause->click();
        QCOMPARE(view.statusText(), QStringLiteral("Playing"));
        QCOMPARE(playPause->icon().cacheKey(), pause);
        mute->click();
        QCOMPARE(mute->icon().cacheKey(), volume);
        mute->click();
        QCOMPARE(mute->icon().cacheKey(), muted);
    }
    // A new item put straight after still shows the pause icon with the same key.
    player.setUrl(media::path(QStringLiteral("sample.wav")));
    QCOMPARE(playPause->icon().cacheKey(), pause);
}

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(TstPlayerWidget)
#include "tst_player_widget.moc"

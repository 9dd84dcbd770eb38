// The transport bar without media: what each state of the player shows and
// offers, and what the user's actions ask for.
#include "player/transport_bar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace dorvella::player;

// Registers PlayerState with the meta-type system so it can be a QTest data column and be fetched
// with QFETCH in stateToControls.
Q_DECLARE_METATYPE(dorvella::player::PlayerState)

namespace {

// The player in `state`, its length `duration`.
PlayerState at(EngineState state, std::optional<double> duration) {
    // Only state and duration are set; reason and name keep their defaults unless the test fills
    // them in afterwards.
    PlayerState now;
    now.state = state;
    now.duration = duration;
    return now;
}

}  // namespace

// Drives a TransportBar with no engine behind it: each test sets a PlayerState and position
// through showState or showTime, then reads the widgets, the texts and the signals the bar emits.
class TstTransportBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stateToControls_data();
    void stateToControls();
    void userActionsAskOnly_data();
    void userActionsAskOnly();
    void draggingShowsTheTargetUntilLetGo_data();
    void draggingShowsTheTargetUntilLetGo();

private:
    template <typename T>
    static T* part(TransportBar& bar, const char* name) {
        // Finds the child by its objectName, so these tests rely on the bar naming its controls
        // "playPause", "stop", "seek", "mute" and "volume".
        return bar.findChild<T*>(QLatin1String(name));
    }
};

void TstTransportBar::stateToControls_data() {
    QTest::addColumn<PlayerState>("now");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("playPause");  // what the button offers; empty: disabled
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("seek");
    QTest::addColumn<QString>("time");
    // Keeps each row on one line; texts are read as UTF-8 so the "…" in the opening status
    // compares correctly.
    const auto row = [](const char* name, PlayerState now, const char* reason, double position,
                        const char* status, const char* playPause, bool stop, bool seek,
                        const char* time) {
        QTest::newRow(name) << now << QString::fromUtf8(reason) << position
                            << QString::fromUtf8(status) << QString::fromUtf8(playPause) << stop
                            << seek << QString::fromUtf8(time);
    };
    using S = EngineState;
    row("nothing loaded", at(S::Empty, std::nullopt), "", 0, "Ready", "", false, false, "");
    // The status holds the name set in the test, "<b>" included as plain characters; Stop is
    // already enabled, but seeking is not.
    row("opening", at(S::Opening, std::nullopt), "", 0, "Opening a <b>.mp3…", "", true, false,
        "0:00 / 0:00");
    // The position is cut to whole seconds (61.9 gives 1:01), while the length 245.4 gives 4:05.
    row("playing", at(S::Playing, 245.4), "", 61.9, "Playing", "Pause", true, true, "1:01 / 4:05");
    // The length is rounded rather than cut: 184.6 shows as 3:05, while the position 1.4 still
    // shows 0:01.
    row("playing, a length that rounds up", at(S::Playing, 184.6), "", 1.4, "Playing", "Pause",
        true, true, "0:01 / 3:05");
    // Minutes are not carried into hours: 3725 s is 62 min 5 s, so 62:05. The reason follows the
    // status in parentheses.
    row("playing without sound", at(S::Playing, 3725.0), "no sound output", 0,
        "Playing (no sound output)", "Pause", true, true, "0:00 / 62:05");
    // A duration of 0 is taken as unknown: the length shows as 0:00 and the seek bar stays
    // disabled.
    row("playing, length unknown", at(S::Playing, 0.0), "", 3, "Playing", "Pause", true, false,
        "0:03 / 0:00");
    row("paused", at(S::Paused, 10.0), "", 4.5, "Paused", "Play", true, true, "0:04 / 0:10");
    row("stopped", at(S::Stopped, 10.0), "", 0, "Stopped", "Play", false, false, "0:00 / 0:10");
    row("ended", at(S::Ended, 10.0), "", 0, "Media ended", "Play", false, false, "0:00 / 0:10");
    // The reason follows a colon, and with nothing playable the button and the time text are both
    // empty.
    row("failed", at(S::Failed, 0.0), "not a media file", 0,
        "Cannot play this file: not a media file", "", false, false, "");
}

void TstTransportBar::stateToControls() {
    QFETCH(PlayerState, now);
    QFETCH(QString, reason);
    QFETCH(double, position);
    QFETCH(QString, status);
    QFETCH(QString, playPause);
    QFETCH(bool, stop);
    QFETCH(bool, seek);
    QFETCH(QString, time);
    now.reason = reason;
    now.name = QStringLiteral("a <b>.mp3");
    TransportBar bar;
    bar.showState(now, position);

    QCOMPARE(bar.statusText(), status);
    auto* play = part<QToolButton>(bar, "playPause");
    QCOMPARE(play->isEnabled(), !playPause.isEmpty());
    // The accessible name is checked even on a disabled button. While opening it already says
    // Pause, because playingOrOpening covers both states.
    const QString offered =
        now.playingOrOpening() ? QStringLiteral("Pause") : QStringLiteral("Play");
    QCOMPARE(play->accessibleName(), offered);
    // The row's text only pins down the offer when the button is enabled.
    if (!playPause.isEmpty()) QCOMPARE(offered, playPause);
    QCOMPARE(part<QToolButton>(bar, "stop")->isEnabled(), stop);
    auto* slider = part<QSlider>(bar, "seek");
    QCOMPARE(slider->isEnabled(), seek);
    QCOMPARE(bar.timeText(), time);
    // The slider counts milliseconds: its maximum is the length times 1000, and its value is the
    // position clamped to that maximum (4.5 s gives 4500).
    if (now.showsTime()) {
        QCOMPARE(slider->maximum(), int(now.length() * 1000));
        QCOMPARE(slider->value(), std::min(int(position * 1000), slider->maximum()));
    }
}

// Each control tells what the user asked for and changes nothing shown by
// itself: the player answers with the state it then is in.
void TstTransportBar::userActionsAskOnly_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");  // 0: a click
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("play/pause") << "playPause" << 0 << QStringList{"playPause"};
    QTest::newRow("stop") << "stop" << 0 << QStringList{"stop"};
    QTest::newRow("mute") << "mute" << 0 << QStringList{"mute true"};
    // From 4 s, Page Up asks for 9 s, so the page step of the seek bar is 5 s here.
    QTest::newRow("seek bar: page up") << "seek" << int(Qt::Key_PageUp) << QStringList{"seek 9"};
    QTest::newRow("seek bar: home") << "seek" << int(Qt::Key_Home) << QStringList{"seek 0"};
    QTest::newRow("volume: page up") << "volume" << int(Qt::Key_PageUp) << QStringList{"volume 60"};
}

void TstTransportBar::userActionsAskOnly() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QStringList, asked);
    TransportBar bar;
    // The bar has to be shown and exposed so that focus and key events reach its child widgets.
    bar.showState(at(EngineState::Paused, 20.0), 4.0);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Kept so the test can check afterwards that the action changed nothing shown by itself.
    const QString status = bar.statusText();
    QStringList heard;
    connect(&bar, &TransportBar::playPauseClicked, this, [&] { heard << "playPause"; });
    connect(&bar, &TransportBar::stopClicked, this, [&] { heard << "stop"; });
    connect(&bar, &TransportBar::muteClicked, this,
            [&](bool muted) { heard << (muted ? "mute true" : "mute false"); });
    connect(&bar, &TransportBar::seekRequested, this,
            [&](double at) { heard << QStringLiteral("seek %1").arg(at); });
    connect(&bar, &TransportBar::volumeChanged, this,
            [&](int percent) { heard << QStringLiteral("volume %1").arg(percent); });

    QWidget* widget = bar.findChild<QWidget*>(control);
    QVERIFY(widget);
    // A key of 0 means a click; for a key, the widget takes focus first so that keyClick lands on
    // it.
    if (key) {
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
    } else {
        QTest::mouseClick(qobject_cast<QToolButton*>(widget), Qt::LeftButton);
    }
    // The list must hold exactly one request, in this form, and nothing else.
    QCOMPARE(heard, asked);
    QCOMPARE(bar.statusText(), status);
}

// While the handle is held the time shows where the item would go; only
// letting go asks for the seek.
void TstTransportBar::draggingShowsTheTargetUntilLetGo_data() {
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("target");  // milliseconds
    QTest::addColumn<QString>("time");
    QTest::newRow("whole seconds") << 200.0 << 125000 << "2:05 / 3:20";
    // The length as the bar shows it while playing (3:05), not cut to 3:04.
    QTest::newRow("a length that rounds up") << 184.6 << 60000 << "1:00 / 3:05";
}

void TstTransportBar::draggingShowsTheTargetUntilLetGo() {
    QFETCH(double, length);
    QFETCH(int, target);
    QFETCH(QString, time);
    TransportBar bar;
    bar.showState(at(EngineState::Playing, length), 1.0);
    QSignalSpy seeks(&bar, &TransportBar::seekRequested);
    auto* slider = part<QSlider>(bar, "seek");
    // Holding the handle down is simulated; moving it while held updates the time text without
    // asking for a seek.
    slider->setSliderDown(true);
    slider->setSliderPosition(target);
    QCOMPARE(bar.timeText(), time);
    // A tick from the player at 2 s must not overwrite the target that is shown while the handle
    // is held.
    bar.showTime(at(EngineState::Playing, length), 2.0);  // the player's tick leaves it
    QCOMPARE(bar.timeText(), time);
    QCOMPARE(seeks.count(), 0);
    // Letting go emits one seekRequested, in seconds: 125000 ms becomes 125.0.
    slider->setSliderDown(false);
    QCOMPARE(seeks.count(), 1);
    QCOMPARE(seeks.first().first().toDouble(), target / 1000.0);
}

// Needs a full QApplication because TransportBar is a widget.
QTEST_MAIN(TstTransportBar)
#include "tst_transport_bar.moc"

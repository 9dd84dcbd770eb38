// Keeping the computer awake while an item plays: what the policy asks of a
// stand-in inhibitor for what the player reports, the release before the
// end-of-playlist command, the real player's reports, and playback with no
// inhibiting service at all.
#include "controls/labels_options_timer.h"
#include "platform/inhibit.h"
#include "platform/stub_programs.h"
#include "player/media.h"
#include "player/player_model.h"
#include "player/player_widget.h"
#include "playthrough/awake.h"
#include "playthrough/end_action.h"

#include <QButtonGroup>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dorvella;
using dorvella::playthrough::StayAwake;

namespace {

// Records every call, and what is held after it.
class RecordingInhibitor : public platform::SleepInhibitor {
public:
    // Each request in order, as "acquire", "acquire screen" or "release"; the tests compare the
    // whole list, so an extra or repeated request fails them.
    QStringList calls;
    // held and screen mirror what the last call left: held after any acquire, screen only after an
    // acquire that keeps the display on, both cleared by release.
    bool held = false;
    bool screen = false;

    void acquire(bool keepDisplayOn) override {
        calls << (keepDisplayOn ? QStringLiteral("acquire screen") : QStringLiteral("acquire"));
        held = true;
        screen = keepDisplayOn;
    }
    void release() override {
        calls << QStringLiteral("release");
        held = false;
        screen = false;
    }
    // The status follows held alone; the screen flag does not change it.
    Status status() const override { return held ? Status::Held : Status::Off; }
};

// The end action's commands here never end, so nothing is ever told.
class SilentNotice : public playthrough::FailureNotice {
public:
    // Ignores the message and never runs the callback.
    void show(const QString&, std::function<void()>) override {}
};

// The player wired to the policy as the window wires them.
struct PlayerRig {
    // Each changed state passes playingOrOpening and hasVideo straight to playerChanged, so the
    // inhibitor follows every state change of the real player.
    explicit PlayerRig(platform::SleepInhibitor& inhibitor) : awake(inhibitor) {
        QObject::connect(&player, &player::PlayerModel::changed,
                         [this](const player::PlayerState& now) {
                             awake.playerChanged(now.playingOrOpening(), now.hasVideo);
                         });
    }
    // Finds a button in the player view by object name and fails the test if it is missing or
    // disabled, so a step naming a button that cannot be pressed fails rather than doing nothing.
    void click(const char* button) {
        auto* b = view.findChild<QToolButton*>(QLatin1String(button));
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        b->click();
    }
    // view and finished both take player, so they are declared after it and destroyed before it.
    StayAwake awake;
    player::PlayerModel player{media::clocked()};
    player::PlayerWidget view{player};
    // Counts the player's endings and failures, which followsThePlayer and noServicePlaybackGoesOn
    // read.
    const media::Finishes finished{&player};
};

}  // namespace

class TstStayAwake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsWhatThePlayerReports_data();
    void followsWhatThePlayerReports();
    void endCommandStartsWithNothingHeld_data();
    void endCommandStartsWithNothingHeld();
    void followsThePlayer_data();
    void followsThePlayer();
    void noServicePlaybackGoesOn_data();
    void noServicePlaybackGoesOn();
};

// "audio" and "video" report playing, the latter with video; "idle" and "paused video" report not
// playing, the latter with video; "end command" calls beforeEndCommand. "calls" is the exact
// sequence of inhibitor requests expected.
void TstStayAwake::followsWhatThePlayerReports_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("calls");
    const QString audio = QStringLiteral("audio"), video = QStringLiteral("video"),
                  idle = QStringLiteral("idle"), pausedVideo = QStringLiteral("paused video"),
                  end = QStringLiteral("end command");
    const QString take = QStringLiteral("acquire"), takeScreen = QStringLiteral("acquire screen"),
                  let = QStringLiteral("release");
    QTest::newRow("audio starts") << QStringList{audio} << QStringList{take};
    QTest::newRow("video starts") << QStringList{video} << QStringList{takeScreen};
    QTest::newRow("paused, stopped, ended, failed or unloaded")
        << QStringList{audio, idle} << QStringList{take, let};
    QTest::newRow("video paused on its picture")
        << QStringList{video, pausedVideo} << QStringList{takeScreen, let};
    QTest::newRow("video gives way to audio")
        << QStringList{video, audio} << QStringList{takeScreen, take};
    QTest::newRow("audio gives way to video")
        << QStringList{audio, video} << QStringList{take, takeScreen};
    QTest::newRow("played again") << QStringList{audio, idle, audio}
                                  << QStringList{take, let, take};
    // A repeated report asks nothing: a request is made only when what is held must change.
    QTest::newRow("the same report twice asks once")
        << QStringList{audio, audio, idle, idle} << QStringList{take, let};
    QTest::newRow("nothing played") << QStringList{idle, pausedVideo} << QStringList{};
    QTest::newRow("end command") << QStringList{video, end} << QStringList{takeScreen, let};
    QTest::newRow("end command with nothing held") << QStringList{end} << QStringList{};
    // After beforeEndCommand, further playing reports ask nothing until a not-playing report
    // comes; only then does playing acquire again, as the next row shows.
    QTest::newRow("end command twice") << QStringList{audio, end, end} << QStringList{take, let};
    QTest::newRow("after the end command the last item plays on")
        << QStringList{audio, end, video, audio} << QStringList{take, let};
    QTest::newRow("played anew after the end command")
        << QStringList{audio, end, idle, audio} << QStringList{take, let, take};
}

void TstStayAwake::followsWhatThePlayerReports() {
    QFETCH(QStringList, events);
    QFETCH(QStringList, calls);
    RecordingInhibitor inhibitor;
    StayAwake awake(inhibitor);
    // The first argument is true only for "audio" and "video"; the second is true for any event
    // ending in "video", so "paused video" reports a video that is not playing.
    for (const QString& event : events) {
        if (event == QLatin1String("end command"))
            awake.beforeEndCommand();
        else
            awake.playerChanged(event == QLatin1String("audio") || event == QLatin1String("video"),
                                event.endsWith(QLatin1String("video")));
    }
    QCOMPARE(inhibitor.calls, calls);
}

// Option1 and Option2 start the shutdown and reboot commands; Option3 starts none.
void TstStayAwake::endCommandStartsWithNothingHeld_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("commandStarts");
    QTest::newRow("Shutdown") << "Option1" << true;
    QTest::newRow("Reboot") << "Option2" << true;
    QTest::newRow("Do nothing") << "Option3" << false;
}

void TstStayAwake::endCommandStartsWithNothingHeld() {
    QFETCH(QString, option);
    QFETCH(bool, commandStarts);
    RecordingInhibitor inhibitor;
    StayAwake awake(inhibitor);
    OptionButton option1, option2, option3;
    QButtonGroup group;
    // The group makes the three buttons exclusive, so checking one leaves the other two unchecked.
    for (OptionButton* button : {&option1, &option2, &option3}) group.addButton(button);
    (option == QLatin1String("Option1")   ? option1
     : option == QLatin1String("Option2") ? option2
                                          : option3)
        .setChecked(true);
    Timer timer1;
    timer1.setInterval(500);

    QStringList heldAtStart;
    SilentNotice notice;
    QObject origin;
    // The last argument replaces the starting of the command: it records whether the inhibitor was
    // still held at that moment, which shows beforeEndCommand ran first.
    playthrough::EndAction action(
        option1, option2, timer1, awake, notice, origin,
        [&](platform::PowerAction, const platform::CommandFinished&) {
            heldAtStart << (inhibitor.held ? QStringLiteral("held") : QStringLiteral("free"));
        });

    // A playing video is reported first, so "acquire screen" is held when run() is called.
    awake.playerChanged(true, true);
    action.run();
    // For shutdown and reboot the single release must come before the command starts; for Do
    // nothing no command runs and nothing is released.
    if (commandStarts) {
        QCOMPARE(heldAtStart, QStringList{QStringLiteral("free")});
        QCOMPARE(inhibitor.calls, QStringList({"acquire screen", "release"}));
    } else {
        // The timer stops and the last item plays on, held, to its end.
        QVERIFY(heldAtStart.isEmpty());
        QVERIFY(!timer1.isRunning());
        QCOMPARE(inhibitor.calls, QStringList{QStringLiteral("acquire screen")});
    }
}

// item is played first; each "then" step is a button name clicked in the view, "end" to wait for
// the item to finish, "unload" to set an empty URL, or another file to load. held and screen are
// the final inhibitor flags and releases counts release calls.
void TstStayAwake::followsThePlayer_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("then");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<int>("releases");
    QTest::newRow("audio plays") << "sample.wav" << QStringList{} << true << false << 0;
    QTest::newRow("video plays") << "sample.mp4" << QStringList{} << true << true << 0;
    QTest::newRow("paused") << "sample.wav" << QStringList{"playPause"} << false << false << 1;
    QTest::newRow("resumed") << "sample.wav" << QStringList{"playPause", "playPause"} << true
                             << false << 1;
    QTest::newRow("stopped") << "sample.mp4" << QStringList{"stop"} << false << false << 1;
    QTest::newRow("played to its end") << "short.wav" << QStringList{"end"} << false << false << 1;
    QTest::newRow("unloaded") << "sample.mp3" << QStringList{"unload"} << false << false << 1;
    // Opening counts as playing: a slow drive does not let the computer sleep.
    QTest::newRow("failed") << "broken.mp3" << QStringList{} << false << false << 1;
    // A broken item loaded after a playing one ends with the hold dropped once and one failure
    // counted.
    QTest::newRow("next item fails")
        << "sample.wav" << QStringList{"broken.mp3"} << false << false << 1;
    // Switching from video to audio keeps the hold with no release between; only the screen part
    // is dropped.
    QTest::newRow("next item, held throughout")
        << "sample.mp4" << QStringList{"sample.wav"} << true << false << 0;
}

void TstStayAwake::followsThePlayer() {
    QFETCH(QString, item);
    QFETCH(QStringList, then);
    QFETCH(bool, held);
    QFETCH(bool, screen);
    QFETCH(int, releases);
    RecordingInhibitor inhibitor;
    PlayerRig rig(inhibitor);
    rig.player.setUrl(media::path(item));
    MEDIA_WAIT_OPENED(rig.player);
    // broken.mp3 is skipped here because its hold may already be gone by the time it is checked.
    if (item != QLatin1String("broken.mp3")) {
        QTRY_VERIFY(inhibitor.held);
        if (item.endsWith(QLatin1String(".mp4"))) QTRY_VERIFY(inhibitor.screen);
    }
    for (const QString& step : then) {
        // Steps are told apart by form: "end", "unload", anything with a dot as a file, otherwise
        // a button's object name.
        if (step == QLatin1String("end"))
            QTRY_COMPARE_WITH_TIMEOUT(rig.finished.endings(), std::uint64_t(1), 10000);
        else if (step == QLatin1String("unload"))
            rig.player.setUrl(QString());
        else if (step.contains(QLatin1Char('.')))
            rig.player.setUrl(media::path(step));
        else
            rig.click(step.toLatin1().constData());
    }
    // Retried, since the inhibitor follows the player through signals that may come after the last
    // step.
    QTRY_COMPARE(inhibitor.held, held);
    QTRY_COMPARE(inhibitor.screen, screen);
    // Releases are counted exactly, so an extra release during a switch between items fails the
    // row.
    QCOMPARE(inhibitor.calls.count(QStringLiteral("release")), releases);
    // The bool converts to 0 or 1: one failure if broken.mp3 was played first or later, none
    // otherwise.
    QCOMPARE(rig.finished.failures(), std::uint64_t(item == QLatin1String("broken.mp3") ||
                                                    then.contains(QStringLiteral("broken.mp3"))));
}

void TstStayAwake::noServicePlaybackGoesOn_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("audio") << "short.wav";
    QTest::newRow("video") << "sample.mp4";
}

void TstStayAwake::noServicePlaybackGoesOn() {
    QFETCH(QString, item);
    const QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // Both bus addresses point to a socket path inside an empty temporary directory, so nothing
    // answers on either bus; the guards restore the variables when the test ends.
    const QByteArray nowhere = "unix:path=" + QFile::encodeName(empty.filePath("bus"));
    const stub::EnvironmentGuard system("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
    const stub::EnvironmentGuard session("DBUS_SESSION_BUS_ADDRESS", nowhere);
    // Built after the addresses change, so the real inhibitor looks for its service where nothing
    // listens.
    const std::unique_ptr<platform::SleepInhibitor> inhibitor = platform::makeSleepInhibitor();
    PlayerRig rig(*inhibitor);

    rig.player.setUrl(media::path(item));
    // The item must still play to its end within 10 seconds without a failure, and the inhibitor
    // must report Off afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.endings(), std::uint64_t(1), 10000);
    QCOMPARE(rig.finished.failures(), std::uint64_t(0));
    QCOMPARE(inhibitor->status(), platform::SleepInhibitor::Status::Off);
}

// QTEST_MAIN gives the player view, its tool buttons and the option buttons the application they
// need.
QTEST_MAIN(TstStayAwake)
#include "tst_stay_awake.moc"

// The desktop's media controls (MPRIS) of the real window, end to end: real
// files played, seen from another connection on a private session bus (the
// test runs under dbus-run-session), which proves the window wires its
// player to the bus (tst_mpris tests the controls against a stand-in):
// the name and the identity, status and metadata following a played entry,
// the transport acting on the player as its own buttons do, seeks from the
// desktop and from the seek bar, each told with Seeked.
#include "browsing.h"
#include "core/version.h"
#include "mpris/desktop_side.h"
#include "mpris/mpris.h"
#include "player/wav.h"
#include "window_run.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

using namespace dorvella;
using desktop_side::DesktopSide;
using desktop_side::kProperties;
using dorvella::app::MainWindow;
using dorvella::mpris::kMprisPlayerInterface;
using dorvella::mpris::kMprisRootInterface;
using dorvella::mpris::kMprisService;
using window_run::clocked;
using window_run::fixture;

class TstMediaControlsE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void identity_data();
    void identity();
    void statusAndMetadataFollowThePlayedEntry();
    void playPausePausesAndResumes();
    void transportActsOnlyAsTheButtonsWould();
    void volumeBothWays();
    void seekFromTheDesktop_data();
    void seekFromTheDesktop();
    void seekBarSendsSeeked();
    void entryChangeTellsTitleAndLengthTogether();
    void openUriIsNotSupported();

private:
    bool announcedStatus(const QString& status) const;
    void addEntry(const QString& name);
    void playEntry(const QString& source, const QString& name);
    void playSilence(int seconds, const QString& name);
    double position() const {
        return double(desktop_.property(kMprisPlayerInterface, QStringLiteral("Position"))
                          .toLongLong()) /
               1e6;
    }
    // The player the window puts its entries into; the media controls see it.
    player::PlayerModel& model() const { return window_->player(); }
    // Its widgets, for the buttons and the seek bar the user works.
    player::PlayerWidget* wmp() const {
        return window_->control<player::PlayerWidget>(QStringLiteral("wmp"));
    }

    // The panel's view, with values as the bus sent them: the track id an
    // object path.
    DesktopSide desktop_{QStringLiteral("tst_media_controls_e2e client"),
                         DesktopSide::Values::AsSent};
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> window_;
    // The items the player told finished, by outcome.
    std::unique_ptr<media::Finishes> finished_;
    QString playerctl_;  // found before PATH leads nowhere; empty when not installed
};

void TstMediaControlsE2e::initTestCase() {
    QVERIFY2(desktop_.error().isEmpty(), qPrintable(desktop_.error()));
    playerctl_ = QStandardPaths::findExecutable(QStringLiteral("playerctl"));
    // Nothing here may reach a real power command.
    qputenv("PATH", "/nonexistent");
    media::warmUp();
}

void TstMediaControlsE2e::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(tmp_->filePath(QStringLiteral("music"))));
    desktop_.clear();
    // The folder list starts in the current folder: the files are added from there.
    QDir::setCurrent(tmp_->filePath(QStringLiteral("music")));
    window_ = std::make_unique<MainWindow>(FileSystem::real(), clocked());
    finished_ = std::make_unique<media::Finishes>(&model());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY_WITH_TIMEOUT(desktop_.bus().interface()->isServiceRegistered(kMprisService), 5000);
}

void TstMediaControlsE2e::cleanup() {
    finished_.reset();
    window_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!desktop_.bus().interface()->isServiceRegistered(kMprisService), 5000);
    QDir::setCurrent(QDir::tempPath());
    tmp_.reset();
}

bool TstMediaControlsE2e::announcedStatus(const QString& status) const {
    for (const QVariantMap& changed : desktop_.announced())
        if (changed.value(QStringLiteral("PlaybackStatus")) == status) return true;
    return false;
}

// Adds the file already in the music folder to the playlist with a click.
void TstMediaControlsE2e::addEntry(const QString& name) {
    const QString music = tmp_->filePath(QStringLiteral("music"));
    window_->timer1().setInterval(0);  // no tick moves on while the test looks
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(window_->reader(), file1, [file1, music] { file1->setPath(music); }));
    QVERIFY(window_run::clickEntry(file1, window_run::entryNamed(file1, name)));
}

// Adds the file to the playlist with a click, and starts it with a tick.
void TstMediaControlsE2e::playEntry(const QString& source, const QString& name) {
    QVERIFY(QFile::copy(fixture(source), tmp_->filePath(QStringLiteral("music/") + name)));
    addEntry(name);
    window_->Timer1_Timer();
    QTRY_VERIFY2_WITH_TIMEOUT(model().now().state == player::EngineState::Playing,
                              qPrintable(wmp()->statusText()), 10000);
}

// The same with a file of silence, long enough to seek in.
void TstMediaControlsE2e::playSilence(int seconds, const QString& name) {
    QVERIFY(media::writeSilence(tmp_->filePath(QStringLiteral("music/") + name), seconds));
    addEntry(name);
    window_->Timer1_Timer();
    QTRY_VERIFY2_WITH_TIMEOUT(model().now().state == player::EngineState::Playing,
                              qPrintable(wmp()->statusText()), 10000);
}

void TstMediaControlsE2e::identity_data() {
    desktop_side::identityRows(QString::fromUtf8(dorvella::kAppId));
}

void TstMediaControlsE2e::identity() {
    desktop_side::compareIdentity(desktop_);
}

void TstMediaControlsE2e::statusAndMetadataFollowThePlayedEntry() {
    QCOMPARE(
        desktop_.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
        mpris::kNoTrack);
    playEntry(QStringLiteral("sample.mp4"), QStringLiteral("clip #1.mp4"));
    const QString path = tmp_->filePath(QStringLiteral("music/clip #1.mp4"));

    QCOMPARE(desktop_.status(), QStringLiteral("Playing"));
    QTRY_VERIFY(announcedStatus(QStringLiteral("Playing")));
    const QVariantMap now = desktop_.metadata();
    QCOMPARE(now.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("clip #1.mp4"));
    QCOMPARE(now.value(QStringLiteral("xesam:url")).toString(),
             QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QVERIFY(now.value(QStringLiteral("xesam:url"))
                .toString()
                .endsWith(QLatin1String("clip%20%231.mp4")));
    QVERIFY(now.value(QStringLiteral("mpris:trackid"))
                .value<QDBusObjectPath>()
                .path()
                .startsWith(QLatin1String("/org/dorvella/entry/")));
    // The fixture is two seconds long.
    QVERIFY(qAbs(now.value(QStringLiteral("mpris:length")).toLongLong() - 2000000) <= 100000);
    QTRY_VERIFY(desktop_.property(kMprisPlayerInterface, QStringLiteral("Position")).toLongLong() >
                0);
    // The panel heard the new entry too.
    bool heard = false;
    for (const QVariantMap& changed : desktop_.announced())
        heard =
            heard || qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")))
                             .value(QStringLiteral("xesam:title")) == QStringLiteral("clip #1.mp4");
    QVERIFY(heard);

    // Played to its end: stopped, the entry still named.
    QTRY_VERIFY_WITH_TIMEOUT(finished_->endings() >= 1, 10000);
    QTRY_VERIFY(announcedStatus(QStringLiteral("Stopped")));
    QCOMPARE(desktop_.status(), QStringLiteral("Stopped"));
    QCOMPARE(desktop_.metadata().value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("clip #1.mp4"));
}

void TstMediaControlsE2e::playPausePausesAndResumes() {
    playEntry(QStringLiteral("sample.mp4"), QStringLiteral("clip.mp4"));
    auto* button = wmp()->findChild<QToolButton*>(QStringLiteral("playPause"));
    QVERIFY(button);

    QCOMPARE(desktop_.call(kMprisPlayerInterface, QStringLiteral("PlayPause")).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(model().now().state, player::EngineState::Paused);
    QCOMPARE(desktop_.status(), QStringLiteral("Paused"));
    QTRY_VERIFY(announcedStatus(QStringLiteral("Paused")));
    QCOMPARE(button->accessibleName(), QStringLiteral("Play"));  // the button offers to resume
    const qlonglong at =
        desktop_.property(kMprisPlayerInterface, QStringLiteral("Position")).toLongLong();

    desktop_.clear();
    QCOMPARE(desktop_.call(kMprisPlayerInterface, QStringLiteral("PlayPause")).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(model().now().state, player::EngineState::Playing);
    QCOMPARE(desktop_.status(), QStringLiteral("Playing"));
    QTRY_VERIFY(announcedStatus(QStringLiteral("Playing")));
    QCOMPARE(button->accessibleName(), QStringLiteral("Pause"));
    // Resumed where it was paused, not from the beginning.
    QTRY_VERIFY(desktop_.property(kMprisPlayerInterface, QStringLiteral("Position")).toLongLong() >
                at);
}

// Play while playing and Pause while paused change nothing, as the one
// play/pause button offers only the other; Stop acts as the stop button.
void TstMediaControlsE2e::transportActsOnlyAsTheButtonsWould() {
    // Nothing loaded: the buttons are disabled, and so is the transport.
    for (const char* method : {"Play", "PlayPause", "Stop"})
        QCOMPARE(desktop_.call(kMprisPlayerInterface, QLatin1String(method)).type(),
                 QDBusMessage::ReplyMessage);
    QCOMPARE(model().now().state, player::EngineState::Empty);

    playEntry(QStringLiteral("sample.mp4"), QStringLiteral("clip.mp4"));
    desktop_.call(kMprisPlayerInterface, QStringLiteral("Play"));
    QCOMPARE(model().now().state, player::EngineState::Playing);
    desktop_.call(kMprisPlayerInterface, QStringLiteral("Pause"));
    QTRY_COMPARE(model().now().state, player::EngineState::Paused);
    desktop_.call(kMprisPlayerInterface, QStringLiteral("Pause"));
    QCOMPARE(model().now().state, player::EngineState::Paused);
    desktop_.call(kMprisPlayerInterface, QStringLiteral("Play"));
    QTRY_COMPARE(model().now().state, player::EngineState::Playing);
    desktop_.call(kMprisPlayerInterface, QStringLiteral("Stop"));
    QTRY_COMPARE(model().now().state, player::EngineState::Stopped);
    QCOMPARE(desktop_.status(), QStringLiteral("Stopped"));
    // Next and Previous are offered by the protocol, and do nothing here.
    desktop_.call(kMprisPlayerInterface, QStringLiteral("Next"));
    QCOMPARE(model().now().state, player::EngineState::Stopped);
}

void TstMediaControlsE2e::volumeBothWays() {
    const QDBusMessage reply = desktop_.call(
        kProperties, QStringLiteral("Set"),
        {kMprisPlayerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.3))});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(model().now().volume, 30);
    model().setVolume(70);
    QTRY_COMPARE(desktop_.announced().last().value(QStringLiteral("Volume")).toDouble(), 0.7);
    QCOMPARE(desktop_.property(kMprisPlayerInterface, QStringLiteral("Volume")).toDouble(), 0.7);
}

// Each seek moves the playing item and is told with Seeked; a request the
// protocol says to ignore moves nothing and tells nothing.
void TstMediaControlsE2e::seekFromTheDesktop_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<qlonglong>("argument");  // microseconds
    QTest::addColumn<double>("expected");     // seconds; negative: not moved
    QTest::newRow("playerctl position 5") << "playerctl" << qlonglong(5000000) << 5.0;
    QTest::newRow("SetPosition 7 s") << "SetPosition" << qlonglong(7000000) << 7.0;
    QTest::newRow("SetPosition past the end") << "SetPosition" << qlonglong(60000000) << -1.0;
    QTest::newRow("SetPosition before the beginning") << "SetPosition" << qlonglong(-1) << -1.0;
    QTest::newRow("SetPosition of another entry")
        << "SetPosition other" << qlonglong(5000000) << -1.0;
    QTest::newRow("Seek 4 s on") << "Seek" << qlonglong(4000000) << 4.0;
    QTest::newRow("Seek back past the beginning") << "Seek" << qlonglong(-60000000) << 0.0;
}

void TstMediaControlsE2e::seekFromTheDesktop() {
    QFETCH(QString, how);
    QFETCH(qlonglong, argument);
    QFETCH(double, expected);
    playSilence(10, QStringLiteral("long.wav"));
    QTRY_COMPARE(desktop_.property(kMprisPlayerInterface, QStringLiteral("CanSeek")),
                 QVariant(true));
    const QString track =
        desktop_.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    QVERIFY(track.startsWith(QLatin1String("/org/dorvella/entry/")));
    // Begun a little way in, so that a seek back is seen as one.
    QTRY_VERIFY(position() >= 0.5);
    const double before = position();

    if (how == QLatin1String("playerctl")) {
        if (playerctl_.isEmpty()) QSKIP("playerctl is not installed (scripts/deps.sh --test)");
        QProcess tool;
        tool.start(playerctl_, {QStringLiteral("--player=dorvella"), QStringLiteral("position"),
                                QString::number(double(argument) / 1e6)});
        QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 10000);
        QCOMPARE(tool.exitCode(), 0);
    } else if (how == QLatin1String("Seek")) {
        QCOMPARE(desktop_.call(kMprisPlayerInterface, how, {argument}).type(),
                 QDBusMessage::ReplyMessage);
    } else {
        const QString to = how.endsWith(QLatin1String("other"))
                               ? QStringLiteral("/org/dorvella/entry/999")
                               : track;
        QCOMPARE(desktop_
                     .call(kMprisPlayerInterface, QStringLiteral("SetPosition"),
                           {QVariant::fromValue(QDBusObjectPath(to)), argument})
                     .type(),
                 QDBusMessage::ReplyMessage);
    }

    if (expected < 0) {
        // The reply came after the request was handled; no signal is on its way.
        QCOMPARE(model().now().state, player::EngineState::Playing);
        QVERIFY(desktop_.seeks().isEmpty());
        QVERIFY2(position() >= before, qPrintable(QString::number(position())));
        return;
    }
    // A relative seek goes from where the item was when it came.
    const double target =
        how == QLatin1String("Seek") && expected > 0 ? before + expected : expected;
    QTRY_COMPARE(desktop_.seeks().size(), 1);
    const double told = double(desktop_.seeks().first()) / 1e6;
    QVERIFY2(told >= target - 0.05 && told <= target + 0.5, qPrintable(QString::number(told)));
    // The item goes on from there.
    QVERIFY2(position() >= told - 0.05 && position() <= told + 1.0,
             qPrintable(QString::number(position())));
    QTRY_VERIFY(position() > told + 0.2);
}

// The user's own seek, with the seek bar's keys, is told as the desktop's are.
void TstMediaControlsE2e::seekBarSendsSeeked() {
    playSilence(10, QStringLiteral("long.wav"));
    auto* seek = wmp()->findChild<QSlider*>(QStringLiteral("seek"));
    QVERIFY(seek);
    QTRY_VERIFY(seek->isEnabled());
    seek->setFocus();
    // Five seconds on from where the bar stands, however long it took to get there.
    const double from = seek->value() / 1000.0;
    QTest::keyClick(seek, Qt::Key_PageUp);
    QTRY_COMPARE(desktop_.seeks().size(), 1);
    const double told = double(desktop_.seeks().first()) / 1e6;
    QVERIFY2(told >= from + 4.95 && told <= from + 6.0,
             qPrintable(QStringLiteral("%1 s told, from %2 s").arg(told).arg(from)));
    QVERIFY(position() >= told - 0.05);
    QTest::keyClick(seek, Qt::Key_Home);  // back to the beginning
    QTRY_COMPARE(desktop_.seeks().size(), 2);
    QVERIFY2(desktop_.seeks().last() < 500000,
             qPrintable(QString::number(desktop_.seeks().last())));
}

// The panel never shows the new entry's name with the length of the one
// before: the first announcement of the new entry carries both.
void TstMediaControlsE2e::entryChangeTellsTitleAndLengthTogether() {
    playEntry(QStringLiteral("sample.mp4"), QStringLiteral("first.mp4"));
    QVERIFY(media::writeSilence(tmp_->filePath(QStringLiteral("music/second.wav")), 10));
    addEntry(QStringLiteral("second.wav"));
    desktop_.clear();
    auto* list1 = window_->control<ListBox>(QStringLiteral("List1"));
    QVERIFY(
        window_run::clickEntry(list1, window_run::entryNamed(list1, QStringLiteral("second.wav"))));
    QTRY_VERIFY_WITH_TIMEOUT(
        desktop_.metadata().value(QStringLiteral("xesam:title")) == QStringLiteral("second.wav"),
        10000);

    QTRY_VERIFY(!desktop_.announced().isEmpty());
    QVariantMap first;
    for (const QVariantMap& changed : desktop_.announced()) {
        const QVariantMap told = qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")));
        if (told.value(QStringLiteral("xesam:title")) == QStringLiteral("second.wav")) {
            first = told;
            break;
        }
        // Nothing of the entry before is told anew meanwhile.
        QVERIFY2(!changed.contains(QStringLiteral("Metadata")),
                 qPrintable(told.value(QStringLiteral("xesam:title")).toString()));
    }
    QVERIFY(!first.isEmpty());
    QVERIFY2(qAbs(first.value(QStringLiteral("mpris:length")).toLongLong() - 10000000) <= 100000,
             qPrintable(first.value(QStringLiteral("mpris:length")).toString()));
    QVERIFY(
        first.value(QStringLiteral("xesam:url")).toString().endsWith(QLatin1String("second.wav")));
}

void TstMediaControlsE2e::openUriIsNotSupported() {
    const QDBusMessage reply = desktop_.call(
        kMprisPlayerInterface, QStringLiteral("OpenUri"),
        {QUrl::fromLocalFile(fixture(QStringLiteral("sample.mp3"))).toString(QUrl::FullyEncoded)});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    QCOMPARE(model().now().state, player::EngineState::Empty);
}

QTEST_MAIN(TstMediaControlsE2e)
#include "tst_media_controls_e2e.moc"

// The desktop's media controls (MPRIS) of the real window, seen from another
// connection on a private session bus (the test runs under dbus-run-session):
// the name and the identity, status and metadata following a played entry,
// and the transport acting on the player as its own buttons do.
#include "browsing.h"
#include "core/version.h"
#include "window_run.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

using namespace dorvella;
using dorvella::app::MainWindow;
using window_run::clocked;
using window_run::fixture;

namespace {

// The bus name the window registers: init waits for it to appear, and cleanup waits for it to
// vanish before the next test's window claims it again.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.dorvella");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Properties are read and written through this interface's Get and Set calls, and changes arrive
// as its PropertiesChanged signal.
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

// Each test gets a fresh folder and window from init, all talking to one client connection that
// initTestCase opens by name and client() looks up again on every call.
class TstMpris : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // What the bus announced, as a desktop's panel hears it.
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // Only Player changes are kept, in arrival order; changes on the root interface are
        // dropped, and volumeBothWays relies on the order by reading the last entry.
        if (interface == kPlayer) announced_ << changed;
    }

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

private:
    // Builds no new connection: the name refers to the one connectToBus opened in initTestCase,
    // which stays open after that local handle goes away.
    QDBusConnection client() const { return QDBusConnection(QStringLiteral("tst_mpris client")); }
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    // Gives an invalid QVariant when the service answers with an error, so a comparison against an
    // expected value fails instead of reading a missing argument.
    QVariant property(const QString& interface, const QString& name) const;
    QVariantMap metadata() const {
        return qdbus_cast<QVariantMap>(property(kPlayer, QStringLiteral("Metadata")));
    }
    QString status() const {
        return property(kPlayer, QStringLiteral("PlaybackStatus")).toString();
    }
    bool announcedStatus(const QString& status) const;
    void playEntry(const QString& source, const QString& name);
    // Looked up on each use, since init builds a new window for every test.
    playback::PlayerWidget* wmp() const {
        return window_->control<playback::PlayerWidget>(QStringLiteral("wmp"));
    }

    // Destroyed last in cleanup, after the current folder has been moved out of it.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> window_;
    // The items the player told finished, by outcome.
    std::unique_ptr<media::Finishes> finished_;
    QList<QVariantMap> announced_;
};

void TstMpris::initTestCase() {
    // A private bus keeps the name and the properties this test claims off the desktop's own
    // session.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "run under dbus-run-session: this test needs a private session bus");
    // Nothing here may reach a real power command.
    qputenv("PATH", "/nonexistent");
    // Named the same as client(), so every later call goes out on this connection, apart from the
    // window's own.
    const QDBusConnection bus = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("tst_mpris client"));
    QVERIFY(bus.isConnected());
    // An empty service name takes the signal from any sender on that path, which is how a panel
    // that does not track the unique name hears it.
    QVERIFY(client().connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"),
                             this, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    window_run::warmUpEngine();
}

void TstMpris::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(tmp_->filePath(QStringLiteral("music"))));
    // Cleared so that announcements from the previous test's window cannot satisfy announcedStatus
    // here.
    announced_.clear();
    // The folder list starts in the current folder: the files are added from there.
    QDir::setCurrent(tmp_->filePath(QStringLiteral("music")));
    // Constructed only after the current folder is set, because the folder list starts from it.
    window_ = std::make_unique<MainWindow>(FileSystem::real(), clocked());
    // Created before the window shows so that no ending is missed.
    finished_ = std::make_unique<media::Finishes>(wmp());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Registration may come after the window is exposed, so it is polled for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(client().interface()->isServiceRegistered(kService), 5000);
}

void TstMpris::cleanup() {
    // Released before the window, since it watches the player widget the window owns.
    finished_.reset();
    window_.reset();
    // Waiting for the name to go keeps init's next wait from succeeding on this window's stale
    // registration.
    QTRY_VERIFY_WITH_TIMEOUT(!client().interface()->isServiceRegistered(kService), 5000);
    // The current folder moves out of the temporary folder before that folder is removed.
    QDir::setCurrent(QDir::tempPath());
    tmp_.reset();
}

// Every call waits with the event loop running: the service answers from
// this very thread.
QDBusMessage TstMpris::call(const QString& interface, const QString& method,
                            const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    // If no answer comes within five seconds, the call returns an error message rather than
    // hanging.
    return client().call(message, QDBus::BlockWithGui, 5000);
}

QVariant TstMpris::property(const QString& interface, const QString& name) const {
    // Get takes the interface and the property name; the value comes back as one argument wrapped
    // in a QDBusVariant, unwrapped below.
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Looks through every change since the last clear, not just the latest, since other properties may
// be announced after the status.
bool TstMpris::announcedStatus(const QString& status) const {
    for (const QVariantMap& changed : announced_)
        if (changed.value(QStringLiteral("PlaybackStatus")) == status) return true;
    return false;
}

// Adds the file to the playlist with a click, and starts it with a tick.
void TstMpris::playEntry(const QString& source, const QString& name) {
    const QString music = tmp_->filePath(QStringLiteral("music"));
    // The name may differ from the fixture's, so that spaces and '#' reach the metadata.
    QVERIFY(QFile::copy(fixture(source), music + QLatin1Char('/') + name));
    window_->timer1().setInterval(0);  // no tick moves on while the test looks
    auto* file1 = window_->control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(window_->reader(), file1, [file1, music] { file1->setPath(music); }));
    QVERIFY(window_run::clickEntry(file1, window_run::entryNamed(file1, name)));
    // One direct tick starts the clicked entry while the timer is held.
    window_->Timer1_Timer();
    // On failure the widget's status text explains why the engine did not reach Playing.
    QTRY_VERIFY2_WITH_TIMEOUT(wmp()->state() == playback::EngineState::Playing,
                              qPrintable(wmp()->statusText()), 10000);
}

// The expected values carry D-Bus types: Position is a qlonglong of microseconds, Volume a double
// between 0 and 1, so a QVariant of another type would not compare equal.
void TstMpris::identity_data() {
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Identity") << kRoot << "Identity" << QVariant(QStringLiteral("Dorvella"));
    QTest::newRow("DesktopEntry") << kRoot << "DesktopEntry"
                                  << QVariant(QString::fromUtf8(dorvella::kAppId));
    QTest::newRow("CanRaise") << kRoot << "CanRaise" << QVariant(true);
    QTest::newRow("CanQuit") << kRoot << "CanQuit" << QVariant(false);
    QTest::newRow("HasTrackList") << kRoot << "HasTrackList" << QVariant(false);
    QTest::newRow("CanGoNext") << kPlayer << "CanGoNext" << QVariant(false);
    QTest::newRow("CanGoPrevious") << kPlayer << "CanGoPrevious" << QVariant(false);
    QTest::newRow("CanSeek") << kPlayer << "CanSeek" << QVariant(false);
    QTest::newRow("CanControl") << kPlayer << "CanControl" << QVariant(true);
    // With an empty playlist nothing can be played, although CanControl stays true.
    QTest::newRow("nothing loaded: CanPlay") << kPlayer << "CanPlay" << QVariant(false);
    QTest::newRow("nothing loaded: status")
        << kPlayer << "PlaybackStatus" << QVariant(QStringLiteral("Stopped"));
    QTest::newRow("Volume") << kPlayer << "Volume" << QVariant(0.5);
    QTest::newRow("Position") << kPlayer << "Position" << QVariant(qlonglong(0));
}

void TstMpris::identity() {
    QFETCH(QString, interface);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QCOMPARE(property(interface, name), expected);
}

void TstMpris::statusAndMetadataFollowThePlayedEntry() {
    // With nothing played, the track id is the protocol's NoTrack path.
    QCOMPARE(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    playEntry(QStringLiteral("sample.mp4"), QStringLiteral("clip #1.mp4"));
    const QString path = tmp_->filePath(QStringLiteral("music/clip #1.mp4"));

    QCOMPARE(status(), QStringLiteral("Playing"));
    QTRY_VERIFY(announcedStatus(QStringLiteral("Playing")));
    const QVariantMap now = metadata();
    QCOMPARE(now.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("clip #1.mp4"));
    // FullyEncoded turns the space into %20 and '#' into %23, so "clip #1.mp4" ends the URL as
    // "clip%20%231.mp4", as the next check spells out.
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
    // A position above zero shows the clock is running, not just the status.
    QTRY_VERIFY(property(kPlayer, QStringLiteral("Position")).toLongLong() > 0);
    // The panel heard the new entry too.
    bool heard = false;
    // Most announcements carry no Metadata; those give an empty map, so only the one naming the
    // entry sets heard.
    for (const QVariantMap& changed : announced_)
        heard =
            heard || qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")))
                             .value(QStringLiteral("xesam:title")) == QStringLiteral("clip #1.mp4");
    QVERIFY(heard);

    // Played to its end: stopped, the entry still named.
    QTRY_VERIFY_WITH_TIMEOUT(finished_->endings() >= 1, 10000);
    // The Stopped status must be announced as well as readable afterwards.
    QTRY_VERIFY(announcedStatus(QStringLiteral("Stopped")));
    QCOMPARE(status(), QStringLiteral("Stopped"));
    QCOMPARE(metadata().value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("clip #1.mp4"));
}

void TstMpris::playPausePausesAndResumes() {
    playEntry(QStringLiteral("sample.mp4"), QStringLiteral("clip.mp4"));
    // The widget's own play/pause button, whose accessible name shows what it offers next.
    auto* button = wmp()->findChild<QToolButton*>(QStringLiteral("playPause"));
    QVERIFY(button);

    QCOMPARE(call(kPlayer, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(wmp()->state(), playback::EngineState::Paused);
    QCOMPARE(status(), QStringLiteral("Paused"));
    QTRY_VERIFY(announcedStatus(QStringLiteral("Paused")));
    QCOMPARE(button->accessibleName(), QStringLiteral("Play"));  // the button offers to resume
    // Kept to prove that resuming does not restart from zero.
    const qlonglong at = property(kPlayer, QStringLiteral("Position")).toLongLong();

    // Cleared so that the Playing status must come from the resume, not the first play.
    announced_.clear();
    QCOMPARE(call(kPlayer, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(wmp()->state(), playback::EngineState::Playing);
    QCOMPARE(status(), QStringLiteral("Playing"));
    QTRY_VERIFY(announcedStatus(QStringLiteral("Playing")));
    QCOMPARE(button->accessibleName(), QStringLiteral("Pause"));
    // Resumed where it was paused, not from the beginning.
    QTRY_VERIFY(property(kPlayer, QStringLiteral("Position")).toLongLong() > at);
}

// Play while playing and Pause while paused change nothing, as the one
// play/pause button offers only the other; Stop acts as the stop button.
void TstMpris::transportActsOnlyAsTheButtonsWould() {
    // Nothing loaded: the buttons are disabled, and so is the transport.
    for (const char* method : {"Play", "PlayPause", "Stop"})
        QCOMPARE(call(kPlayer, QLatin1String(method)).type(), QDBusMessage::ReplyMessage);
    // Each call was answered, yet the engine stayed Empty.
    QCOMPARE(wmp()->state(), playback::EngineState::Empty);

    playEntry(QStringLiteral("sample.mp4"), QStringLiteral("clip.mp4"));
    call(kPlayer, QStringLiteral("Play"));
    // Checked at once, without retrying: Play while playing leaves the state as it was.
    QCOMPARE(wmp()->state(), playback::EngineState::Playing);
    call(kPlayer, QStringLiteral("Pause"));
    QTRY_COMPARE(wmp()->state(), playback::EngineState::Paused);
    call(kPlayer, QStringLiteral("Pause"));
    // A second Pause leaves it paused.
    QCOMPARE(wmp()->state(), playback::EngineState::Paused);
    call(kPlayer, QStringLiteral("Play"));
    QTRY_COMPARE(wmp()->state(), playback::EngineState::Playing);
    call(kPlayer, QStringLiteral("Stop"));
    QTRY_COMPARE(wmp()->state(), playback::EngineState::Stopped);
    QCOMPARE(status(), QStringLiteral("Stopped"));
    // Next and Previous are offered by the protocol, and do nothing here.
    call(kPlayer, QStringLiteral("Next"));
    // Next sets nothing going: the engine stays Stopped.
    QCOMPARE(wmp()->state(), playback::EngineState::Stopped);
}

void TstMpris::volumeBothWays() {
    // Set takes the value wrapped in a QDBusVariant so it travels as a D-Bus variant.
    const QDBusMessage reply =
        call(kProperties, QStringLiteral("Set"),
             {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.3))});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The widget counts volume from 0 to 100: 0.3 over the bus becomes 30.
    QCOMPARE(wmp()->volume(), 30);
    wmp()->setVolume(70);
    // The other way, 70 on the widget is announced as 0.7, and must be the latest change heard.
    QTRY_COMPARE(announced_.last().value(QStringLiteral("Volume")).toDouble(), 0.7);
    QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.7);
}

QTEST_MAIN(TstMpris)
#include "tst_mpris.moc"

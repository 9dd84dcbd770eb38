// The desktop's media controls (MPRIS) against a stand-in player, seen from a
// second connection on a private session bus as a desktop's panel sees them
// (the test runs under dbus-run-session): the name and the identity, the
// properties following the player and told only when they change, a new
// entry told once open, the transport's calls reaching the player, the
// volume both ways, Seeked, and what is refused. No window and no media:
// tst_media_controls_e2e proves the window wires its player to them.
#include "mpris/desktop_side.h"
#include "mpris/mpris.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace dorvella;
using desktop_side::DesktopSide;
using desktop_side::kProperties;
using mpris::kMprisPlayerInterface;
using mpris::kMprisRootInterface;
using mpris::kMprisService;
using player::EngineState;
using player::PlayerState;

Q_DECLARE_METATYPE(dorvella::player::PlayerState)

namespace {

const QString kDesktopEntry = QStringLiteral("dorvella-test");

// The player as the media controls see it: what it is now is whatever the
// test sets; each command is recorded as received, and acts only when now()
// offers it, as the program's model does. What it does is told the way the
// model's owner tells the controls: changed() and seeked().
class StandInPlayer : public player::Transport {
public:
    PlayerState state;
    double at = 0.0;  // the position, seconds
    QStringList calls;
    std::function<void()> changed = [] {};
    std::function<void(double)> seeked = [](double) {};

    // What the player is now, told to its owner.
    void put(const PlayerState& now) {
        state = now;
        changed();
    }

    PlayerState now() const override { return state; }
    double position() const override { return at; }
    void playPause() override {
        calls << QStringLiteral("playPause");
        toggle();
    }
    void play() override {
        calls << QStringLiteral("play");
        if (state.state != EngineState::Playing) toggle();
    }
    void pause() override {
        calls << QStringLiteral("pause");
        if (state.state == EngineState::Playing) toggle();
    }
    void stop() override {
        calls << QStringLiteral("stop");
        if (!state.canStop()) return;
        state.state = EngineState::Stopped;
        changed();
    }
    void seek(double seconds) override {
        calls << QStringLiteral("seek %1").arg(seconds);
        if (!state.canSeek()) return;
        at = std::clamp(seconds, 0.0, state.length());
        seeked(at);
    }
    void setVolume(int percent) override {
        calls << QStringLiteral("setVolume %1").arg(percent);
        state.volume = std::clamp(percent, 0, 100);
        changed();
    }

private:
    void toggle() {
        if (!state.canPlayPause()) return;
        state.state =
            state.state == EngineState::Playing ? EngineState::Paused : EngineState::Playing;
        changed();
    }
};

const QString kTrackA = QStringLiteral("/org/dorvella/entry/1");
const QString kTrackB = QStringLiteral("/org/dorvella/entry/2");
const QString kUrlA = QStringLiteral("file:///music/a%20%231.mp3");
const QString kUrlB = QStringLiteral("file:///music/b.ogg");

// The first entry, ten seconds long, playing two seconds in.
PlayerState playing() {
    PlayerState now;
    now.state = EngineState::Playing;
    now.duration = 10.0;
    now.path = QStringLiteral("/music/a #1.mp3");
    now.name = QStringLiteral("a #1.mp3");
    now.item = 1;
    return now;
}

PlayerState with(PlayerState now, const std::function<void(PlayerState&)>& change) {
    change(now);
    return now;
}

PlayerState in(EngineState state) {
    return with(playing(), [state](PlayerState& s) { s.state = state; });
}

// The second entry put, as the player tells it once opened.
PlayerState second(EngineState state, std::optional<double> duration, const QString& path,
                   const QString& name) {
    PlayerState now;
    now.state = state;
    now.duration = duration;
    now.path = path;
    now.name = name;
    now.item = 2;
    return now;
}

// Metadata as the test writes it: the track id as its path; length -1: not told.
QVariantMap metadata(const QString& track, const QString& title, const QString& url,
                     qlonglong length) {
    QVariantMap map{{QStringLiteral("mpris:trackid"), track}};
    if (!title.isEmpty()) map.insert(QStringLiteral("xesam:title"), title);
    if (!url.isEmpty()) map.insert(QStringLiteral("xesam:url"), url);
    if (length >= 0) map.insert(QStringLiteral("mpris:length"), length);
    return map;
}

QVariantMap metadataA() {
    return metadata(kTrackA, QStringLiteral("a #1.mp3"), kUrlA, 10000000);
}

}  // namespace

class TstMpris : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void identity_data();
    void identity();
    void raiseBringsTheWindow();
    void secondInstanceTakesItsOwnName();
    void propertiesFollowThePlayer_data();
    void propertiesFollowThePlayer();
    void newEntryToldOnceOpen_data();
    void newEntryToldOnceOpen();
    void transportReachesThePlayer_data();
    void transportReachesThePlayer();
    void seekFromTheDesktop_data();
    void seekFromTheDesktop();
    void seekedOnThePlayersSeek_data();
    void seekedOnThePlayersSeek();
    void positionIsReadWhenAsked_data();
    void positionIsReadWhenAsked();
    void volumeFromTheDesktop_data();
    void volumeFromTheDesktop();
    void openUriIsNotSupported();

private:
    // The controls on the stand-in as it is now; back once they have a name.
    void start(const PlayerState& now, const QString& name = kMprisService);
    QVariant player(const QString& name) const {
        return desktop_.property(kMprisPlayerInterface, name);
    }
    // The last value announced for `name`; invalid when none was.
    QVariant lastAnnounced(const QString& name) const;
    // The names on the bus of any Dorvella.
    QStringList ourNames() const;

    // The panel's view: what it reads, and what it heard, as plain values.
    DesktopSide desktop_{QStringLiteral("tst_mpris client"), DesktopSide::Values::Plain};
    StandInPlayer player_;
    std::unique_ptr<mpris::MediaControls> controls_;
    int raises_ = 0;
};

void TstMpris::initTestCase() {
    QVERIFY2(desktop_.error().isEmpty(), qPrintable(desktop_.error()));
}

void TstMpris::init() {
    player_.state = PlayerState{};
    player_.at = 0.0;
    player_.calls.clear();
    player_.changed = [] {};
    player_.seeked = [](double) {};
    raises_ = 0;
    desktop_.clear();
}

void TstMpris::cleanup() {
    controls_.reset();
    player_.changed = [] {};
    player_.seeked = [](double) {};
    desktop_.bus().interface()->unregisterService(kMprisService);  // taken by a test of its own
    QTRY_VERIFY_WITH_TIMEOUT(ourNames().isEmpty(), 5000);
}

void TstMpris::start(const PlayerState& now, const QString& name) {
    player_.state = now;
    controls_ = std::make_unique<mpris::MediaControls>(
        player_, [this] { ++raises_; }, kDesktopEntry);
    // Told as the program's window tells them of its model.
    player_.changed = [this] { controls_->playerChanged(); };
    player_.seeked = [this](double seconds) { controls_->playerSeeked(seconds); };
    desktop_.setService(name);
    QTRY_VERIFY_WITH_TIMEOUT(desktop_.bus().interface()->isServiceRegistered(name), 5000);
}

QVariant TstMpris::lastAnnounced(const QString& name) const {
    const QList<QVariantMap>& announced = desktop_.announced();
    for (auto it = announced.rbegin(); it != announced.rend(); ++it)
        if (it->contains(name)) return it->value(name);
    return {};
}

QStringList TstMpris::ourNames() const {
    QStringList names = desktop_.bus().interface()->registeredServiceNames().value();
    names.removeIf([](const QString& name) { return !name.startsWith(kMprisService); });
    return names;
}

void TstMpris::identity_data() {
    desktop_side::identityRows(kDesktopEntry);
    QTest::newRow("Rate") << kMprisPlayerInterface << "Rate" << QVariant(1.0);
    QTest::newRow("nothing loaded: Metadata")
        << kMprisPlayerInterface << "Metadata" << QVariant(metadata(mpris::kNoTrack, {}, {}, -1));
}

void TstMpris::identity() {
    start(PlayerState{});
    desktop_side::compareIdentity(desktop_);
}

// Raise brings the window to the front; Quit is there, and does nothing.
void TstMpris::raiseBringsTheWindow() {
    start(playing());
    QCOMPARE(desktop_.call(kMprisRootInterface, QStringLiteral("Raise")).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(raises_, 1);
    QCOMPARE(desktop_.call(kMprisRootInterface, QStringLiteral("Quit")).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(raises_, 1);
    QCOMPARE(player_.calls, QStringList());
}

// A second Dorvella, while the first holds the name, takes the per-instance
// name and answers there.
void TstMpris::secondInstanceTakesItsOwnName() {
    QCOMPARE(desktop_.bus()
                 .interface()
                 ->registerService(kMprisService, QDBusConnectionInterface::DontQueueService)
                 .value(),
             QDBusConnectionInterface::ServiceRegistered);
    start(playing(),
          kMprisService + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()));
    QCOMPARE(desktop_.property(kMprisRootInterface, QStringLiteral("Identity")),
             QVariant(QStringLiteral("Dorvella")));
    QCOMPARE(player(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Playing")));
}

// From the first entry playing, the player changes: the desktop is told what
// differs, and only that; asked afterwards, it answers the same.
void TstMpris::propertiesFollowThePlayer_data() {
    QTest::addColumn<PlayerState>("now");
    QTest::addColumn<QVariantMap>("told");  // empty: nothing is told
    const QString status = QStringLiteral("PlaybackStatus");
    const QString canPlay = QStringLiteral("CanPlay");
    const QString canPause = QStringLiteral("CanPause");
    const QString canSeek = QStringLiteral("CanSeek");
    QTest::newRow("paused") << in(EngineState::Paused)
                            << QVariantMap{{status, QStringLiteral("Paused")}};
    QTest::newRow("stopped") << in(EngineState::Stopped)
                             << QVariantMap{{status, QStringLiteral("Stopped")}, {canSeek, false}};
    QTest::newRow("played to its end")
        << in(EngineState::Ended)
        << QVariantMap{{status, QStringLiteral("Stopped")}, {canSeek, false}};
    QTest::newRow("volume changed in the window")
        << with(playing(), [](PlayerState& s) { s.volume = 70; })
        << QVariantMap{{QStringLiteral("Volume"), 0.7}};
    QTest::newRow("unloaded: no track")
        << PlayerState{}
        << QVariantMap{{status, QStringLiteral("Stopped")},
                       {QStringLiteral("Metadata"), metadata(mpris::kNoTrack, {}, {}, -1)},
                       {canPlay, false},
                       {canPause, false},
                       {canSeek, false}};
    QTest::newRow("video shows: nothing to tell")
        << with(playing(), [](PlayerState& s) { s.hasVideo = true; }) << QVariantMap{};
    QTest::newRow("told again unchanged: nothing to tell") << playing() << QVariantMap{};
}

void TstMpris::propertiesFollowThePlayer() {
    QFETCH(PlayerState, now);
    QFETCH(QVariantMap, told);
    start(playing());
    QCOMPARE(player(QStringLiteral("Metadata")), QVariant(metadataA()));

    player_.put(now);
    if (told.isEmpty()) {
        // The reply to a call comes after anything the change announced.
        QCOMPARE(player(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Playing")));
        QCOMPARE(desktop_.announced(), QList<QVariantMap>());
        return;
    }
    QTRY_COMPARE(desktop_.announced().size(), 1);
    QCOMPARE(desktop_.announced().first(), told);
    for (auto it = told.begin(); it != told.end(); ++it) QCOMPARE(player(it.key()), it.value());
    QCOMPARE(desktop_.announced().size(), 1);
}

// A new entry is told once the player has opened it (or failed to): its name
// and its length together, never the new name with the length before. While
// it opens, asked or told, the desktop sees the entry before.
void TstMpris::newEntryToldOnceOpen_data() {
    QTest::addColumn<PlayerState>("opened");
    QTest::addColumn<QVariantMap>("told");
    QTest::newRow("next plays") << second(EngineState::Playing, 20.0,
                                          QStringLiteral("/music/b.ogg"), QStringLiteral("b.ogg"))
                                << metadata(kTrackB, QStringLiteral("b.ogg"), kUrlB, 20000000);
    QTest::newRow("next fails") << second(EngineState::Failed, 0.0, QStringLiteral("/music/b.ogg"),
                                          QStringLiteral("b.ogg"))
                                << metadata(kTrackB, QStringLiteral("b.ogg"), kUrlB, -1);
    // The same file from a new entry is a new track to the desktop.
    QTest::newRow("same file again")
        << second(EngineState::Playing, 10.0, QStringLiteral("/music/a #1.mp3"),
                  QStringLiteral("a #1.mp3"))
        << metadata(kTrackB, QStringLiteral("a #1.mp3"), kUrlA, 10000000);
}

void TstMpris::newEntryToldOnceOpen() {
    QFETCH(PlayerState, opened);
    QFETCH(QVariantMap, told);
    start(playing());

    player_.put(second(EngineState::Opening, std::nullopt, opened.path, opened.name));
    // Nothing may be asked of an item that opens; the entry told stays.
    QTRY_COMPARE(desktop_.announced().size(), 1);
    QCOMPARE(desktop_.announced().first(), (QVariantMap{{QStringLiteral("CanPlay"), false},
                                                        {QStringLiteral("CanPause"), false},
                                                        {QStringLiteral("CanSeek"), false}}));
    QCOMPARE(player(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Playing")));
    QCOMPARE(player(QStringLiteral("Metadata")), QVariant(metadataA()));

    player_.put(opened);
    QTRY_COMPARE(desktop_.announced().size(), 2);
    QCOMPARE(desktop_.announced().last().value(QStringLiteral("Metadata")), QVariant(told));
    QCOMPARE(player(QStringLiteral("Metadata")), QVariant(told));
}

// Each call reaches the player; the player acts only when it offers that
// action, and the desktop hears the status that follows.
void TstMpris::transportReachesThePlayer_data() {
    QTest::addColumn<PlayerState>("from");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("status");  // after
    const PlayerState paused = in(EngineState::Paused);
    QTest::newRow("PlayPause while playing")
        << playing() << "PlayPause" << QStringList{"playPause"} << "Paused";
    QTest::newRow("PlayPause while paused")
        << paused << "PlayPause" << QStringList{"playPause"} << "Playing";
    QTest::newRow("Pause while playing")
        << playing() << "Pause" << QStringList{"pause"} << "Paused";
    QTest::newRow("Pause while paused") << paused << "Pause" << QStringList{"pause"} << "Paused";
    QTest::newRow("Play while paused") << paused << "Play" << QStringList{"play"} << "Playing";
    QTest::newRow("Play while playing") << playing() << "Play" << QStringList{"play"} << "Playing";
    QTest::newRow("Play once ended")
        << in(EngineState::Ended) << "Play" << QStringList{"play"} << "Playing";
    QTest::newRow("Stop while playing") << playing() << "Stop" << QStringList{"stop"} << "Stopped";
    QTest::newRow("Stop while paused") << paused << "Stop" << QStringList{"stop"} << "Stopped";
    QTest::newRow("PlayPause with nothing loaded")
        << PlayerState{} << "PlayPause" << QStringList{"playPause"} << "Stopped";
    QTest::newRow("Play with nothing loaded")
        << PlayerState{} << "Play" << QStringList{"play"} << "Stopped";
    // The playlist moves on only when the playing entry has ended or failed.
    QTest::newRow("Next") << playing() << "Next" << QStringList{} << "Playing";
    QTest::newRow("Previous") << playing() << "Previous" << QStringList{} << "Playing";
}

void TstMpris::transportReachesThePlayer() {
    QFETCH(PlayerState, from);
    QFETCH(QString, method);
    QFETCH(QStringList, calls);
    QFETCH(QString, status);
    start(from);
    const QVariant before = player(QStringLiteral("PlaybackStatus"));

    QCOMPARE(desktop_.call(kMprisPlayerInterface, method).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(player_.calls, calls);
    QCOMPARE(player(QStringLiteral("PlaybackStatus")), QVariant(status));
    if (before == QVariant(status))
        QVERIFY(!lastAnnounced(QStringLiteral("PlaybackStatus")).isValid());
    else
        QTRY_COMPARE(lastAnnounced(QStringLiteral("PlaybackStatus")), QVariant(status));
}

// A relative Seek from where the item is, never before its beginning; a
// SetPosition only for the entry playing and within its length. The player
// tells where it went, and the desktop hears it with Seeked.
void TstMpris::seekFromTheDesktop_data() {
    QTest::addColumn<PlayerState>("from");    // two seconds in
    QTest::addColumn<QString>("track");       // empty: Seek, else SetPosition of it
    QTest::addColumn<qlonglong>("argument");  // microseconds
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<qlonglong>("seeked");  // microseconds; -1: none
    const auto seek = [](const char* name, const PlayerState& from, qlonglong argument,
                         const char* call, qlonglong seeked) {
        QTest::newRow(name) << from << QString() << argument
                            << QStringList{QString::fromLatin1(call)} << seeked;
    };
    seek("Seek 4 s on", playing(), 4000000, "seek 6", 6000000);
    seek("Seek 1.5 s back", playing(), -1500000, "seek 0.5", 500000);
    seek("Seek back past the beginning", playing(), -60000000, "seek 0", 0);
    // The player keeps within the item's length.
    seek("Seek on past the end", playing(), 60000000, "seek 62", 10000000);
    seek("Seek while paused", in(EngineState::Paused), 1000000, "seek 3", 3000000);
    seek("Seek while stopped", in(EngineState::Stopped), 1000000, "seek 3", -1);
    const auto setPosition = [](const char* name, const QString& track, qlonglong argument,
                                const QStringList& calls, qlonglong seeked) {
        QTest::newRow(name) << playing() << track << argument << calls << seeked;
    };
    setPosition("SetPosition 7 s", kTrackA, 7000000, {"seek 7"}, 7000000);
    setPosition("SetPosition at the end", kTrackA, 10000000, {"seek 10"}, 10000000);
    setPosition("SetPosition past the end", kTrackA, 10000001, {}, -1);
    setPosition("SetPosition before the beginning", kTrackA, -1, {}, -1);
    setPosition("SetPosition of another entry", QStringLiteral("/org/dorvella/entry/999"), 5000000,
                {}, -1);
    setPosition("SetPosition of no track", mpris::kNoTrack, 5000000, {}, -1);
}

void TstMpris::seekFromTheDesktop() {
    QFETCH(PlayerState, from);
    QFETCH(QString, track);
    QFETCH(qlonglong, argument);
    QFETCH(QStringList, calls);
    QFETCH(qlonglong, seeked);
    player_.at = 2.0;
    start(from);

    const QDBusMessage reply =
        track.isEmpty() ? desktop_.call(kMprisPlayerInterface, QStringLiteral("Seek"), {argument})
                        : desktop_.call(kMprisPlayerInterface, QStringLiteral("SetPosition"),
                                        {QVariant::fromValue(QDBusObjectPath(track)), argument});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(player_.calls, calls);
    if (seeked < 0) {
        QCOMPARE(desktop_.seeks(), QList<qlonglong>());
        QCOMPARE(player(QStringLiteral("Position")), QVariant(qlonglong(2000000)));
        return;
    }
    QTRY_COMPARE(desktop_.seeks(), QList<qlonglong>{seeked});
    QCOMPARE(player(QStringLiteral("Position")), QVariant(seeked));
}

// The player's own seeks (its seek bar) are told as the desktop's are.
void TstMpris::seekedOnThePlayersSeek_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qlonglong>("told");
    QTest::newRow("the beginning") << 0.0 << qlonglong(0);
    QTest::newRow("3.25 s") << 3.25 << qlonglong(3250000);
    QTest::newRow("rounded, not cut") << 2.0000006 << qlonglong(2000001);
}

void TstMpris::seekedOnThePlayersSeek() {
    QFETCH(double, seconds);
    QFETCH(qlonglong, told);
    start(playing());
    controls_->playerSeeked(seconds);
    QTRY_COMPARE(desktop_.seeks(), QList<qlonglong>{told});
    QCOMPARE(desktop_.announced(), QList<QVariantMap>());
}

// The position moves on all the time: read when asked, never announced.
void TstMpris::positionIsReadWhenAsked_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qlonglong>("told");
    QTest::newRow("the beginning") << 0.0 << qlonglong(0);
    QTest::newRow("2.5 s") << 2.5 << qlonglong(2500000);
    QTest::newRow("rounded, not cut") << 2.0000006 << qlonglong(2000001);
}

void TstMpris::positionIsReadWhenAsked() {
    QFETCH(double, seconds);
    QFETCH(qlonglong, told);
    start(playing());
    player_.at = seconds;
    QCOMPARE(player(QStringLiteral("Position")), QVariant(told));
    QCOMPARE(desktop_.announced(), QList<QVariantMap>());
    QCOMPARE(desktop_.seeks(), QList<qlonglong>());
}

// The desktop's volume goes to the player in percent, within 0..100; the
// player tells its new volume, and the desktop hears it back.
void TstMpris::volumeFromTheDesktop_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<double>("after");
    QTest::newRow("0.3") << 0.3 << QStringList{"setVolume 30"} << 0.3;
    QTest::newRow("rounded to a percent") << 0.456 << QStringList{"setVolume 46"} << 0.46;
    QTest::newRow("silent") << 0.0 << QStringList{"setVolume 0"} << 0.0;
    QTest::newRow("above full") << 1.5 << QStringList{"setVolume 100"} << 1.0;
    QTest::newRow("below silent") << -0.5 << QStringList{"setVolume 0"} << 0.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringList{}
                                  << 0.5;
}

void TstMpris::volumeFromTheDesktop() {
    QFETCH(double, volume);
    QFETCH(QStringList, calls);
    QFETCH(double, after);
    start(playing());
    const QDBusMessage reply = desktop_.call(kProperties, QStringLiteral("Set"),
                                             {kMprisPlayerInterface, QStringLiteral("Volume"),
                                              QVariant::fromValue(QDBusVariant(volume))});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(player_.calls, calls);
    QCOMPARE(player(QStringLiteral("Volume")), QVariant(after));
    if (after == 0.5)
        QCOMPARE(desktop_.announced(), QList<QVariantMap>());
    else
        QTRY_COMPARE(desktop_.announced(),
                     (QList<QVariantMap>{{{QStringLiteral("Volume"), after}}}));
}

// The playlist is built in the window only.
void TstMpris::openUriIsNotSupported() {
    start(PlayerState{});
    const QDBusMessage reply = desktop_.call(kMprisPlayerInterface, QStringLiteral("OpenUri"),
                                             {QStringLiteral("file:///music/c.mp3")});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    QCOMPARE(player_.calls, QStringList());
    QCOMPARE(desktop_.announced(), QList<QVariantMap>());
}

QTEST_MAIN(TstMpris)
#include "tst_mpris.moc"

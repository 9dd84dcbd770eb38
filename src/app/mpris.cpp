/*
 * Puts the player on the session bus through two adaptors that take their answers from
 * MediaControls and pass transport calls on to the player through dispatch. The constructor
 * creates the adaptors, ties the player's transport and volume signals to announceChanges, and
 * opens the bus link. Only once the link opens does connected register the object, record the
 * starting properties and ask for the well-known name. announceChanges keeps in announced_ what
 * the bus was last told and sends PropertiesChanged with only the properties that differ. The
 * destructor takes the object off the bus and releases the name without waiting for an answer.
 */
#include "mpris.h"

#include "core/dispatch.h"
#include "playback/wmp/player_widget.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace dorvella::app {

namespace {

// Seconds to the microseconds MPRIS uses for times: 2.5 s becomes 2500000.
constexpr qlonglong kMicroseconds = 1000000;
// The track id the metadata carries while no entry is loaded.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// org.mpris.MediaPlayer2: who the player is.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supported)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supported)
public:
    // The adaptor is a child of the controls, so it goes with them and c_ refers to a live object
    // for as long as the adaptor exists.
    explicit RootAdaptor(MediaControls* controls) : QDBusAbstractAdaptor(controls), c_(*controls) {}
    // The window is closed by the user only: it may be about to shut down.
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Dorvella"); }
    QString desktopEntry() const { return c_.desktopEntry(); }
    // Nothing is opened from outside: the playlist is built in the window.
    QStringList supported() const { return {}; }

public Q_SLOTS:
    // Out of a minimized or maximized state first, then above the other windows, then given the
    // focus.
    void Raise() {
        QWidget& window = c_.window();
        window.showNormal();
        window.raise();
        window.activateWindow();
    }
    // Does nothing, as CanQuit answers false.
    void Quit() {}

private:
    MediaControls& c_;
};

// org.mpris.MediaPlayer2.Player: what plays, and the transport.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ canPlayPause)
    Q_PROPERTY(bool CanPause READ canPlayPause)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit PlayerAdaptor(MediaControls* controls)
        : QDBusAbstractAdaptor(controls), c_(*controls) {}
    QString playbackStatus() const { return c_.playbackStatus(); }
    // Also serves MinimumRate and MaximumRate, so the desktop offers no change of speed.
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return c_.metadata(); }
    double volume() const { return c_.volume(); }
    void setVolume(double volume) {
        // std::clamp lets NaN through, so it is turned away here; the volume is left as it was.
        if (std::isnan(volume)) return;
        // The bus's 0..1 to the player's percent, clamped and rounded: 0.456 gives 46, 1.7 gives
        // 100, -0.2 gives 0.
        const int percent = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100));
        dispatch(&c_.player(), [this, percent] { c_.player().setVolume(percent); });
    }
    qlonglong position() const { return c_.position(); }
    // The playlist moves on only when the playing entry has ended or failed.
    bool no() const { return false; }
    bool yes() const { return true; }
    // CanPlay and CanPause both follow the player's canPlayPause.
    bool canPlayPause() const { return c_.player().canPlayPause(); }

public Q_SLOTS:
    // Into the player through the error frame, as the buttons go.
    void Play() {
        dispatch(&c_.player(), [this] { c_.player().play(); });
    }
    void Pause() {
        dispatch(&c_.player(), [this] { c_.player().pause(); });
    }
    void PlayPause() {
        dispatch(&c_.player(), [this] { c_.player().playPause(); });
    }
    void Stop() {
        dispatch(&c_.player(), [this] { c_.player().stop(); });
    }
    // Next, Previous, Seek, SetPosition and OpenUri accept the call and do nothing, matching
    // CanGoNext, CanGoPrevious and CanSeek false and the empty scheme and type lists.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MediaControls& c_;
};

}  // namespace

MediaControls::MediaControls(playback::PlayerWidget& player, QWidget& window,
                             const QString& desktopEntry, QObject* parent)
    : QObject(parent), player_(player), window_(window), desktopEntry_(desktopEntry) {
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    // Every change of transport or volume is offered to the bus; before registration
    // announceChanges returns at once.
    connect(&player_, &playback::PlayerWidget::transportChanged, this,
            &MediaControls::announceChanges);
    connect(&player_, &playback::PlayerWidget::volumeChanged, this,
            &MediaControls::announceChanges);
    // Only a bus that is there (an address in the environment, or systemd's
    // per-user bus), never one started for us.
    connect(&link_, &platform::BusLink::opened, this, &MediaControls::connected);
    // Opening is asynchronous: connected runs only if and when the link reports it opened.
    link_.open();
}

void MediaControls::connected() {
    QDBusConnection* bus = link_.connection();
    // Without a connection, or when registration fails, registered_ stays false, so
    // announceChanges and the destructor leave the bus alone.
    if (!bus || !bus->registerObject(kMprisPath, this, QDBusConnection::ExportAdaptors)) return;
    registered_ = true;
    announceChanges();  // remember the start, before anyone listens
    // lastTry is false so that one refusal still leads to a second request under a per-instance
    // name.
    requestName(kMprisService, false);
}

MediaControls::~MediaControls() {
    QDBusConnection* bus = link_.connection();
    // Nothing was put on the bus, so there is nothing to take off.
    if (!bus || !registered_) return;
    bus->unregisterObject(kMprisPath);
    // name_ is empty while no request has been answered as ours, so no release is sent.
    if (name_.isEmpty()) return;
    QDBusMessage release = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
    release << name_;
    bus->send(release);  // not waited for
}

// Asked without waiting for the answer. A second Dorvella takes the
// per-instance name the protocol provides.
void MediaControls::requestName(const QString& name, bool lastTry) {
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    // The flag asks not to be queued for the name; of the replies, only primary owner and already
    // owner mean the name is ours.
    constexpr uint kDoNotQueue = 4;
    constexpr uint kPrimaryOwner = 1;
    constexpr uint kAlreadyOwner = 4;
    request << name << kDoNotQueue;
    QDBusConnection* bus = link_.connection();
    // The message is built first but only sent when the link has a connection.
    if (!bus) return;
    // The watcher is a child of the controls, so an answer that never comes does not outlive them.
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name, lastTry](QDBusPendingCallWatcher* call) {
                // deleteLater, because the watcher is still in the middle of emitting finished.
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                // An error reply, or any other reply code such as the name already being taken,
                // counts as refused.
                const bool owned = !reply.isError() && (reply.value() == kPrimaryOwner ||
                                                        reply.value() == kAlreadyOwner);
                // A first refusal retries once with the process id appended: pid 4321 asks for
                // org.mpris.MediaPlayer2.dorvella.instance4321. With lastTry true a second refusal
                // ends the attempts, leaving name_ empty.
                if (owned)
                    name_ = name;
                else if (!lastTry)
                    requestName(
                        kMprisService +
                            QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()),
                        true);
            });
}

void MediaControls::setEntry(const QString& name, const QString& path) {
    // The name is dropped along with an empty path, so the metadata never shows a title without a
    // file.
    entryName_ = path.isEmpty() ? QString() : name;
    entryPath_ = path;
    // Each loaded entry gets a new number, so loading the same file again still gives a new track
    // id: track_ 3 becomes /org/dorvella/entry/3.
    if (!path.isEmpty()) ++track_;
    announceChanges();
}

QString MediaControls::playbackStatus() const {
    // Opening counts as Playing, so the desktop shows playback while the file opens; any state not
    // listed, Empty and Failed among them, reports Stopped.
    switch (player_.state()) {
        case playback::EngineState::Opening:
        case playback::EngineState::Playing:
            return QStringLiteral("Playing");
        case playback::EngineState::Paused:
            return QStringLiteral("Paused");
        default:
            return QStringLiteral("Stopped");
    }
}

QVariantMap MediaControls::metadata() const {
    QVariantMap map;
    // With nothing loaded, the track id is the only key.
    if (entryPath_.isEmpty()) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        return map;
    }
    map.insert(
        QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/dorvella/entry/%1").arg(track_))));
    map.insert(QStringLiteral("xesam:title"), entryName_);
    // The path as a percent-encoded file URL.
    map.insert(QStringLiteral("xesam:url"),
               QUrl::fromLocalFile(entryPath_).toString(QUrl::FullyEncoded));
    const playback::EngineState state = player_.state();
    // The duration is only asked for in states that have a loaded file. A RuntimeError from it is
    // swallowed, so the metadata still carries id, title and URL, just without a length.
    if (state != playback::EngineState::Empty && state != playback::EngineState::Failed &&
        state != playback::EngineState::Opening) {
        try {
            const double seconds = player_.duration();
            // A zero or negative duration leaves mpris:length out; 183.25 s becomes 183250000.
            if (seconds > 0.0)
                map.insert(QStringLiteral("mpris:length"),
                           static_cast<qlonglong>(std::llround(seconds * kMicroseconds)));
        } catch (const RuntimeError&) {
        }
    }
    return map;
}

double MediaControls::volume() const {
    // The player's percent to the bus's 0..1: 73 gives 0.73.
    return player_.volume() / 100.0;
}

qlonglong MediaControls::position() const {
    // Read fresh at every request, seconds rounded to microseconds.
    return static_cast<qlonglong>(std::llround(player_.currentPosition() * kMicroseconds));
}

// PropertiesChanged for whatever differs from what the bus was last told.
// Position is read when asked, as the protocol wants.
void MediaControls::announceChanges() {
    QDBusConnection* bus = link_.connection();
    // Before registration nothing is recorded either, so the first call after registering sees an
    // empty announced_.
    if (!bus || !registered_) return;
    const QVariantMap now{
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanPlay"), player_.canPlayPause()},
        {QStringLiteral("CanPause"), player_.canPlayPause()},
    };
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    const bool first = announced_.isEmpty();
    announced_ = now;
    // The first call only records the starting state: there is no earlier state for a change to be
    // measured against.
    if (changed.isEmpty() || first) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The arguments of PropertiesChanged: interface, changed values, and an empty list of
    // invalidated properties.
    signal << kMprisPlayerInterface << changed << QStringList();
    bus->send(signal);
}

}  // namespace dorvella::app

#include "mpris.moc"

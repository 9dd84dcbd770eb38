#include "mpris.h"

#include "core/error_frame.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>
#include <cmath>

namespace dorvella::mpris {

namespace {

constexpr double kMicroseconds = 1e6;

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
    void Raise() { c_.raiseWindow(); }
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
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit PlayerAdaptor(MediaControls* controls)
        : QDBusAbstractAdaptor(controls), c_(*controls) {}
    QString playbackStatus() const { return read(QStringLiteral("PlaybackStatus")).toString(); }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return read(QStringLiteral("Metadata")).toMap(); }
    double volume() const { return read(QStringLiteral("Volume")).toDouble(); }
    void setVolume(double volume) {
        if (std::isnan(volume)) return;
        const int percent = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100));
        inErrorFrame(&c_, [this, percent] { c_.player().setVolume(percent); });
    }
    qlonglong position() const { return c_.position(); }
    // The playlist moves on only when the playing entry has ended or failed.
    bool no() const { return false; }
    bool yes() const { return true; }
    bool canPlay() const { return read(QStringLiteral("CanPlay")).toBool(); }
    bool canPause() const { return read(QStringLiteral("CanPause")).toBool(); }
    bool canSeek() const { return read(QStringLiteral("CanSeek")).toBool(); }

public Q_SLOTS:
    // Into the player through the error frame, as the buttons go.
    void Play() {
        inErrorFrame(&c_, [this] { c_.player().play(); });
    }
    void Pause() {
        inErrorFrame(&c_, [this] { c_.player().pause(); });
    }
    void PlayPause() {
        inErrorFrame(&c_, [this] { c_.player().playPause(); });
    }
    void Stop() {
        inErrorFrame(&c_, [this] { c_.player().stop(); });
    }
    void Next() {}
    void Previous() {}
    // Relative, in microseconds; before the beginning is the beginning.
    void Seek(qlonglong offset) {
        inErrorFrame(&c_, [this, offset] {
            const double to = c_.player().position() + double(offset) / kMicroseconds;
            c_.player().seek(std::max(to, 0.0));
        });
    }
    // Only for the entry playing now, and only within its length.
    void SetPosition(const QDBusObjectPath& track, qlonglong at) {
        if (track.path() != c_.trackId() || at < 0) return;
        inErrorFrame(&c_, [this, at] {
            const double to = double(at) / kMicroseconds;
            if (to <= c_.player().now().length()) c_.player().seek(to);
        });
    }
    // The playlist is built in the window only.
    void OpenUri(const QString&, const QDBusMessage& call) {
        c_.refuse(call, QStringLiteral("Dorvella plays the playlist built in its window"));
    }

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    QVariant read(const QString& name) const { return c_.properties().value(name); }

    MediaControls& c_;
};

}  // namespace

MediaControls::MediaControls(player::Transport& player, std::function<void()> raise,
                             const QString& desktopEntry, QObject* parent)
    : QObject(parent), player_(player), raise_(std::move(raise)), desktopEntry_(desktopEntry) {
    new RootAdaptor(this);
    auto* adaptor = new PlayerAdaptor(this);
    // Sent by the adaptor that declares it, as every signal of its interface.
    seeked_ = [adaptor](qlonglong at) { Q_EMIT adaptor->Seeked(at); };
    // Only a bus that is there (an address in the environment, or systemd's
    // per-user bus), never one started for us.
    connect(&link_, &platform::BusLink::opened, this, &MediaControls::connected);
    link_.open();
}

void MediaControls::connected() {
    QDBusConnection* bus = link_.connection();
    if (!bus || !bus->registerObject(kMprisPath, this, QDBusConnection::ExportAdaptors)) return;
    registered_ = true;
    playerChanged();  // remember the start, before anyone listens
    requestName(kMprisService, false);
}

MediaControls::~MediaControls() {
    QDBusConnection* bus = link_.connection();
    if (!bus || !registered_) return;
    bus->unregisterObject(kMprisPath);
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
    constexpr uint kDoNotQueue = 4;
    constexpr uint kPrimaryOwner = 1;
    constexpr uint kAlreadyOwner = 4;
    request << name << kDoNotQueue;
    QDBusConnection* bus = link_.connection();
    if (!bus) return;
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name, lastTry](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                const bool owned = !reply.isError() && (reply.value() == kPrimaryOwner ||
                                                        reply.value() == kAlreadyOwner);
                if (owned)
                    name_ = name;
                else if (!lastTry)
                    requestName(
                        kMprisService +
                            QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()),
                        true);
            });
}

QVariantMap MediaControls::properties() const {
    const player::PlayerState now = player_.now();
    QVariantMap map = playerProperties(now, entry_);
    // While an item opens, what was last told of the entry stands, its length
    // included: asked or told, the desktop sees the same.
    if (now.state == player::EngineState::Opening &&
        announced_.contains(QStringLiteral("Metadata")))
        map.insert(QStringLiteral("Metadata"), announced_.value(QStringLiteral("Metadata")));
    return map;
}

qlonglong MediaControls::position() const {
    return static_cast<qlonglong>(std::llround(player_.position() * kMicroseconds));
}

void MediaControls::refuse(const QDBusMessage& call, const QString& why) {
    QDBusConnection* bus = link_.connection();
    if (!bus) return;
    call.setDelayedReply(true);
    bus->send(call.createErrorReply(QDBusError::NotSupported, why));
}

void MediaControls::playerSeeked(double seconds) {
    if (!registered_) return;
    seeked_(static_cast<qlonglong>(std::llround(seconds * kMicroseconds)));
}

// PropertiesChanged for whatever differs from what the bus was last told.
// Position is read when asked, as the protocol wants.
void MediaControls::playerChanged() {
    // A new entry is told once it is open (or failed): its name and its
    // length together, never the name with the entry before's length.
    const player::PlayerState player = player_.now();
    if (player.state != player::EngineState::Opening)
        entry_ = {player.name, player.path, player.item};
    QDBusConnection* bus = link_.connection();
    if (!bus || !registered_) return;
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    const bool first = announced_.isEmpty();
    announced_ = now;
    if (changed.isEmpty() || first) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kMprisPlayerInterface << changed << QStringList();
    bus->send(signal);
}

}  // namespace dorvella::mpris

#include "mpris.moc"

// The desktop's media controls: Dorvella on the session bus as an MPRIS
// player (org.mpris.MediaPlayer2.dorvella), so that media keys, the panel's
// player and the lock screen see what plays and can play, pause and stop it
// as the player's own buttons do. Without a session bus nothing happens. The
// bus is connected to off the user-interface thread: the controls come when
// the bus answers, or never, silently.
#pragma once

#include "mpris_properties.h"
#include "platform/bus.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QDBusMessage;
class QWidget;

namespace dorvella::player {
class PlayerWidget;
}

namespace dorvella::app {

inline const QString kMprisService = QStringLiteral("org.mpris.MediaPlayer2.dorvella");
inline const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kMprisPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

class MediaControls : public QObject {
    Q_OBJECT
public:
    // `window` is raised when the desktop asks; `desktopEntry` names the
    // installed desktop entry (without ".desktop").
    MediaControls(player::PlayerWidget& player, QWidget& window, const QString& desktopEntry,
                  QObject* parent = nullptr);
    ~MediaControls() override;

    // The entry just put into the player: its name in the playlist and its
    // path; an empty path when nothing is loaded. The desktop is told about it
    // once the player has opened it (or failed to), its length with its name.
    void setEntry(const QString& name, const QString& path);

    // What the two interfaces answer.
    player::PlayerWidget& player() { return player_; }
    QWidget& window() { return window_; }
    QString desktopEntry() const { return desktopEntry_; }
    QVariantMap properties() const;
    qlonglong position() const;
    // Answers a call with the D-Bus error NotSupported.
    void refuse(const QDBusMessage& call, const QString& why);
    // The entry the desktop knows as playing.
    QString trackId() const { return app::trackId(entry_); }

private:
    void connected();
    void requestName(const QString& name, bool lastTry);
    void announceChanges();
    void announceSeek(double seconds);

    player::PlayerWidget& player_;
    QWidget& window_;
    QString desktopEntry_;
    platform::BusLink link_{platform::BusKind::Session};
    bool registered_ = false;  // the objects are on the bus
    QString name_;             // the bus name once ours
    MprisEntry entry_;
    // The entry put while the player opens it, not told yet.
    std::optional<MprisEntry> coming_;
    // What the bus was last told, to announce only what changed.
    QVariantMap announced_;
};

}  // namespace dorvella::app

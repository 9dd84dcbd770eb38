// The desktop's media controls: Dorvella on the session bus as an MPRIS
// player (org.mpris.MediaPlayer2.dorvella), so that media keys, the panel's
// player and the lock screen see what plays and can play, pause and stop it
// as the player's own buttons do. Without a session bus nothing happens. The
// bus is connected to off the user-interface thread: the controls come when
// the bus answers, or never, silently.
#pragma once

#include "mpris_properties.h"
#include "platform/bus.h"
#include "player/transport.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QDBusMessage;

namespace dorvella::mpris {

inline const QString kMprisService = QStringLiteral("org.mpris.MediaPlayer2.dorvella");
inline const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kMprisRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString kMprisPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

class MediaControls : public QObject {
    Q_OBJECT
public:
    // `raise` brings the window to the front when the desktop asks;
    // `desktopEntry` names the installed desktop entry (without ".desktop").
    MediaControls(player::Transport& player, std::function<void()> raise,
                  const QString& desktopEntry, QObject* parent = nullptr);
    ~MediaControls() override;

    // The player changed: the desktop is told what differs. A new entry is
    // told once the player has opened it (or failed to), its length with its
    // name.
    void playerChanged();
    // The player's item was moved to `seconds`.
    void playerSeeked(double seconds);

    // What the two interfaces answer.
    player::Transport& player() { return player_; }
    void raiseWindow() { raise_(); }
    QString desktopEntry() const { return desktopEntry_; }
    QVariantMap properties() const;
    qlonglong position() const;
    // Answers a call with the D-Bus error NotSupported.
    void refuse(const QDBusMessage& call, const QString& why);
    // The entry the desktop knows as playing.
    QString trackId() const { return mpris::trackId(entry_); }

private:
    void connected();
    void requestName(const QString& name, bool lastTry);

    player::Transport& player_;
    std::function<void()> raise_;
    QString desktopEntry_;
    platform::BusLink link_{platform::BusKind::Session};
    bool registered_ = false;  // the objects are on the bus
    QString name_;             // the bus name once ours
    // Tells the desktop that the item was moved, in microseconds.
    std::function<void(qlonglong)> seeked_;
    // The entry the desktop knows of: the player's, once it is no longer opening.
    MprisEntry entry_;
    // What the bus was last told, to announce only what changed.
    QVariantMap announced_;
};

}  // namespace dorvella::mpris

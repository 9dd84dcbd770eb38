// The desktop's media controls: Dorvella on the session bus as an MPRIS
// player (org.mpris.MediaPlayer2.dorvella), so that media keys, the panel's
// player and the lock screen see what plays and can play, pause and stop it
// as the player's own buttons do. Without a session bus nothing happens. The
// bus is connected to off the user-interface thread: the controls come when
// the bus answers, or never, silently.
#pragma once

#include "platform/bus.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class QWidget;

namespace dorvella::playback {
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
    MediaControls(playback::PlayerWidget& player, QWidget& window, const QString& desktopEntry,
                  QObject* parent = nullptr);
    ~MediaControls() override;

    // The entry just put into the player: its name in the playlist and its
    // path; an empty path when nothing is loaded.
    void setEntry(const QString& name, const QString& path);

    // What the two interfaces answer.
    playback::PlayerWidget& player() { return player_; }
    QWidget& window() { return window_; }
    QString desktopEntry() const { return desktopEntry_; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    qlonglong position() const;

private:
    void connected();
    void requestName(const QString& name, bool lastTry);
    void announceChanges();

    playback::PlayerWidget& player_;
    QWidget& window_;
    QString desktopEntry_;
    platform::BusLink link_{platform::BusKind::Session};
    bool registered_ = false;  // the objects are on the bus
    QString name_;             // the bus name once ours
    QString entryName_, entryPath_;
    qulonglong track_ = 0;
    // What the bus was last told, to announce only what changed.
    QVariantMap announced_;
};

}  // namespace dorvella::app

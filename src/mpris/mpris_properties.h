// What the desktop's media controls tell about the player, worked out from the
// player's state alone: no bus here, so that the mapping is tested as a table.
#pragma once

#include "player/player_state.h"

#include <QString>
#include <QVariantMap>

namespace dorvella::mpris {

inline const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// The entry put into the player: its name in the playlist, its path (empty
// when nothing is loaded) and its number among the entries put so far.
struct MprisEntry {
    QString name;
    QString path;
    qulonglong track = 0;
};

// The object path that names `entry` to the desktop.
QString trackId(const MprisEntry& entry);
// "Playing" (opening counts), "Paused" or "Stopped".
QString playbackStatus(const player::PlayerState& now);
// trackid, title and file URL of the entry; its length in microseconds once known.
QVariantMap metadata(const player::PlayerState& now, const MprisEntry& entry);
// The player interface's properties that change with the player and are told
// when they do: PlaybackStatus, Metadata, Volume, CanPlay, CanPause and CanSeek.
// The position is read when asked, never told.
QVariantMap playerProperties(const player::PlayerState& now, const MprisEntry& entry);

}  // namespace dorvella::mpris

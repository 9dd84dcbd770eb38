/*
 * Works out the values the MPRIS player interface reports from the player's state and the entry
 * alone. playerProperties gathers them all, and both metadata and trackId turn on whether the
 * entry has a path.
 */
#include "mpris_properties.h"

#include <QDBusObjectPath>
#include <QUrl>

#include <cmath>

namespace dorvella::mpris {

namespace {
constexpr double kMicroseconds = 1e6;
}

QString trackId(const MprisEntry& entry) {
    // An empty path means nothing is loaded, so the protocol's NoTrack path is used.
    if (entry.path.isEmpty()) return kNoTrack;
    // For example, track 3 gives "/org/dorvella/entry/3".
    return QStringLiteral("/org/dorvella/entry/%1").arg(entry.track);
}

QString playbackStatus(const player::PlayerState& now) {
    if (now.playingOrOpening()) return QStringLiteral("Playing");
    if (now.state == player::EngineState::Paused) return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QVariantMap metadata(const player::PlayerState& now, const MprisEntry& entry) {
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(trackId(entry))));
    if (entry.path.isEmpty()) return map;
    map.insert(QStringLiteral("xesam:title"), entry.name);
    map.insert(QStringLiteral("xesam:url"),
               QUrl::fromLocalFile(entry.path).toString(QUrl::FullyEncoded));
    // The length is left out until it is known and positive; 2.5 s becomes 2500000 µs, rounded to
    // the nearest.
    if (now.hasItem() && now.length() > 0.0)
        map.insert(QStringLiteral("mpris:length"),
                   static_cast<qlonglong>(std::llround(now.length() * kMicroseconds)));
    return map;
}

QVariantMap playerProperties(const player::PlayerState& now, const MprisEntry& entry) {
    // Volume goes from the player's 0–100 to 0.0–1.0, so 75 gives 0.75. CanPlay and CanPause both
    // come from canPlayPause.
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus(now)},
        {QStringLiteral("Metadata"), metadata(now, entry)},
        {QStringLiteral("Volume"), now.volume / 100.0},
        {QStringLiteral("CanPlay"), now.canPlayPause()},
        {QStringLiteral("CanPause"), now.canPlayPause()},
        {QStringLiteral("CanSeek"), now.canSeek()},
    };
}

}  // namespace dorvella::mpris

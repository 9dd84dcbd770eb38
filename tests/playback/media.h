// Fixtures for the playback tests: the media files made by
// tests/data/media/make_fixtures.sh, and an engine whose audio needs no device.
#pragma once

#include "playback/player.h"
#include "playback/wmp/engine.h"

#include <QDir>
#include <QString>
#include <QTest>

namespace media {

inline QString path(const QString& name) {
    return QDir(qEnvironmentVariable("DORVELLA_TEST_DATA"))
        .filePath(QStringLiteral("media/") + name);
}

// Audio is thrown away at the pace of the clock, so items play in real time
// without a sound card.
inline dorvella::playback::EngineOptions clocked() {
    dorvella::playback::EngineOptions options;
    options.audio = dorvella::playback::AudioOutput::Clocked;
    return options;
}

// Whether the item just put is still opening: putting a path returns at once.
inline bool opening(const dorvella::playback::Engine& engine) {
    return engine.state() == dorvella::playback::EngineState::Opening;
}
inline bool opening(const dorvella::playback::Player& player) {
    return player.isOpening();
}

// Waits until the item just put has opened or failed.
#define MEDIA_WAIT_OPENED(player) QTRY_VERIFY_WITH_TIMEOUT(!media::opening(player), 20000)

// The first open of each kind in a process loads its plug-ins (up to seconds
// under the sanitizers); do that before any row that expects an item to be
// open when the path has been put.
inline void warmUp() {
    dorvella::playback::Engine engine(clocked());
    for (const char* file : {"sample.mp4", "sample.mp3", "sample.avi", "sample.m4a", "sample.mid",
                             "sample.wav", "sample.au"}) {
        engine.open(path(QLatin1String(file)));
        QTRY_VERIFY_WITH_TIMEOUT(engine.state() != dorvella::playback::EngineState::Opening, 20000);
    }
}

}  // namespace media

// Fixtures for the playback tests: the media files made by
// tests/data/media/make_fixtures.sh, and an engine whose audio needs no device.
#pragma once

#include "playback/engine.h"

#include <QDir>
#include <QString>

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

}  // namespace media

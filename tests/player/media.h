// Fixtures for the playback tests: the media files made by
// tests/data/media/make_fixtures.sh, and an engine whose audio needs no device.
#pragma once

#include "player/engine.h"
#include "player/player_model.h"
#include "playthrough/player_face.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <cstdint>
#include <functional>

namespace media {

inline QString path(const QString& name) {
    return QDir(qEnvironmentVariable("DORVELLA_TEST_DATA"))
        .filePath(QStringLiteral("media/") + name);
}

// Audio is thrown away at the pace of the clock, so items play in real time
// without a sound card.
inline dorvella::player::EngineOptions clocked() {
    dorvella::player::EngineOptions options;
    options.audio = dorvella::player::AudioOutput::Clocked;
    return options;
}

// Whether the item just put is still opening: putting a path returns at once.
inline bool opening(const dorvella::player::Engine& engine) {
    return engine.state() == dorvella::player::EngineState::Opening;
}
inline bool opening(const dorvella::playthrough::PlayerFace& player) {
    return player.isOpening();
}

// Counts the items a player or an engine tells finished, by outcome, from
// the moment this is made.
class Finishes {
public:
    template <typename Source>
    explicit Finishes(const Source* source) : spy_(source, &Source::itemFinished) {}

    std::uint64_t failures() const { return count(dorvella::player::ItemOutcome::Failed); }
    std::uint64_t endings() const { return count(dorvella::player::ItemOutcome::Ended); }

private:
    std::uint64_t count(dorvella::player::ItemOutcome outcome) const {
        std::uint64_t n = 0;
        for (const QList<QVariant>& arguments : spy_)
            if (arguments.at(0).value<dorvella::player::ItemOutcome>() == outcome) ++n;
        return n;
    }

    QSignalSpy spy_;
};

// The entries put into a player, in order, as its model tells them: the path
// of each new entry. `atPut` runs at that moment, when nothing of the new
// entry has been shown yet and all that the one before brought has.
class Puts {
public:
    using AtPut = std::function<void(const QString& path)>;
    explicit Puts(const dorvella::player::PlayerModel* model, AtPut atPut = {})
        : entry_(model->now().item), atPut_(std::move(atPut)) {
        QObject::connect(model, &dorvella::player::PlayerModel::changed, &context_,
                         [this](const dorvella::player::PlayerState& now) {
                             if (now.item == entry_) return;
                             entry_ = now.item;
                             if (atPut_) atPut_(now.path);
                             paths_ << now.path;
                         });
    }

    const QStringList& paths() const { return paths_; }
    // The file names alone.
    QStringList names() const {
        QStringList out;
        for (const QString& path : paths_) out << QFileInfo(path).fileName();
        return out;
    }
    qsizetype size() const { return paths_.size(); }
    bool isEmpty() const { return paths_.isEmpty(); }

private:
    QObject context_;
    std::uint64_t entry_;
    AtPut atPut_;
    QStringList paths_;
};

// Waits until the item just put has opened or failed.
#define MEDIA_WAIT_OPENED(player) QTRY_VERIFY_WITH_TIMEOUT(!media::opening(player), 20000)

// The first open of each kind in a process loads its plug-ins (up to seconds
// under the sanitizers); do that before any row that expects an item to be
// open when the path has been put.
inline void warmUp() {
    dorvella::player::Engine engine(clocked());
    for (const char* file : {"sample.mp4", "sample.mp3", "sample.avi", "sample.m4a", "sample.mid",
                             "sample.wav", "sample.au"}) {
        engine.open(path(QLatin1String(file)));
        QTRY_VERIFY_WITH_TIMEOUT(engine.state() != dorvella::player::EngineState::Opening, 20000);
    }
}

}  // namespace media

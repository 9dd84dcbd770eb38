// What an engine tells, as lines of text in the order told: "Opening",
// "duration 2", "Playing (no sound output)", "Failed (its drive stopped
// answering)", "video" (a frame shows), "frame" (a new one), "no video",
// "finished Ended". An engine test then compares lists of lines.
#pragma once

#include "player/engine.h"

#include <QMetaEnum>
#include <QObject>
#include <QStringList>

#include <cmath>
#include <functional>
#include <optional>

namespace media {

// An engine state's or outcome's name, as Qt's meta-object system knows it.
template <typename Enum>
QString nameOf(Enum value) {
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value)));
}

// The state with its reason, as the events tell them.
inline QString stateLine(dorvella::player::EngineState state, const QString& reason) {
    return reason.isEmpty() ? nameOf(state) : QStringLiteral("%1 (%2)").arg(nameOf(state), reason);
}

// The parts of each value an engine tells that differ from the one before:
// its length, then its state with the reason (also for a new item in the
// same state), then whether a frame shows, each to its own listener.
class EngineChanges : public QObject {
public:
    using Length = std::function<void(std::optional<double> seconds)>;
    using State = std::function<void(dorvella::player::EngineState state, const QString& reason)>;
    using Video = std::function<void(bool shows)>;

    EngineChanges(dorvella::player::Engine* engine, Length length, State state, Video video = {})
        : before_(engine->status()),
          length_(std::move(length)),
          state_(std::move(state)),
          video_(std::move(video)) {
        connect(engine, &dorvella::player::Engine::changed, this,
                [this](const dorvella::player::EngineStatus& now) {
                    const dorvella::player::EngineStatus before = std::exchange(before_, now);
                    if (now.duration != before.duration) length_(now.duration);
                    if (now.state != before.state || now.reason != before.reason ||
                        now.item != before.item)
                        state_(now.state, now.reason);
                    if (now.hasVideo != before.hasVideo && video_) video_(now.hasVideo);
                });
    }

private:
    dorvella::player::EngineStatus before_;
    Length length_;
    State state_;
    Video video_;
};

inline QString lengthLine(std::optional<double> seconds) {
    return seconds ? QStringLiteral("duration %1").arg(std::round(*seconds))
                   : QStringLiteral("duration unknown");
}

class EngineEvents : public QObject {
public:
    explicit EngineEvents(dorvella::player::Engine* engine)
        : changes_(
              engine, [this](std::optional<double> seconds) { lines << lengthLine(seconds); },
              [this](dorvella::player::EngineState state, const QString& reason) {
                  lines << stateLine(state, reason);
              },
              [this](bool shows) { lines << (shows ? "video" : "no video"); }) {
        connect(engine, &dorvella::player::Engine::frameChanged, this,
                [this] { lines << QStringLiteral("frame"); });
        connect(engine, &dorvella::player::Engine::itemFinished, this,
                [this](dorvella::player::ItemOutcome outcome) {
                    lines << QStringLiteral("finished ") + nameOf(outcome);
                });
    }

    QStringList lines;

private:
    EngineChanges changes_;
};

}  // namespace media

// What an engine tells, as lines of text in the order told: "Opening",
// "duration 2", "Playing (no sound output)", "Failed (its drive stopped
// answering)", "finished Ended". An engine test then compares lists of lines.
#pragma once

#include "player/engine.h"

#include <QMetaEnum>
#include <QObject>
#include <QStringList>

#include <cmath>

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

class EngineEvents : public QObject {
public:
    explicit EngineEvents(dorvella::player::Engine* engine) {
        using namespace dorvella::player;
        connect(engine, &Engine::stateChanged, this,
                [this](EngineState state, const QString& reason) {
                    lines << stateLine(state, reason);
                });
        connect(engine, &Engine::durationChanged, this, [this](std::optional<double> seconds) {
            lines << (seconds ? QStringLiteral("duration %1").arg(std::round(*seconds))
                              : QStringLiteral("duration unknown"));
        });
        connect(engine, &Engine::itemFinished, this, [this](ItemOutcome outcome) {
            lines << QStringLiteral("finished ") + nameOf(outcome);
        });
    }

    QStringList lines;
};

}  // namespace media

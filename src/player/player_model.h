// The player without its widgets: it owns the engine, which keeps the state,
// the volume and the mute, and passes on what the engine tells, with the name
// shown for the entry. What it is now is one value, told by one signal when it
// changes; the monitor drives it through `playthrough::PlayerFace`, the desktop's
// media controls through `Transport`, and the player's widgets show it.
#pragma once

#include "engine.h"
#include "player_state.h"
#include "playthrough/player_face.h"
#include "transport.h"

#include <QObject>

namespace dorvella::player {

class PlayerModel : public QObject, public playthrough::PlayerFace, public Transport {
    Q_OBJECT
public:
    // `options` choose the audio output; the program uses the defaults.
    // Starts with nothing loaded, volume 50, not muted.
    explicit PlayerModel(const EngineOptions& options = {}, QObject* parent = nullptr);
    // Plays through the pipelines `factory` makes (tests give stand-ins).
    PlayerModel(const EngineOptions& options, PipelineFactory factory, QObject* parent = nullptr);
    ~PlayerModel() override;

    // playthrough::PlayerFace: the entry put by the monitor. Starts it at once.
    void setUrl(const QString& path) override;
    double duration() override;
    double currentPosition() override;
    bool isOpening() const override;

    // Transport
    PlayerState now() const override;
    double position() const override;
    void playPause() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void setVolume(int percent) override;

    void setMuted(bool muted);

    // For the video view, which paints the engine's frames.
    Engine& engine() { return *engine_; }

Q_SIGNALS:
    // What the player is now, each time it differs from what was last told.
    void changed(const dorvella::player::PlayerState& now);
    // The engine's: once for each item that failed or played to its end,
    // after the state it came to was told.
    void itemFinished(dorvella::player::ItemOutcome outcome);
    // The item was moved to `seconds`, by the seek bar or by seek().
    void seeked(double seconds);

private:
    PlayerModel(Engine* engine, QObject* parent);
    // What the engine told, with the entry's name, told on when it differs.
    void take(const EngineStatus& engine);

    Engine* engine_;
    PlayerState now_;
};

}  // namespace dorvella::player

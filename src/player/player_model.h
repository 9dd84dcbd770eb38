// The player without its widgets: it owns the engine (which keeps the volume
// and mute) and the entry put into it. What it is now is one value, told by one signal when
// it changes; the monitor drives it through `playback::Player`, the desktop's
// media controls through `Transport`, and the player's widgets show it.
#pragma once

#include "engine.h"
#include "playback/player.h"
#include "player_state.h"
#include "transport.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace dorvella::player {

class PlayerModel : public QObject, public playback::Player, public Transport {
    Q_OBJECT
public:
    // `options` choose the audio output; the program uses the defaults.
    // Starts with nothing loaded, volume 50, not muted.
    explicit PlayerModel(const EngineOptions& options = {}, QObject* parent = nullptr);
    ~PlayerModel() override;

    // playback::Player: the entry put by the monitor. Starts it at once.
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
    // The engine's: once for each item that failed or played to its end.
    void itemFinished(dorvella::player::ItemOutcome outcome);
    // The item was moved to `seconds`, by the seek bar or by seek().
    void seeked(double seconds);

private:
    // Runs a command, then tells what it changed, once: what the engine says
    // on the way (the old item's frame cleared) is no state of its own.
    template <typename Command>
    void act(Command&& command);
    // Tells now() when it is not what was last told, unless a command runs.
    void tell();

    Engine* engine_;
    // The entry put, kept here: the engine tells what it lets go of before it
    // takes the new path.
    QString path_;
    // Its name, worked out once when it is put: the value is read on every
    // tick and every video frame.
    QString name_;
    std::uint64_t entry_ = 0;
    bool hasVideo_ = false;
    bool acting_ = false;
    // Items the engine told finished while a command ran, told after it.
    std::vector<ItemOutcome> finished_;
    PlayerState told_;
};

}  // namespace dorvella::player

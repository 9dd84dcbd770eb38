// `wmp`: the player with its full interface inside its rectangle: the video
// above its transport (a status line, a seek bar, play/pause, stop, mute and
// volume). Starts with nothing loaded, volume 50, not muted; putting a path
// starts it at once, and it never shows a dialog. It owns the engine and wires
// the two views to it; what the player is doing is the engine's, read afresh.
#pragma once

#include "engine.h"
#include "playback/player.h"
#include "player_state.h"

#include <QWidget>

class QTimer;

namespace dorvella::player {

class TransportBar;
class VideoView;

class PlayerWidget : public QWidget, public playback::Player {
    Q_OBJECT
public:
    explicit PlayerWidget(QWidget* parent = nullptr);
    // `options` choose the audio output; the program uses the defaults.
    PlayerWidget(const EngineOptions& options, QWidget* parent);
    ~PlayerWidget() override;

    // playback::Player
    void setUrl(const QString& path) override;
    double duration() override;
    double currentPosition() override;
    bool isOpening() const override;

    // What the player is doing, with every fact derived from it.
    PlayerState now() const;
    EngineState state() const { return now().state; }

    // What the interface shows and sets.
    int volume() const;
    bool isMuted() const;
    QString statusText() const;
    QString timeText() const;

    // What the transport buttons do, for other ways of asking (the desktop's
    // media keys): each acts as its button does, and only when now() offers
    // it. play() and pause() act only when the play/pause button offers that
    // very action.
    void playPause();
    void play();
    void pause();
    void stop();
    bool canPlayPause() const { return now().canPlayPause(); }
    // As the volume slider sets it, 0..100.
    void setVolume(int percent);
    // Moves the item to `seconds` (clamped to its length), as the seek bar
    // does; nothing unless now().canSeek().
    void seek(double seconds);

Q_SIGNALS:
    // A path was put into `URL` (the empty string included).
    void urlPut(const QString& path);
    // An item started or stopped playing (opening counts as playing), or its
    // video came or went.
    void playingChanged(bool playing, bool hasVideo);
    // The state, the duration or what the transport buttons offer changed.
    void transportChanged();
    // The engine's: once for each item that failed or played to its end.
    void itemFinished(dorvella::player::ItemOutcome outcome);
    void volumeChanged(int percent);
    // The item was moved to `seconds`, by the seek bar or by seek().
    void seeked(double seconds);

private:
    void showState(const QString& reason);
    void showTime();
    void reportPlaying();

    Engine* engine_;
    VideoView* video_;
    TransportBar* transport_;
    // Follows the playing item's time.
    QTimer* ticker_;
    // What playingChanged last told, to tell only changes.
    bool toldPlaying_ = false;
    bool toldVideo_ = false;
};

}  // namespace dorvella::player

// `wmp`: the player with its full interface inside its rectangle: the video
// area, a status line (what it is doing, and the time), a seek bar, play/pause,
// stop, mute and volume. Starts with nothing loaded, volume 50, not muted;
// putting a path starts it at once, and it never shows a dialog.
#pragma once

#include "engine.h"
#include "playback/player.h"
#include "player_state.h"

#include <QIcon>
#include <QWidget>

class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace dorvella::playback {

class PlayerWidget : public QWidget, public Player {
    Q_OBJECT
public:
    explicit PlayerWidget(QWidget* parent = nullptr);
    // `options` choose the audio output; the program uses the defaults.
    PlayerWidget(const EngineOptions& options, QWidget* parent);
    ~PlayerWidget() override;

    // Player
    void setUrl(const QString& path) override;
    double duration() override;
    double currentPosition() override;
    bool isOpening() const override;

    // What the interface shows and sets.
    int volume() const;
    bool isMuted() const;
    QString statusText() const;
    QString timeText() const;
    EngineState state() const;
    // The one source of what the player is doing: the engine's, read afresh.
    PlayerState now() const;

    // What the transport buttons do, for other ways of asking (the desktop's
    // media keys): each acts as its button does, and not while the button is
    // disabled. play() and pause() act only when the play/pause button offers
    // that very action.
    void playPause();
    void play();
    void pause();
    void stop();
    bool canPlayPause() const;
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
    void itemFinished(dorvella::playback::ItemOutcome outcome);
    void volumeChanged(int percent);
    // The item was moved to `seconds`, by the seek bar or by seek().
    void seeked(double seconds);

private:
    void showState(EngineState state, const QString& reason);
    void showDuration(std::optional<double> seconds);
    void refreshTime();
    void togglePlay();
    void toggleMute();
    void reportPlaying();

    Engine* engine_;
    QWidget* video_;
    QLabel* status_;
    QLabel* time_;
    QSlider* seek_;
    QToolButton* playPause_;
    QToolButton* stop_;
    QToolButton* mute_;
    QSlider* volume_;
    QTimer* ticker_;
    // Made once: each standard icon asked for anew leaves its pixmaps in
    // Qt's pixmap cache, and the buttons change icon at every item.
    QIcon playIcon_;
    QIcon pauseIcon_;
    QIcon volumeIcon_;
    QIcon mutedIcon_;
    bool playing_ = false;
    bool hasVideo_ = false;
    // What the engine last told.
    EngineState state_ = EngineState::Empty;
    std::optional<double> duration_;
};

}  // namespace dorvella::playback

// `wmp`: the player's face inside its rectangle: the video above its
// transport (a status line, a seek bar, play/pause, stop, mute and volume).
// It shows what the model is now and hands the user's asks to it; it never
// shows a dialog.
#pragma once

#include "player_state.h"

#include <QWidget>

class QTimer;

namespace dorvella::player {

class PlayerModel;
class TransportBar;
class VideoView;

class PlayerWidget : public QWidget {
    Q_OBJECT
public:
    // `model` outlives the widget's use of it: what the widget asks of it goes
    // through connections that end with the model.
    explicit PlayerWidget(PlayerModel& model, QWidget* parent = nullptr);
    ~PlayerWidget() override;

    PlayerModel& model() const { return model_; }

    // What the transport shows.
    QString statusText() const;
    QString timeText() const;

private:
    void showNow(const PlayerState& now);
    void showTime();

    PlayerModel& model_;
    VideoView* video_;
    TransportBar* transport_;
    // Follows the playing item's time.
    QTimer* ticker_;
};

}  // namespace dorvella::player

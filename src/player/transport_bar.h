// The player's transport: a status line (what it is doing, and the time), a
// seek bar, play/pause, stop, mute and volume. It shows what it is given and
// tells what the user asks for; it acts on nothing itself.
#pragma once

#include "player_state.h"

#include <QIcon>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace dorvella::player {

class TransportBar : public QWidget {
    Q_OBJECT
public:
    explicit TransportBar(QWidget* parent = nullptr);

    // What the player is now, and where its item is (seconds): the status
    // (with why it failed, or for Playing what is amiss though it plays; the
    // item's name while it opens), the buttons, the volume and the time.
    void showState(const PlayerState& now, double position);
    // The time and the seek bar alone; left as they are while the user drags.
    void showTime(const PlayerState& now, double position);

    QString statusText() const;
    QString timeText() const;
    int volume() const;

Q_SIGNALS:
    void playPauseClicked();
    void stopClicked();
    void muteClicked(bool muted);
    void volumeChanged(int percent);
    // Letting go of the seek bar's handle, its keys, a click on its groove, the wheel.
    void seekRequested(double seconds);

private:
    void showVolume(int percent, bool muted);

    QLabel* status_;
    QLabel* time_;
    QSlider* seek_;
    QToolButton* playPause_;
    QToolButton* stop_;
    QToolButton* mute_;
    QSlider* volume_;
    // Made once: each standard icon asked for anew leaves its pixmaps in
    // Qt's pixmap cache, and the buttons change icon at every item.
    QIcon playIcon_;
    QIcon pauseIcon_;
    QIcon volumeIcon_;
    QIcon mutedIcon_;
};

}  // namespace dorvella::player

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

    // What the player is doing, and where its item is (seconds). `reason`: why
    // it failed, or for Playing what is amiss though it plays; `itemName`: the
    // item's file name, shown while it opens.
    void showState(const PlayerState& now, const QString& reason, const QString& itemName,
                   double position);
    // The time and the seek bar alone; left as they are while the user drags.
    void showTime(const PlayerState& now, double position);
    // As set elsewhere; the volume slider tells the change as the user's would be.
    void setVolume(int percent);
    void showMuted(bool muted);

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

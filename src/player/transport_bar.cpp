/*
 * Builds the player's transport: an eliding status line with the time beside it, a seek slider
 * counted in milliseconds, and play/pause, stop, mute and volume buttons and slider. showState
 * turns a PlayerState into the status text, button icons, names, enabled flags, volume and time.
 * showTime is called on its own between state changes to move the time and the slider. User
 * actions leave only as signals, with seek targets converted back to seconds, and the bar never
 * calls the model itself.
 */
#include "transport_bar.h"

#include "playthrough/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dorvella::player {

namespace {

// "position / length", the one way the bar writes them, playing or dragged:
// the position in whole seconds reached, the length to the nearest second.
QString timeOf(double position, double length) {
    // For example, a position of 59.9 and a length of 119.6 show 59 and 120 whole seconds, so the
    // time never reads ahead of where the item is.
    return playthrough::minutesSeconds(static_cast<long long>(std::floor(position))) +
           QStringLiteral(" / ") + playthrough::minutesSeconds(std::llround(length));
}

// A label that shortens its text with "…" rather than widening the player.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A zero width hint lets the layout give the status only the room the time label leaves, so a
    // long file name never widens the player.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    // The full text stays in text(), so statusText() returns it whole; only the painted copy is
    // elided, anew at each paint, so a resize re-elides it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

int milliseconds(double seconds) {
    // The sliders hold ints, so seconds become milliseconds clamped to 0..INT_MAX. For example,
    // 3.25 becomes 3250, a negative position becomes 0, and a length past about 24.8 days stops at
    // the int limit.
    return static_cast<int>(std::clamp(seconds * 1000.0, 0.0, 2147483647.0));
}

QToolButton* transportButton(QWidget* parent, const QIcon& icon, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

// Keeps the accessible name and the tooltip equal when a button's action flips, such as Play to
// Pause or Mute to Unmute.
void name(QToolButton* button, const QString& name) {
    button->setAccessibleName(name);
    button->setToolTip(name);
}

}  // namespace

TransportBar::TransportBar(QWidget* parent)
    : QWidget(parent),
      status_(new ElidingLabel(this)),
      time_(new QLabel(this)),
      seek_(new QSlider(Qt::Horizontal, this)),
      playPause_(transportButton(this, style()->standardIcon(QStyle::SP_MediaPlay), tr("Play"))),
      stop_(transportButton(this, style()->standardIcon(QStyle::SP_MediaStop), tr("Stop"))),
      mute_(transportButton(this, style()->standardIcon(QStyle::SP_MediaVolume), tr("Mute"))),
      volume_(new QSlider(Qt::Horizontal, this)),
      playIcon_(playPause_->icon()),
      pauseIcon_(style()->standardIcon(QStyle::SP_MediaPause)),
      volumeIcon_(mute_->icon()),
      mutedIcon_(style()->standardIcon(QStyle::SP_MediaVolumeMuted)) {
    status_->setObjectName(QStringLiteral("status"));
    status_->setAccessibleName(tr("Player status"));
    status_->setContentsMargins(3, 0, 3, 0);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    time_->setObjectName(QStringLiteral("time"));
    time_->setAccessibleName(tr("Time"));
    time_->setContentsMargins(3, 0, 3, 0);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    seek_->setObjectName(QStringLiteral("seek"));
    seek_->setAccessibleName(tr("Position"));
    seek_->setFocusPolicy(Qt::StrongFocus);
    // The steps are in milliseconds: arrow keys move 1 s and page steps 5 s.
    seek_->setSingleStep(1000);
    seek_->setPageStep(5000);
    // An empty, disabled range until showTime gets a state that shows time.
    seek_->setRange(0, 0);
    seek_->setEnabled(false);

    playPause_->setObjectName(QStringLiteral("playPause"));
    playPause_->setEnabled(false);
    stop_->setObjectName(QStringLiteral("stop"));
    stop_->setEnabled(false);
    mute_->setObjectName(QStringLiteral("mute"));
    // Checkable, so clicked carries the new checked state, which muteClicked passes on as the
    // wanted mute.
    mute_->setCheckable(true);

    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setAccessibleName(tr("Volume"));
    volume_->setFocusPolicy(Qt::StrongFocus);
    volume_->setRange(0, 100);
    volume_->setSingleStep(5);
    volume_->setPageStep(10);
    volume_->setMaximumWidth(60);

    auto* statusLine = new QHBoxLayout;
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(0);
    statusLine->addWidget(status_, 1);
    statusLine->addWidget(time_);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(2, 0, 2, 2);
    controls->setSpacing(2);
    controls->addWidget(playPause_);
    controls->addWidget(stop_);
    controls->addStretch();
    controls->addWidget(mute_);
    controls->addWidget(volume_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addLayout(statusLine);
    column->addWidget(seek_);
    column->addLayout(controls);

    setTabOrder(seek_, playPause_);
    setTabOrder(playPause_, stop_);
    setTabOrder(stop_, mute_);
    setTabOrder(mute_, volume_);

    connect(playPause_, &QToolButton::clicked, this, &TransportBar::playPauseClicked);
    connect(stop_, &QToolButton::clicked, this, &TransportBar::stopClicked);
    connect(mute_, &QToolButton::clicked, this, &TransportBar::muteClicked);
    // valueChanged also fires on setValue, which showVolume silences with a signal blocker.
    connect(volume_, &QSlider::valueChanged, this, &TransportBar::volumeChanged);
    // Dragging shows where the item would go; letting go seeks there. Keys,
    // clicks on the groove and the wheel seek at once.
    connect(seek_, &QSlider::sliderMoved, this,
            [this](int at) { time_->setText(timeOf(at / 1000.0, seek_->maximum() / 1000.0)); });
    connect(seek_, &QSlider::sliderReleased, this,
            [this] { Q_EMIT seekRequested(seek_->sliderPosition() / 1000.0); });
    // actionTriggered fires before the value changes, hence sliderPosition. While the slider is
    // dragged, its move actions are skipped and the release seeks instead.
    connect(seek_, &QSlider::actionTriggered, this, [this](int) {
        if (!seek_->isSliderDown()) Q_EMIT seekRequested(seek_->sliderPosition() / 1000.0);
    });
}

void TransportBar::showState(const PlayerState& now, double position) {
    const QString& reason = now.reason;
    QString status;
    switch (now.state) {
        case EngineState::Empty:
            status = tr("Ready");
            break;
        case EngineState::Opening:
            // Slow or hung storage shows here, for as long as the open limit.
            status = tr("Opening %1…").arg(now.name);
            break;
        case EngineState::Playing:
            // What is amiss though it plays: "no sound output".
            status = reason.isEmpty() ? tr("Playing") : tr("Playing (%1)").arg(reason);
            break;
        case EngineState::Paused:
            status = tr("Paused");
            break;
        case EngineState::Stopped:
            status = tr("Stopped");
            break;
        case EngineState::Ended:
            status = tr("Media ended");
            break;
        case EngineState::Failed:
            status = tr("Cannot play this file: %1").arg(reason);
            break;
    }
    status_->setText(status);
    // Plain text even when a file name looks like markup.
    status_->setToolTip(Qt::convertFromPlainText(status, Qt::WhiteSpaceNormal));
    status_->setAccessibleDescription(status);

    const bool playing = now.playingOrOpening();
    // Opening also shows Pause, yet canPlayPause is false until an item is open, so the button is
    // disabled while opening.
    playPause_->setIcon(playing ? pauseIcon_ : playIcon_);
    name(playPause_, playing ? tr("Pause") : tr("Play"));
    playPause_->setEnabled(now.canPlayPause());
    stop_->setEnabled(now.canStop());
    showVolume(now.volume, now.muted);
    showTime(now, position);
}

void TransportBar::showTime(const PlayerState& now, double position) {
    if (!now.showsTime()) {
        time_->clear();
        time_->setAccessibleDescription(QString());
        seek_->setRange(0, 0);
        seek_->setEnabled(false);
        return;
    }
    // The range is reset on every call because the length may arrive or change after the item
    // began.
    seek_->setRange(0, milliseconds(now.length()));
    seek_->setEnabled(now.canSeek());
    // While dragging, the slider and time text keep what the drag set rather than jumping back to
    // the playing position.
    if (seek_->isSliderDown()) return;
    seek_->setValue(milliseconds(position));
    const QString text = timeOf(position, now.length());
    time_->setText(text);
    time_->setAccessibleDescription(text);
}

void TransportBar::showVolume(int percent, bool muted) {
    // Shown, not asked for: the slider tells only what the user moves.
    const QSignalBlocker quiet(volume_);
    volume_->setValue(percent);
    mute_->setChecked(muted);
    mute_->setIcon(muted ? mutedIcon_ : volumeIcon_);
    name(mute_, muted ? tr("Unmute") : tr("Mute"));
}

QString TransportBar::statusText() const {
    return status_->text();
}

QString TransportBar::timeText() const {
    return time_->text();
}

int TransportBar::volume() const {
    return volume_->value();
}

}  // namespace dorvella::player

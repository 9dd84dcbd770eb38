/*
 * The full player: it builds a video area, a status line, a seek bar, the transport buttons and a
 * volume slider around one Engine, sends user actions to that engine and shows its reports back in
 * the controls. Engine signals for the state and the duration land in showState and showDuration.
 * These cache state_ and duration_, which refreshTime reads; a 250 ms ticker keeps calling
 * refreshTime while an item plays or opens. The enabled controls follow that cached state. The
 * public transport methods instead check now(), read afresh from the engine, so a call between
 * signals still sees the engine's current state.
 */
#include "player_widget.h"

#include "core/dispatch.h"
#include "core/runtime.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dorvella::playback {

namespace {

// How often the time and the seek bar follow the playing item.
constexpr int kTickMs = 250;

// The video, scaled to fit with its shape kept, on black. The engine scales
// the frames to this area's size in device pixels, so they are drawn one to
// one; a frame of another size (while the area is resized) is scaled here.
class VideoArea : public QWidget {
public:
    // The paint event fills the whole rectangle black before anything else, so Qt need not clear
    // the background first; the minimum size keeps the area from collapsing to nothing in the
    // layout.
    VideoArea(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(16, 12);
    }

protected:
    // Each resize tells the engine the new size in device pixels, so later frames arrive at that
    // size: 400x300 at ratio 1.5 becomes 600x450.
    void resizeEvent(QResizeEvent*) override { engine_.setVideoSize(devicePixels()); }
    bool event(QEvent* event) override {
        // Moved to a screen of another scale: the same size is more or fewer pixels.
        if (event->type() == QEvent::ScreenChangeInternal) engine_.setVideoSize(devicePixels());
        return QWidget::event(event);
    }

    // The frame's own aspect wins when positive; otherwise it comes from the image's pixels. For
    // example, aspect 16/9 in a 400x400 area scales to 400x225, drawn from y = (400-225)/2 = 87.5.
    // With no image, only the black fill shows.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const VideoFrame frame = engine_.frame();
        if (frame.image.isNull()) return;
        const double aspect =
            frame.aspect > 0.0 ? frame.aspect : double(frame.image.width()) / frame.image.height();
        QSizeF shown(aspect, 1.0);
        shown.scale(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                            shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame.image);
    }

private:
    // Rounds each side separately, so a 333-pixel width at ratio 1.5 gives 499.5, rounded to 500.
    QSize devicePixels() const {
        const qreal scale = devicePixelRatioF();
        return QSize(qRound(width() * scale), qRound(height() * scale));
    }

    Engine& engine_;
};

// A label that shortens its text with "…" rather than widening the player.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Both hints report width 0, so a long status text never asks the layout for more room;
    // paintEvent then elides to whatever width the label got.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// "m:ss", minutes not wrapped into hours.
QString clock(long long seconds) {
    // Negative input shows as 0:00. 125 gives "2:05" and 3725 gives "62:05"; the seconds are
    // zero-padded to two digits.
    seconds = std::max(0LL, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// QSlider holds ints, so seconds become milliseconds clamped to 0..INT_MAX: 3.2 gives 3200, a
// negative value gives 0, and lengths beyond about 24.8 days saturate.
int milliseconds(double seconds) {
    return static_cast<int>(std::clamp(seconds * 1000.0, 0.0, 2147483647.0));
}

// The tool tip and the accessible name start as the same text; showState and toggleMute later
// change both together.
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

}  // namespace

// Delegates with default engine options.
PlayerWidget::PlayerWidget(QWidget* parent) : PlayerWidget(EngineOptions{}, parent) {}

// The initialisers run in the header's declaration order. engine_ must exist before video_, which
// takes *engine_. playIcon_ and volumeIcon_ copy the icons of buttons that are declared before
// them.
PlayerWidget::PlayerWidget(const EngineOptions& options, QWidget* parent)
    : QWidget(parent),
      engine_(new Engine(options, this)),
      video_(new VideoArea(*engine_, this)),
      status_(new ElidingLabel(this)),
      time_(new QLabel(this)),
      seek_(new QSlider(Qt::Horizontal, this)),
      playPause_(transportButton(this, style()->standardIcon(QStyle::SP_MediaPlay), tr("Play"))),
      stop_(transportButton(this, style()->standardIcon(QStyle::SP_MediaStop), tr("Stop"))),
      mute_(transportButton(this, style()->standardIcon(QStyle::SP_MediaVolume), tr("Mute"))),
      volume_(new QSlider(Qt::Horizontal, this)),
      ticker_(new QTimer(this)),
      playIcon_(playPause_->icon()),
      pauseIcon_(style()->standardIcon(QStyle::SP_MediaPause)),
      volumeIcon_(mute_->icon()),
      mutedIcon_(style()->standardIcon(QStyle::SP_MediaVolumeMuted)) {
    setAccessibleName(tr("Media player"));
    video_->setObjectName(QStringLiteral("video"));
    video_->setAccessibleName(tr("Video"));
    status_->setObjectName(QStringLiteral("status"));
    status_->setAccessibleName(tr("Player status"));
    status_->setContentsMargins(3, 0, 3, 0);
    // Ignored width lets the time label keep its room while the status text is elided.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    time_->setObjectName(QStringLiteral("time"));
    time_->setAccessibleName(tr("Time"));
    time_->setContentsMargins(3, 0, 3, 0);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    seek_->setObjectName(QStringLiteral("seek"));
    seek_->setAccessibleName(tr("Position"));
    seek_->setFocusPolicy(Qt::StrongFocus);
    // The seek bar counts milliseconds, so arrow keys move 1 s and page keys 5 s. Range 0..0 and
    // disabled until refreshTime learns a length.
    seek_->setSingleStep(1000);
    seek_->setPageStep(5000);
    seek_->setRange(0, 0);
    seek_->setEnabled(false);

    playPause_->setObjectName(QStringLiteral("playPause"));
    stop_->setObjectName(QStringLiteral("stop"));
    mute_->setObjectName(QStringLiteral("mute"));
    mute_->setCheckable(true);

    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setAccessibleName(tr("Volume"));
    volume_->setFocusPolicy(Qt::StrongFocus);
    volume_->setRange(0, 100);
    volume_->setSingleStep(5);
    volume_->setPageStep(10);
    // Set before valueChanged is connected, so this first value neither goes back to the engine
    // nor emits volumeChanged.
    volume_->setValue(engine_->volume());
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
    // Stretch 1 gives the video all spare height; the status line, seek bar and controls keep
    // their natural height.
    column->addWidget(video_, 1);
    column->addLayout(statusLine);
    column->addWidget(seek_);
    column->addLayout(controls);

    // Keyboard focus runs seek bar, play/pause, stop, mute, volume, matching their visual order.
    setTabOrder(seek_, playPause_);
    setTabOrder(playPause_, stop_);
    setTabOrder(stop_, mute_);
    setTabOrder(mute_, volume_);

    // Every slot into the player's own code runs inside the error frame.
    connect(engine_, &Engine::stateChanged, this, [this](EngineState state, const QString& reason) {
        dispatch(this, [&] { showState(state, reason); });
    });
    connect(engine_, &Engine::durationChanged, this, [this](std::optional<double> seconds) {
        dispatch(this, [&] { showDuration(seconds); });
    });
    // Signal-to-signal forward: no widget code runs, so it needs no dispatch.
    connect(engine_, &Engine::itemFinished, this, &PlayerWidget::itemFinished);
    // A new frame repaints the video area and may also mean video appeared, which reportPlaying
    // tells.
    connect(engine_, &Engine::frameChanged, video_, qOverload<>(&QWidget::update));
    connect(engine_, &Engine::frameChanged, this,
            [this] { dispatch(this, [this] { reportPlaying(); }); });
    connect(ticker_, &QTimer::timeout, this, [this] { dispatch(this, [this] { refreshTime(); }); });
    connect(playPause_, &QToolButton::clicked, this,
            [this] { dispatch(this, [this] { playPause(); }); });
    connect(stop_, &QToolButton::clicked, this, [this] { dispatch(this, [this] { stop(); }); });
    connect(mute_, &QToolButton::clicked, this,
            [this] { dispatch(this, [this] { toggleMute(); }); });
    // Connected before the volumeChanged forward, so the engine already has the new value when
    // listeners hear it.
    connect(volume_, &QSlider::valueChanged, this,
            [this](int value) { dispatch(this, [this, value] { engine_->setVolume(value); }); });
    connect(volume_, &QSlider::valueChanged, this, &PlayerWidget::volumeChanged);
    // Dragging shows where the item would go; letting go seeks there. Keys,
    // clicks on the groove and the wheel seek at once.
    connect(seek_, &QSlider::sliderMoved, this, [this](int at) {
        // Only a preview: 65432 ms shows "1:05 / …" by integer division, and nothing seeks until
        // release.
        time_->setText(clock(at / 1000) + QStringLiteral(" / ") + clock(seek_->maximum() / 1000));
    });
    connect(seek_, &QSlider::sliderReleased, this,
            [this] { dispatch(this, [this] { seek(seek_->sliderPosition() / 1000.0); }); });
    connect(seek_, &QSlider::actionTriggered, this, [this](int) {
        dispatch(this, [this] {
            // actionTriggered also fires for each drag step, with sliderPosition already moved to
            // the target; while the slider is held down, seeking is left to sliderReleased.
            if (!seek_->isSliderDown()) seek(seek_->sliderPosition() / 1000.0);
        });
    });
    ticker_->setInterval(kTickMs);
    // showDuration runs while state_ is still Empty, so its refreshTime clears the time; showState
    // then applies the engine's real state.
    showDuration(engine_->duration());
    showState(engine_->state(), engine_->errorText());
}

PlayerWidget::~PlayerWidget() = default;

void PlayerWidget::setUrl(const QString& path) {
    // Emitted for every path, the empty one included, before anything is opened or unloaded.
    Q_EMIT urlPut(path);
    if (path.isEmpty()) {
        // Unloading an already empty engine is skipped, which avoids a needless state report.
        if (engine_->state() != EngineState::Empty) engine_->unload();
        return;
    }
    engine_->open(path);
}

double PlayerWidget::duration() {
    const std::optional<double> seconds = engine_->duration();
    // With no known length it calls raiseError with kNoMediaError; otherwise it returns the
    // engine's length in seconds.
    if (!seconds) raiseError(kNoMediaError);
    return *seconds;
}

double PlayerWidget::currentPosition() {
    return engine_->position();
}

bool PlayerWidget::isOpening() const {
    return engine_->state() == EngineState::Opening;
}

int PlayerWidget::volume() const {
    return engine_->volume();
}

bool PlayerWidget::isMuted() const {
    return engine_->isMuted();
}

QString PlayerWidget::statusText() const {
    return status_->text();
}

QString PlayerWidget::timeText() const {
    return time_->text();
}

EngineState PlayerWidget::state() const {
    return engine_->state();
}

PlayerState PlayerWidget::now() const {
    return {engine_->state(), engine_->duration()};
}

void PlayerWidget::playPause() {
    if (now().canPlayPause()) togglePlay();
}

void PlayerWidget::play() {
    // Goes through playPause, so the same canPlayPause guard applies; the engine itself decides
    // whether to resume or reopen.
    if (engine_->state() != EngineState::Playing) playPause();
}

void PlayerWidget::pause() {
    if (engine_->state() == EngineState::Playing) playPause();
}

void PlayerWidget::stop() {
    if (now().canStop()) engine_->stop();
}

bool PlayerWidget::canPlayPause() const {
    return now().canPlayPause();
}

void PlayerWidget::setVolume(int percent) {
    volume_->setValue(percent);
}

void PlayerWidget::showState(EngineState state, const QString& reason) {
    // The cached state is what refreshTime reads on every tick, until the next engine report.
    state_ = state;
    QString status;
    switch (state) {
        case EngineState::Empty:
            status = tr("Ready");
            break;
        case EngineState::Opening:
            // Slow or hung storage shows here, for as long as the open limit.
            status = tr("Opening %1…").arg(QFileInfo(engine_->path()).fileName());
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

    // Opening counts as playing for the pause icon, the stop button and the ticker. The play/pause
    // button is still enabled only once an item is loaded, so it stays disabled while Empty,
    // Opening or Failed.
    const bool playing = state == EngineState::Playing || state == EngineState::Opening;
    const bool loaded = state == EngineState::Playing || state == EngineState::Paused ||
                        state == EngineState::Stopped || state == EngineState::Ended;
    const QString play = playing ? tr("Pause") : tr("Play");
    playPause_->setIcon(playing ? pauseIcon_ : playIcon_);
    playPause_->setAccessibleName(play);
    playPause_->setToolTip(play);
    playPause_->setEnabled(loaded);
    stop_->setEnabled(playing || state == EngineState::Paused);

    // The ticker runs only while time moves; a pause freezes the display at the last refresh, done
    // just below.
    if (playing)
        ticker_->start();
    else
        ticker_->stop();
    refreshTime();
    // Called after the time refresh so that playingChanged and transportChanged listeners see the
    // updated controls.
    reportPlaying();
    Q_EMIT transportChanged();
}

void PlayerWidget::showDuration(std::optional<double> seconds) {
    // Cached for refreshTime; it stays empty while the engine does not know the length yet.
    duration_ = seconds;
    refreshTime();
    Q_EMIT transportChanged();
}

// Emits only when either flag changes, so repeated frames or ticks stay silent.
void PlayerWidget::reportPlaying() {
    const EngineState state = engine_->state();
    const bool playing = state == EngineState::Playing || state == EngineState::Opening;
    // The engine shows frames only for an item with video.
    const bool hasVideo = !engine_->frame().image.isNull();
    if (playing == playing_ && hasVideo == hasVideo_) return;
    playing_ = playing;
    hasVideo_ = hasVideo;
    Q_EMIT playingChanged(playing, hasVideo);
}

void PlayerWidget::refreshTime() {
    const EngineState state = state_;
    // With nothing loaded or a failed item, no time is shown and seeking is off.
    if (state == EngineState::Empty || state == EngineState::Failed) {
        time_->clear();
        time_->setAccessibleDescription(QString());
        seek_->setRange(0, 0);
        seek_->setEnabled(false);
        return;
    }
    // An unknown length reads as 0, which keeps the range 0..0 and the bar disabled, while the
    // time still shows "m:ss / 0:00".
    const double length = duration_.value_or(0.0);
    const double at = engine_->position();
    seek_->setRange(0, milliseconds(length));
    seek_->setEnabled(length > 0.0 &&
                      (state == EngineState::Playing || state == EngineState::Paused));
    // While the user drags, the thumb and the preview text are left alone, so a tick cannot snap
    // them back.
    if (!seek_->isSliderDown()) {
        seek_->setValue(milliseconds(at));
        // The position is floored but the length is rounded: at 59.6 of 59.6 seconds this reads
        // "0:59 / 1:00".
        const QString text = clock(static_cast<long long>(std::floor(at))) + QStringLiteral(" / ") +
                             clock(std::llround(length));
        time_->setText(text);
        time_->setAccessibleDescription(text);
    }
}

void PlayerWidget::togglePlay() {
    // Paused, Stopped or Ended all go to play; the engine ignores play in other states.
    if (engine_->state() == EngineState::Playing)
        engine_->pause();
    else
        engine_->play();
}

void PlayerWidget::toggleMute() {
    // The button's checked state drives the engine; the icon and label then follow what the engine
    // reports back.
    engine_->setMuted(mute_->isChecked());
    const QString name = engine_->isMuted() ? tr("Unmute") : tr("Mute");
    mute_->setIcon(engine_->isMuted() ? mutedIcon_ : volumeIcon_);
    mute_->setAccessibleName(name);
    mute_->setToolTip(name);
}

void PlayerWidget::seek(double seconds) {
    // Nothing seeks while now() forbids it, for example with no length or while opening.
    if (!now().canSeek()) return;
    engine_->seek(seconds);
    // Refreshed at once so the bar and time show the target without waiting for the next tick.
    refreshTime();
    // The position reads as the target from here on.
    Q_EMIT seeked(engine_->position());
}

}  // namespace dorvella::playback

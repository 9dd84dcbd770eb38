#include "player_widget.h"

#include "core/dispatch.h"
#include "core/runtime.h"
#include "platform/filename.h"
#include "transport_bar.h"
#include "video_view.h"

#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

namespace dorvella::player {

namespace {
// How often the time and the seek bar follow the playing item.
constexpr int kTickMs = 250;
}  // namespace

PlayerWidget::PlayerWidget(QWidget* parent) : PlayerWidget(EngineOptions{}, parent) {}

PlayerWidget::PlayerWidget(const EngineOptions& options, QWidget* parent)
    : QWidget(parent),
      engine_(new Engine(options, this)),
      video_(new VideoView(*engine_, this)),
      transport_(new TransportBar(this)),
      ticker_(new QTimer(this)) {
    setAccessibleName(tr("Media player"));
    video_->setObjectName(QStringLiteral("video"));
    video_->setAccessibleName(tr("Video"));
    transport_->setObjectName(QStringLiteral("transport"));
    transport_->setVolume(engine_->volume());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(video_, 1);
    column->addWidget(transport_);

    // Every slot into the player's own code runs inside the error frame.
    connect(engine_, &Engine::stateChanged, this, [this](EngineState, const QString& reason) {
        dispatch(this, [&] { showState(reason); });
    });
    connect(engine_, &Engine::durationChanged, this, [this] {
        dispatch(this, [this] {
            showTime();
            Q_EMIT transportChanged();
        });
    });
    connect(engine_, &Engine::itemFinished, this, &PlayerWidget::itemFinished);
    connect(engine_, &Engine::frameChanged, this,
            [this] { dispatch(this, [this] { reportPlaying(); }); });
    connect(ticker_, &QTimer::timeout, this, [this] { dispatch(this, [this] { showTime(); }); });
    connect(transport_, &TransportBar::playPauseClicked, this,
            [this] { dispatch(this, [this] { playPause(); }); });
    connect(transport_, &TransportBar::stopClicked, this,
            [this] { dispatch(this, [this] { stop(); }); });
    connect(transport_, &TransportBar::muteClicked, this, [this](bool muted) {
        dispatch(this, [this, muted] {
            engine_->setMuted(muted);
            transport_->showMuted(engine_->isMuted());
        });
    });
    connect(transport_, &TransportBar::volumeChanged, this,
            [this](int value) { dispatch(this, [this, value] { engine_->setVolume(value); }); });
    connect(transport_, &TransportBar::volumeChanged, this, &PlayerWidget::volumeChanged);
    connect(transport_, &TransportBar::seekRequested, this,
            [this](double seconds) { dispatch(this, [this, seconds] { seek(seconds); }); });
    ticker_->setInterval(kTickMs);
    showState(engine_->errorText());
}

PlayerWidget::~PlayerWidget() = default;

void PlayerWidget::setUrl(const QString& path) {
    Q_EMIT urlPut(path);
    if (path.isEmpty()) {
        if (engine_->state() != EngineState::Empty) engine_->unload();
        return;
    }
    engine_->open(path);
}

double PlayerWidget::duration() {
    const std::optional<double> seconds = engine_->duration();
    if (!seconds) raiseError(playback::kNoMediaError);
    return *seconds;
}

double PlayerWidget::currentPosition() {
    return engine_->position();
}

bool PlayerWidget::isOpening() const {
    return now().opening();
}

PlayerState PlayerWidget::now() const {
    return {engine_->state(), engine_->duration()};
}

int PlayerWidget::volume() const {
    return engine_->volume();
}

bool PlayerWidget::isMuted() const {
    return engine_->isMuted();
}

QString PlayerWidget::statusText() const {
    return transport_->statusText();
}

QString PlayerWidget::timeText() const {
    return transport_->timeText();
}

void PlayerWidget::playPause() {
    if (!now().canPlayPause()) return;
    if (engine_->state() == EngineState::Playing)
        engine_->pause();
    else
        engine_->play();
}

void PlayerWidget::play() {
    if (engine_->state() != EngineState::Playing) playPause();
}

void PlayerWidget::pause() {
    if (engine_->state() == EngineState::Playing) playPause();
}

void PlayerWidget::stop() {
    if (now().canStop()) engine_->stop();
}

void PlayerWidget::setVolume(int percent) {
    transport_->setVolume(percent);
}

void PlayerWidget::seek(double seconds) {
    if (!now().canSeek()) return;
    engine_->seek(seconds);
    showTime();
    // The position reads as the target from here on.
    Q_EMIT seeked(engine_->position());
}

void PlayerWidget::showState(const QString& reason) {
    const PlayerState state = now();
    // A name that is not UTF-8 shows its odd bytes visibly.
    transport_->showState(state, reason,
                          platform::visibleName(QFileInfo(engine_->path()).fileName()),
                          engine_->position());
    if (state.playingOrOpening())
        ticker_->start();
    else
        ticker_->stop();
    reportPlaying();
    Q_EMIT transportChanged();
}

void PlayerWidget::showTime() {
    transport_->showTime(now(), engine_->position());
}

void PlayerWidget::reportPlaying() {
    const bool playing = now().playingOrOpening();
    // The engine shows frames only for an item with video.
    const bool hasVideo = !engine_->frame().image.isNull();
    if (playing == toldPlaying_ && hasVideo == toldVideo_) return;
    toldPlaying_ = playing;
    toldVideo_ = hasVideo;
    Q_EMIT playingChanged(playing, hasVideo);
}

}  // namespace dorvella::player

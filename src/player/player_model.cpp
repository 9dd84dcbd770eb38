#include "player_model.h"

#include "platform/filename.h"

#include <QFileInfo>

namespace dorvella::player {

PlayerModel::PlayerModel(const EngineOptions& options, QObject* parent)
    : QObject(parent), engine_(new Engine(options, this)) {
    // The engine tells the length before the state when both change; each is
    // read afresh here, so the new state is told whole, and once.
    connect(engine_, &Engine::durationChanged, this, [this] { tell(); });
    connect(engine_, &Engine::stateChanged, this, [this] { tell(); });
    connect(engine_, &Engine::itemFinished, this, &PlayerModel::itemFinished);
    // The engine shows frames only for an item with video.
    connect(engine_, &Engine::frameChanged, this, [this] {
        hasVideo_ = !engine_->frame().image.isNull();
        tell();
    });
    told_ = now();
}

PlayerModel::~PlayerModel() {
    // Nothing the engine says on its way out reaches a model half gone.
    engine_->disconnect(this);
}

void PlayerModel::setUrl(const QString& path) {
    if (path.isEmpty()) {
        if (engine_->state() != EngineState::Empty) engine_->unload();
        tell();
        return;
    }
    ++entry_;
    engine_->open(path);
    tell();
}

double PlayerModel::duration() {
    const std::optional<double> seconds = engine_->duration();
    if (!seconds) raiseError(playback::kNoMediaError);
    return *seconds;
}

double PlayerModel::currentPosition() {
    return engine_->position();
}

bool PlayerModel::isOpening() const {
    return now().opening();
}

PlayerState PlayerModel::now() const {
    PlayerState now;
    now.state = engine_->state();
    now.duration = engine_->duration();
    now.reason = engine_->reason();
    now.path = engine_->path();
    // A name that is not UTF-8 shows its odd bytes visibly.
    if (!now.path.isEmpty()) now.name = platform::visibleName(QFileInfo(now.path).fileName());
    now.entry = entry_;
    now.volume = engine_->volume();
    now.muted = engine_->isMuted();
    now.hasVideo = hasVideo_;
    return now;
}

double PlayerModel::position() const {
    return engine_->position();
}

void PlayerModel::playPause() {
    if (!now().canPlayPause()) return;
    if (engine_->state() == EngineState::Playing)
        engine_->pause();
    else
        engine_->play();
}

void PlayerModel::play() {
    if (engine_->state() != EngineState::Playing) playPause();
}

void PlayerModel::pause() {
    if (engine_->state() == EngineState::Playing) playPause();
}

void PlayerModel::stop() {
    if (now().canStop()) engine_->stop();
}

void PlayerModel::seek(double seconds) {
    if (!now().canSeek()) return;
    engine_->seek(seconds);
    // The position reads as the target from here on.
    Q_EMIT seeked(engine_->position());
}

void PlayerModel::setVolume(int percent) {
    engine_->setVolume(percent);
    tell();
}

void PlayerModel::setMuted(bool muted) {
    engine_->setMuted(muted);
    tell();
}

void PlayerModel::tell() {
    PlayerState state = now();
    if (state == told_) return;
    told_ = state;
    Q_EMIT changed(state);
}

}  // namespace dorvella::player

#include "player_model.h"

#include "platform/filename.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include <utility>

namespace dorvella::player {

PlayerModel::PlayerModel(const EngineOptions& options, QObject* parent)
    : QObject(parent), engine_(new Engine(options, this)) {
    // The engine tells the length before the state when both change; each is
    // read afresh here, so the new state is told whole, and once.
    connect(engine_, &Engine::durationChanged, this, [this] { tell(); });
    connect(engine_, &Engine::stateChanged, this, [this] { tell(); });
    // As the engine tells them: the state first, then the items that finished.
    connect(engine_, &Engine::itemFinished, this, [this](ItemOutcome outcome) {
        if (acting_)
            finished_.push_back(outcome);
        else
            Q_EMIT itemFinished(outcome);
    });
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

template <typename Command>
void PlayerModel::act(Command&& command) {
    {
        const QScopedValueRollback<bool> acting(acting_, true);
        command();
    }
    tell();
    for (const ItemOutcome outcome : std::exchange(finished_, {})) Q_EMIT itemFinished(outcome);
}

void PlayerModel::setUrl(const QString& path) {
    act([&] {
        path_ = path;
        // A name that is not UTF-8 shows its odd bytes visibly.
        name_ = path.isEmpty() ? QString() : platform::visibleName(QFileInfo(path).fileName());
        if (path.isEmpty()) {
            if (engine_->state() != EngineState::Empty) engine_->unload();
            return;
        }
        ++entry_;
        engine_->open(path);
    });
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
    now.path = path_;
    now.name = name_;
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
    act([this] {
        if (engine_->state() == EngineState::Playing)
            engine_->pause();
        else
            engine_->play();
    });
}

void PlayerModel::play() {
    if (engine_->state() != EngineState::Playing) playPause();
}

void PlayerModel::pause() {
    if (engine_->state() == EngineState::Playing) playPause();
}

void PlayerModel::stop() {
    if (now().canStop()) act([this] { engine_->stop(); });
}

void PlayerModel::seek(double seconds) {
    if (!now().canSeek()) return;
    act([&] { engine_->seek(seconds); });
    // The position reads as the target from here on.
    Q_EMIT seeked(engine_->position());
}

void PlayerModel::setVolume(int percent) {
    act([&] { engine_->setVolume(percent); });
}

void PlayerModel::setMuted(bool muted) {
    act([&] { engine_->setMuted(muted); });
}

void PlayerModel::tell() {
    if (acting_) return;
    PlayerState state = now();
    if (state == told_) return;
    told_ = state;
    Q_EMIT changed(state);
}

}  // namespace dorvella::player

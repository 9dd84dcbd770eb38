#include "player_model.h"

#include "platform/filename.h"

#include <QFileInfo>

namespace dorvella::player {

PlayerModel::PlayerModel(const EngineOptions& options, QObject* parent)
    : PlayerModel(new Engine(options), parent) {}

PlayerModel::PlayerModel(const EngineOptions& options, PipelineFactory factory, QObject* parent)
    : PlayerModel(new Engine(options, std::move(factory)), parent) {}

PlayerModel::PlayerModel(Engine* engine, QObject* parent) : QObject(parent), engine_(engine) {
    engine_->setParent(this);
    take(engine_->status());
    // The engine tells each call's change whole, then the items that
    // finished: passed on as they come.
    connect(engine_, &Engine::changed, this, &PlayerModel::take);
    connect(engine_, &Engine::itemFinished, this, &PlayerModel::itemFinished);
}

PlayerModel::~PlayerModel() {
    // Nothing the engine says on its way out reaches a model half gone.
    engine_->disconnect(this);
}

void PlayerModel::take(const EngineStatus& engine) {
    PlayerState next = now_;
    // The name is worked out once per entry: the value is read on every tick.
    if (engine.item != now_.item || engine.path != now_.path)
        // A name that is not UTF-8 shows its odd bytes visibly.
        next.name = engine.path.isEmpty()
                        ? QString()
                        : platform::visibleName(QFileInfo(engine.path).fileName());
    static_cast<EngineStatus&>(next) = engine;
    if (next == now_) return;
    now_ = next;
    Q_EMIT changed(next);
}

void PlayerModel::setUrl(const QString& path) {
    if (!path.isEmpty())
        engine_->open(path);
    else if (now_.state != EngineState::Empty)
        engine_->unload();
}

double PlayerModel::duration() {
    if (!now_.duration) raiseError(playthrough::kNoMediaError);
    return *now_.duration;
}

double PlayerModel::currentPosition() {
    return engine_->position();
}

bool PlayerModel::isOpening() const {
    return now_.opening();
}

PlayerState PlayerModel::now() const {
    return now_;
}

double PlayerModel::position() const {
    return engine_->position();
}

void PlayerModel::playPause() {
    if (!now_.canPlayPause()) return;
    if (now_.state == EngineState::Playing)
        engine_->pause();
    else
        engine_->play();
}

void PlayerModel::play() {
    if (now_.state != EngineState::Playing) playPause();
}

void PlayerModel::pause() {
    if (now_.state == EngineState::Playing) playPause();
}

void PlayerModel::stop() {
    if (now_.canStop()) engine_->stop();
}

void PlayerModel::seek(double seconds) {
    if (!now_.canSeek()) return;
    engine_->seek(seconds);
    // The position reads as the target from here on.
    Q_EMIT seeked(engine_->position());
}

void PlayerModel::setVolume(int percent) {
    engine_->setVolume(percent);
}

void PlayerModel::setMuted(bool muted) {
    engine_->setMuted(muted);
}

}  // namespace dorvella::player

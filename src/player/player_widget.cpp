/*
 * Shows the player as the video view stacked above the transport bar, keeping the bar in step with
 * the model and handing the bar's clicks back to it. Each `changed` from the model redraws the
 * whole bar and starts or stops a 250 ms ticker. The ticker, like each `seeked`, refreshes only
 * the time and the seek bar, reading the position from the model because PlayerState carries none.
 * Every user signal runs inside the error frame, and its connection has the model as context.
 */
#include "player_widget.h"

#include "core/error_frame.h"
#include "player_model.h"
#include "transport_bar.h"
#include "video_view.h"

#include <QTimer>
#include <QVBoxLayout>

namespace dorvella::player {

namespace {
// How often the time and the seek bar follow the playing item.
constexpr int kTickMs = 250;
}  // namespace

PlayerWidget::PlayerWidget(PlayerModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      video_(new VideoView(model.engine(), this)),
      transport_(new TransportBar(this)),
      ticker_(new QTimer(this)) {
    setAccessibleName(tr("Media player"));
    video_->setObjectName(QStringLiteral("video"));
    video_->setAccessibleName(tr("Video"));
    transport_->setObjectName(QStringLiteral("transport"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(video_, 1);
    column->addWidget(transport_);

    // Every slot into the player's own code runs inside the error frame.
    connect(&model_, &PlayerModel::changed, this,
            [this](const PlayerState& now) { inErrorFrame(this, [&] { showNow(now); }); });
    connect(&model_, &PlayerModel::seeked, this,
            [this] { inErrorFrame(this, [this] { showTime(); }); });
    // Ticks come only while showNow has started the ticker, that is while playing or opening; each
    // tick reads the model's current state and position afresh.
    connect(ticker_, &QTimer::timeout, this,
            [this] { inErrorFrame(this, [this] { showTime(); }); });
    // What the user asks goes to the model, and ends with it.
    PlayerModel* m = &model_;
    connect(transport_, &TransportBar::playPauseClicked, m,
            [this, m] { inErrorFrame(this, [m] { m->playPause(); }); });
    connect(transport_, &TransportBar::stopClicked, m,
            [this, m] { inErrorFrame(this, [m] { m->stop(); }); });
    connect(transport_, &TransportBar::muteClicked, m,
            [this, m](bool muted) { inErrorFrame(this, [m, muted] { m->setMuted(muted); }); });
    connect(transport_, &TransportBar::volumeChanged, m, [this, m](int percent) {
        inErrorFrame(this, [m, percent] { m->setVolume(percent); });
    });
    connect(transport_, &TransportBar::seekRequested, m,
            [this, m](double seconds) { inErrorFrame(this, [m, seconds] { m->seek(seconds); }); });
    ticker_->setInterval(kTickMs);
    // Draws the bar at once from what the model already is, and starts the ticker if it already
    // plays, because `changed` only fires on a later difference.
    showNow(model_.now());
}

PlayerWidget::~PlayerWidget() = default;

QString PlayerWidget::statusText() const {
    return transport_->statusText();
}

QString PlayerWidget::timeText() const {
    return transport_->timeText();
}

void PlayerWidget::showNow(const PlayerState& now) {
    // The position is read here, not taken from `now`, since the state leaves it out.
    transport_->showState(now, model_.position());
    if (now.playingOrOpening())
        ticker_->start();
    else
        ticker_->stop();
}

void PlayerWidget::showTime() {
    transport_->showTime(model_.now(), model_.position());
}

}  // namespace dorvella::player

#include "video_view.h"

#include "engine.h"

#include <QEvent>
#include <QPainter>

namespace dorvella::player {

VideoView::VideoView(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 12);
    // Frames come when the engine has one; the view repaints then, and once
    // more when the frame is cleared.
    connect(&engine_, &Engine::frameChanged, this, qOverload<>(&QWidget::update));
    connect(&engine_, &Engine::changed, this, [this](const EngineStatus& now) {
        if (!now.hasVideo) update();
    });
}

void VideoView::resizeEvent(QResizeEvent*) {
    engine_.setVideoSize(devicePixels());
}

bool VideoView::event(QEvent* event) {
    // Moved to a screen of another scale: the same size is more or fewer pixels.
    if (event->type() == QEvent::ScreenChangeInternal) engine_.setVideoSize(devicePixels());
    return QWidget::event(event);
}

void VideoView::paintEvent(QPaintEvent*) {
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

QSize VideoView::devicePixels() const {
    const qreal scale = devicePixelRatioF();
    return QSize(qRound(width() * scale), qRound(height() * scale));
}

}  // namespace dorvella::player

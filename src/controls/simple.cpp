/*
 * Implements a label, a picture and a timer whose finished left clicks and ticks are passed to
 * their handlers through dispatch. The label sizes itself to its one-line plain caption; the
 * picture takes the picture's device-independent size.
 */
#include "simple.h"

#include <QMouseEvent>

namespace dorvella {

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    adjustSize();
}

void Label::setCaption(const QString& caption) {
    // An unchanged caption returns early, so no resize happens.
    if (caption == text()) return;
    setText(caption);
    adjustSize();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the rectangle, after dragging away, is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        dispatch(onClick);
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && onDblClick) dispatch(onDblClick);
}

Image::Image(const QPixmap& picture, QWidget* parent) : QLabel(parent) {
    setPixmap(picture);
    setFixedSize(picture.deviceIndependentSize().toSize());
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        dispatch(onClick);
}

Timer::Timer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Ticks come only while running; an empty onTimer is skipped.
        if (onTimer) dispatch(onTimer);
    });
}

void Timer::setInterval(int milliseconds) {
    // Out of range raises 380 before interval_ changes; 0 stops the timer, and any other value
    // restarts it.
    if (milliseconds < 0 || milliseconds > 65535) raiseError(err::kInvalidPropertyValue);
    interval_ = milliseconds;
    if (milliseconds == 0) {
        timer_.stop();
    } else {
        timer_.start(milliseconds);
    }
}

}  // namespace dorvella

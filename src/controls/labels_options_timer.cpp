/*
 * Implements the labels, the notice line, the picture and the timer declared beside it. Each
 * control turns a finished mouse gesture or a timer tick into a call of its handler, run through
 * inErrorFrame with the control itself. A label can also sit in front of another control: the
 * mouse then reaches that control, and the label still shows its own tooltip.
 */
#include "labels_options_timer.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace dorvella {

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    // Sizes the label to its caption once at construction; plain text keeps a caption such as
    // "<b>x</b>" from showing as markup.
    adjustSize();
}

void Label::setCaption(const QString& caption) {
    // An unchanged caption returns early, so the label is not resized again.
    if (caption == text()) return;
    setText(caption);
    adjustSize();
}

NoticeLine::NoticeLine(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    // Starts hidden because its text is empty; setCaption shows it once there is something to say.
    hide();
}

void NoticeLine::setCaption(const QString& caption) {
    // Returning here keeps onChanged to real changes, so whoever makes room is not called for a
    // caption set twice.
    if (caption == text()) return;
    // QLabel tells screen readers that its name (its text) changed.
    setText(caption);
    setVisible(!caption.isEmpty());
    if (onChanged) onChanged();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the label, after pressing and dragging away, is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        inErrorFrame(this, onClick);
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && onDblClick) inErrorFrame(this, onDblClick);
}

void Label::letMouseThroughTo(QWidget* beneath) {
    // The label stops taking the mouse itself; the filter on the control beneath is how it still
    // sees that control's tooltip events.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    beneath->installEventFilter(this);
}

bool Label::eventFilter(QObject* watched, QEvent* event) {
    // The mouse passes through to the control beneath, which would then show
    // its own tooltip: over the label, show the label's.
    if (event->type() != QEvent::ToolTip || toolTip().isEmpty() || !isVisible())
        return QLabel::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event's global position is mapped into the label's coordinates, so only a hover over the
    // label's own rectangle takes the tooltip.
    if (!rect().contains(mapFromGlobal(help->globalPos())))
        return QLabel::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), toolTip(), this);
    // Returning true keeps the control beneath from showing its own tooltip over the label.
    return true;
}

Image::Image(const QPixmap& picture, QWidget* parent) : QLabel(parent) {
    setPixmap(picture);
    // Device-independent size: a 64×64 pixmap with a pixel ratio of 2 takes 32×32 on screen.
    setFixedSize(picture.deviceIndependentSize().toSize());
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        inErrorFrame(this, onClick);
}

Timer::Timer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (onTimer) inErrorFrame(this, onTimer);
    });
}

void Timer::setInterval(int milliseconds) {
    // The check comes before interval_ is written, so a value such as 70000 raises 380 with the
    // old interval still in place.
    if (milliseconds < 0 || milliseconds > 65535) raiseError(err::kInvalidPropertyValue);
    interval_ = milliseconds;
    if (milliseconds == 0) {
        timer_.stop();
    } else {
        // QTimer::start restarts a running timer, so setting the same interval again restarts the
        // countdown.
        timer_.start(milliseconds);
    }
}

}  // namespace dorvella

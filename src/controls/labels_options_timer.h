// Labels, pictures, option buttons and the timer, with the events the
// handlers use.
#pragma once

#include "core/error_frame.h"
#include "core/faces.h"

#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace dorvella {

// A label that takes the size of its caption, on one line, keeping its top-left corner.
class Label : public QLabel, public CaptionFace {
    Q_OBJECT
public:
    explicit Label(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return text(); }
    void setCaption(const QString& caption) override;
    // For a label drawn in front of another control: clicks and the wheel go
    // to that control, while the label's tooltip still shows over the label.
    void letMouseThroughTo(QWidget* beneath);

    Handler onClick;
    Handler onDblClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A notice in words, wrapped to its width: hidden while it has nothing to say,
// and told to screen readers when it changes. `onChanged` runs when what it
// says changes (it may appear, go, or take more or fewer lines), for whoever
// makes room for it.
class NoticeLine : public QLabel, public CaptionFace {
    Q_OBJECT
public:
    explicit NoticeLine(QWidget* parent = nullptr);
    void setCaption(const QString& caption) override;

    std::function<void()> onChanged;
};

// A picture shown at its own size.
class Image : public QLabel {
    Q_OBJECT
public:
    explicit Image(const QPixmap& picture, QWidget* parent = nullptr);

    Handler onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class OptionButton : public QRadioButton, public OptionFace {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
    bool value() const override { return isChecked(); }
};

// Ticks every `interval` milliseconds; an interval of 0 stops it.
class Timer : public QObject, public IntervalFace {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    int interval() const { return interval_; }
    void setInterval(int milliseconds) override;
    bool isRunning() const { return timer_.isActive(); }

    Handler onTimer;

private:
    QTimer timer_;
    int interval_ = 0;
};

}  // namespace dorvella

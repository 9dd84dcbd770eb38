// The pictures compiled into the program (pictures/pictures.qrc), loaded at
// the screen's scale.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace dorvella::app {

// The picture at `resource`, drawn from its @2x variant above 100 %; a blank
// one of `fallbackSize` when it is missing.
QPixmap picture(const QString& resource, QSize fallbackSize);
QIcon applicationIcon();
// The pointing hand, with Qt's own as a fallback.
QCursor handCursor();

}  // namespace dorvella::app

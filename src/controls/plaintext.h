// Names shown as they are.
#pragma once

#include "platform/filename.h"

#include <QString>
#include <QTextDocument>

namespace dorvella {

// Qt shows a tooltip that looks like HTML as rich text: a file named
// "<b>x</b>.mp3" would show as a bold "x.mp3". This gives the text that
// shows as the name itself, wherever a file or folder name goes into a tooltip,
// in its visible form (bytes that are not UTF-8, control characters).
inline QString plainToolTip(const QString& name) {
    const QString text = platform::visibleName(name);
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

}  // namespace dorvella
